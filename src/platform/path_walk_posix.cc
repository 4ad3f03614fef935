// The walk of a path from open folders under the symbolic-link rule, and the
// open of the file it found, for the save, the lock and the refresh read.

#include "platform/path_walk_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace morvalt {
namespace {

// The most symbolic links one path may pass through, as the kernel allows.
constexpr int kMostLinks = 40;

// Folders of the path are opened only to walk on from them: O_PATH needs no
// read permission, just as a path lookup does. Without it a folder is
// opened for reading.
#ifdef O_PATH
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kWalkFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Pushes the parts of `text` between slashes onto `pending`, the first part
// last, so that it is taken next. A trailing slash adds ".": the path must
// then end at a folder, which the walk refuses.
void PushParts(const std::string& text, std::vector<std::string>* pending) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    if (slash > start) parts.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  if (!text.empty() && text.back() == '/') parts.push_back(".");
  pending->insert(pending->end(), parts.rbegin(), parts.rend());
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The path of the folder above `folder`, which has no links in it (each was
// replaced by what it names), so ".." takes its last part away.
std::string ParentPath(const std::string& folder) {
  if (folder == "/") return folder;
  const size_t slash = folder.find_last_of('/');
  const std::string last =
      slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (folder.empty() || last == "..") return JoinPath(folder, "..");
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

bool ReadLinkAt(int folder, const std::string& name, std::string* text) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length =
        ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < buffer.size()) {
      text->assign(buffer.data(), static_cast<size_t>(length));
      if (text->empty()) errno = ENOENT;
      return !text->empty();
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The symbolic-link rule: a link is followed only when it cannot carry the
// walk to a file that the link's owner could not write anyway, which holds
// when it belongs to the effective user or to root, or when the file the
// path finally names (for a file still to be made, the folder that will
// hold it) belongs to the link's owner. It is the "unsafe path transition"
// rule of systemd's path resolution, applied to every link met on the way,
// the links that lead to folders included. So root saving a user's own
// linked configuration still works, while a link someone swapped in towards
// a file of root's (or of a third user's) stops the save, and the lock and
// the refresh never read that file either.
Status CheckLinkOwners(const std::vector<uid_t>& link_owners, uid_t owner,
                       const char* what, const std::string& path) {
  const uid_t self = ::geteuid();
  for (const uid_t link_owner : link_owners) {
    if (link_owner == self || link_owner == 0 || link_owner == owner) continue;
    return Status::IoError(std::string("cannot ") + what + " " + path +
                           ": it leads through a symbolic link of user " +
                           std::to_string(link_owner) + " to a file of user " +
                           std::to_string(owner));
  }
  return Status::Ok();
}

}  // namespace

Status WalkPath(const std::string& path, const char* what, WalkedPath* walked) {
  walked->found = false;
  walked->refused_kind = 0;
  walked->folder_missing = false;
  walked->name.clear();
  if (path.empty()) return ErrnoStatus(what, path, ENOENT);
  const bool absolute = path[0] == '/';
  std::string folder_path = absolute ? "/" : "";
  walked->folder.Reset(::open(absolute ? "/" : ".", kWalkFlags));
  if (walked->folder.get() < 0) return ErrnoStatus(what, path, errno);

  std::vector<std::string> pending;
  PushParts(path, &pending);
  std::vector<uid_t> link_owners;
  struct stat& info = walked->info;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (part == "." || part == "..") {
      if (last) return ErrnoStatus(what, path, EISDIR);
      if (part == ".") continue;
    } else {
      if (::fstatat(walked->folder.get(), part.c_str(), &info,
                    AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || !last) {
          walked->folder_missing = errno == ENOENT;
          return ErrnoStatus(what, path, errno);
        }
        walked->name = part;  // a new file
        break;
      }
      if (S_ISLNK(info.st_mode)) {
        if (static_cast<int>(link_owners.size()) == kMostLinks) {
          return ErrnoStatus(what, path, ELOOP);
        }
        std::string text;
        if (!ReadLinkAt(walked->folder.get(), part, &text)) {
          return ErrnoStatus(what, path, errno);
        }
        link_owners.push_back(info.st_uid);
        if (text[0] == '/') {
          walked->folder.Reset(::open("/", kWalkFlags));
          if (walked->folder.get() < 0) return ErrnoStatus(what, path, errno);
          folder_path = "/";
        }
        PushParts(text, &pending);
        continue;
      }
      if (last) {
        // Only a regular file holds a configuration: a folder is no file,
        // and a FIFO or a device would block or never end.
        if (!S_ISREG(info.st_mode)) {
          walked->refused_kind = info.st_mode & S_IFMT;
          return ErrnoStatus(what, path,
                             S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        }
        walked->name = part;
        walked->found = true;
        break;
      }
      if (!S_ISDIR(info.st_mode)) return ErrnoStatus(what, path, ENOTDIR);
    }
    // O_NOFOLLOW: a folder swapped for a link since the check is not entered.
    const int next =
        ::openat(walked->folder.get(), part.c_str(), kWalkFlags | O_NOFOLLOW);
    if (next < 0) return ErrnoStatus(what, path, errno);
    walked->folder.Reset(next);
    folder_path =
        part == ".." ? ParentPath(folder_path) : JoinPath(folder_path, part);
  }
  walked->path = JoinPath(folder_path, walked->name);

  if (link_owners.empty()) return Status::Ok();
  struct stat holder;
  if (!walked->found && ::fstat(walked->folder.get(), &holder) != 0) {
    return ErrnoStatus(what, path, errno);
  }
  return CheckLinkOwners(
      link_owners, walked->found ? info.st_uid : holder.st_uid, what, path);
}

int OpenWalkedFile(const WalkedPath& walked, int flags, ScopedFd* fd,
                   struct stat* info) {
  int raw;
  do {
    raw = ::openat(walked.folder.get(), walked.name.c_str(),
                   flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (raw < 0 && errno == EINTR);
  fd->Reset(raw);
  if (raw < 0) return errno;
  if (::fstat(raw, info) != 0) return errno;
  if (!S_ISREG(info->st_mode) || !SameFile(*info, walked.info)) {
    fd->Reset(-1);
    return ESTALE;
  }
  return 0;
}

int OpenWalkedFolder(const WalkedPath& walked) {
  return ::openat(walked.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace morvalt
