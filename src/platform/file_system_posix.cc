// POSIX file services: whole-file reads and the crash-safe replacement of a
// file (the path resolved under the symbolic-link rule, a temporary file that
// has the old file's owner, mode and attributes before any content, fsync,
// rename, fsync of the directory).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/file_system.h"
#include "platform/posix_support.h"
#include "platform/temporary_name.h"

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

// True when the test seam fails `op`, which then is not made; errno says
// why, as it would for the real call.
bool FaultInjected(FileOp op) {
  const int error = InjectedFileFault(op);
  if (error != 0) errno = error;
  return error != 0;
}

// ---------------------------------------------------------------------------
// Where a save goes.

// The folder that holds (or is to hold) the target, open, so that nothing
// swapped into the path after it was checked can carry the save elsewhere:
// every later step names the file relative to this descriptor.
struct SaveTarget {
  ScopedFd folder;
  std::string name;  // the file's name in the folder
  std::string path;  // the same place as a path, for messages and identity
};

// Pushes the parts of `text` between slashes onto `pending`, the first part
// last, so that it is taken next. A trailing slash adds ".": the path must
// then end at a folder, which a save refuses.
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
// save to a file that the link's owner could not write anyway, which holds
// when it belongs to the saving (effective) user or to root, or when the
// file the path finally names (for a file still to be made, the folder that
// will hold it) belongs to the link's owner. It is the "unsafe path
// transition" rule of systemd's path resolution, applied to every link met
// on the way, the links that lead to folders included. So root saving a
// user's own linked configuration still works, while a link someone swapped
// in towards a file of root's (or of a third user's) stops the save.
Status CheckLinkOwners(const std::vector<uid_t>& link_owners, uid_t owner,
                       const std::string& path) {
  const uid_t self = ::geteuid();
  for (const uid_t link_owner : link_owners) {
    if (link_owner == self || link_owner == 0 || link_owner == owner) continue;
    return Status::IoError("cannot write " + path +
                           ": it leads through a symbolic link of user " +
                           std::to_string(link_owner) + " to a file of user " +
                           std::to_string(owner));
  }
  return Status::Ok();
}

// Walks `path` one part at a time from an open folder, reading each symbolic
// link on the way (the last part's chain included) and checking every one
// against the link rule. The final part may name nothing yet: the save then
// makes it. A path that ends at a folder, runs through something that is no
// folder, or passes more than kMostLinks links is refused.
Status ResolveTarget(const std::string& path, SaveTarget* target) {
  if (path.empty()) return ErrnoStatus("write", path, ENOENT);
  const bool absolute = path[0] == '/';
  std::string folder_path = absolute ? "/" : "";
  target->folder.Reset(::open(absolute ? "/" : ".", kWalkFlags));
  if (target->folder.get() < 0) return ErrnoStatus("write", path, errno);

  std::vector<std::string> pending;
  PushParts(path, &pending);
  std::vector<uid_t> link_owners;
  struct stat info;
  bool found = false;  // whether the last part names a file already
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (part == "." || part == "..") {
      if (last) return ErrnoStatus("write", path, EISDIR);
      if (part == ".") continue;
    } else {
      if (::fstatat(target->folder.get(), part.c_str(), &info,
                    AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || !last) return ErrnoStatus("write", path, errno);
        target->name = part;  // a new file
        break;
      }
      if (S_ISLNK(info.st_mode)) {
        if (static_cast<int>(link_owners.size()) == kMostLinks) {
          return ErrnoStatus("write", path, ELOOP);
        }
        std::string text;
        if (!ReadLinkAt(target->folder.get(), part, &text)) {
          return ErrnoStatus("write", path, errno);
        }
        link_owners.push_back(info.st_uid);
        if (text[0] == '/') {
          target->folder.Reset(::open("/", kWalkFlags));
          if (target->folder.get() < 0) {
            return ErrnoStatus("write", path, errno);
          }
          folder_path = "/";
        }
        PushParts(text, &pending);
        continue;
      }
      if (last) {
        if (S_ISDIR(info.st_mode)) return ErrnoStatus("write", path, EISDIR);
        target->name = part;
        found = true;
        break;
      }
      if (!S_ISDIR(info.st_mode)) return ErrnoStatus("write", path, ENOTDIR);
    }
    // O_NOFOLLOW: a folder swapped for a link since the check is not entered.
    const int next =
        ::openat(target->folder.get(), part.c_str(), kWalkFlags | O_NOFOLLOW);
    if (next < 0) return ErrnoStatus("write", path, errno);
    target->folder.Reset(next);
    folder_path =
        part == ".." ? ParentPath(folder_path) : JoinPath(folder_path, part);
  }
  target->path = JoinPath(folder_path, target->name);

  if (link_owners.empty()) return Status::Ok();
  if (!found && ::fstat(target->folder.get(), &info) != 0) {
    return ErrnoStatus("write", path, errno);
  }
  return CheckLinkOwners(link_owners, info.st_uid, path);
}

// ---------------------------------------------------------------------------
// What the new file keeps of the old one, given to the temporary file before
// its first byte: the owner, then the mode (a change of owner clears the
// set-user-ID and set-group-ID bits), then the extended attributes (setting
// the mode after the access ACL would rewrite the ACL's mask).

// The file a save replaces: its status, and where its extended attributes
// are read from. That is a descriptor opened for reading, or, where its
// owner may not read it (a saving user of a file without read permission),
// its name under the open folder, reached through /proc/self/fd; where /proc
// is missing too, its attributes cannot be read and the save fails.
struct OldFile {
  struct stat info = {};
  ScopedFd fd;
  std::string path;  // used while `fd` is not open
};

// The process's file mode creation mask, read without changing it: umask()
// sets it for every thread at once, so calling it to read it races with
// other threads creating files. Linux shows it in /proc/self/status (since
// 4.7); where that line is missing, the common 022 is taken instead.
mode_t CurrentUmask() {
  std::string status;
  if (ReadWholeFile("/proc/self/status", &status).ok()) {
    const size_t at = status.find("\nUmask:");
    if (at != std::string::npos) {
      const char* digits = status.c_str() + at + 7;
      char* end = nullptr;
      const long mask = std::strtol(digits, &end, 8);
      if (end != digits && mask >= 0 && mask <= 0777) {
        return static_cast<mode_t>(mask);
      }
    }
  }
  return 022;
}

// Gives the temporary file the old file's owner and group where the process
// may. Root (or any process allowed to give files away) keeps both, and a
// failure then fails the save rather than hand the file to root. Without
// that privilege the file stays the saving user's, which is no error; its
// group follows the old file's when that is a group of the user's.
Status KeepOwner(int fd, const struct stat& old, const std::string& target) {
  if (FaultInjected(FileOp::kChown)) {
    return ErrnoStatus("keep the owner of", target, errno);
  }
  struct stat made;
  if (::fstat(fd, &made) != 0) {
    return ErrnoStatus("keep the owner of", target, errno);
  }
  if (made.st_uid == old.st_uid && made.st_gid == old.st_gid) {
    return Status::Ok();
  }
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return Status::Ok();
  if (errno != EPERM || ::geteuid() == 0) {
    return ErrnoStatus("keep the owner of", target, errno);
  }
  if (made.st_gid == old.st_gid ||
      ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 || errno == EPERM) {
    return Status::Ok();
  }
  return ErrnoStatus("keep the group of", target, errno);
}

#if defined(__linux__)

// POSIX ACLs travel as extended attributes (system.posix_acl_access, and
// system.posix_acl_default on folders), so copying the attributes through
// the descriptors carries them and no ACL library is needed; NFSv4 and rich
// ACLs have attributes of their own.
constexpr char kAccessAcl[] = "system.posix_acl_access";

bool IsAcl(const std::string& name) {
  return name == kAccessAcl || name == "system.posix_acl_default" ||
         name == "system.nfs4_acl" || name == "system.richacl";
}

// Reads a list or a value whose size may change between the call that
// measures it and the call that fills it (ERANGE); returns 0 or an errno.
template <typename Call>
int ReadSized(Call call, std::string* out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return errno;
    out->resize(static_cast<size_t>(size));
    if (size == 0) return 0;
    const ssize_t got = call(&(*out)[0], out->size());
    if (got >= 0) {
      out->resize(static_cast<size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
  return ERANGE;
}

// Copies the extended attributes of `from` to `to`. ACLs narrow access, so
// one that cannot be read or set fails the save rather than leave the new
// file open wider than the old one. Every other attribute is copied where
// the process may and otherwise left out without failing the save: user.*
// ones where the file system refuses them, trusted.* ones without
// CAP_SYS_ADMIN, security.* ones (SELinux labels, file capabilities) that
// the process lacks the privilege or the policy to set.
Status CopyAttributes(const OldFile& from, int to, const std::string& target) {
  std::string names;
  int error = InjectedFileFault(FileOp::kAttributes);
  if (error == 0) {
    error = ReadSized(
        [&from](char* list, size_t size) {
          return from.fd.get() >= 0
                     ? ::flistxattr(from.fd.get(), list, size)
                     : ::llistxattr(from.path.c_str(), list, size);
        },
        &names);
    // A file system without extended attributes has no ACL to keep.
    if (error == ENOTSUP || error == ENOSYS) error = 0;
  }
  if (error != 0) {
    return ErrnoStatus("read the extended attributes of", target, error);
  }
  bool had_access_acl = false;
  for (size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.empty()) continue;
    const bool acl = IsAcl(name);
    had_access_acl |= name == kAccessAcl;
    std::string value;
    int failed = ReadSized(
        [&from, &name](char* buffer, size_t size) {
          return from.fd.get() >= 0
                     ? ::fgetxattr(from.fd.get(), name.c_str(), buffer, size)
                     : ::lgetxattr(from.path.c_str(), name.c_str(), buffer,
                                   size);
        },
        &value);
    if (failed == ENODATA) continue;  // removed since the list was read
    if (failed == 0) failed = InjectedFileFault(FileOp::kAttributes);
    if (failed == 0 &&
        ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
      failed = errno;
    }
    if (failed != 0 && acl) {
      return ErrnoStatus("keep the access control list of", target, failed);
    }
  }
  // A folder's default ACL gave the temporary file an ACL of its own when it
  // was made; the old file had none, so neither does the new one.
  if (!had_access_acl && ::fremovexattr(to, kAccessAcl) != 0 &&
      errno != ENODATA && errno != ENOTSUP) {
    return ErrnoStatus("keep the access control list of", target, errno);
  }
  return Status::Ok();
}

#else

// No extended attributes are copied on this system; the step is still seen
// by the test seam, so that a save makes the same operations everywhere.
Status CopyAttributes(const OldFile&, int, const std::string& target) {
  if (FaultInjected(FileOp::kAttributes)) {
    return ErrnoStatus("read the extended attributes of", target, errno);
  }
  return Status::Ok();
}

#endif

// Gives the new temporary file `fd` what it keeps of the old file (none for
// a new file): owner, attributes and `mode`, the mode last. A folder's
// default ACL gave the file an ACL of its own when it was made, held back
// by the 0600 it was made with: the old file's attributes (or none) replace
// it before the mode could let its entries reach another user. A new file
// keeps the inherited ACL, whose mask the mode then sets. Where the old file
// has an ACL, its group bits are that ACL's mask, so the mode leaves the
// copied ACL as it is.
Status PrepareTemporary(int fd, const OldFile* old, mode_t mode,
                        const std::string& target) {
  if (old != nullptr) {
    Status status = KeepOwner(fd, old->info, target);
    if (status.ok()) status = CopyAttributes(*old, fd, target);
    if (!status.ok()) return status;
  }
  if (FaultInjected(FileOp::kChmod) || ::fchmod(fd, mode) != 0) {
    return ErrnoStatus("keep the permissions of", target, errno);
  }
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Writing and putting in place.

Status WriteAll(int fd, std::string_view data, const std::string& path) {
  const char* cursor = data.data();
  size_t left = data.size();
  while (left > 0) {
    size_t chunk = left;
    const int injected = InjectedFileFault(FileOp::kWrite, &chunk);
    if (injected != 0) errno = injected;
    ssize_t written = injected != 0 ? -1 : ::write(fd, cursor, chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      return ErrnoStatus("write", path, errno);
    }
    cursor += written;
    left -= static_cast<size_t>(written);
  }
  return Status::Ok();
}

// Everything after the temporary file exists; the caller removes it when
// this fails.
Status FillAndInstall(ScopedFd& fd, const std::string& temp,
                      const SaveTarget& target, std::string_view data,
                      struct stat* written) {
  Status status = WriteAll(fd.get(), data, target.path);
  if (!status.ok()) return status;
  // A failed fsync is never retried: the kernel may have dropped the pages.
  if (FaultInjected(FileOp::kSync) || ::fsync(fd.get()) != 0) {
    return ErrnoStatus("sync", target.path, errno);
  }
  if (::fstat(fd.get(), written) != 0) {
    return ErrnoStatus("sync", target.path, errno);
  }
  if (fd.Close() != 0) return ErrnoStatus("write", target.path, errno);
  const int folder = target.folder.get();
  if (FaultInjected(FileOp::kRename) ||
      ::renameat(folder, temp.c_str(), folder, target.name.c_str()) != 0) {
    return ErrnoStatus("replace", target.path, errno);
  }
  return Status::Ok();
}

// Opens the file the save replaces; `*replacing` is false when there is
// none.
Status OpenOldFile(const SaveTarget& target, OldFile* old, bool* replacing) {
  const int folder = target.folder.get();
  old->fd.Reset(
      ::openat(folder, target.name.c_str(),
               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  *replacing = old->fd.get() >= 0;
  if (*replacing) {
    if (::fstat(old->fd.get(), &old->info) == 0) return Status::Ok();
  } else if (errno == ENOENT) {
    return Status::Ok();
  } else if (errno == EACCES &&
             ::fstatat(folder, target.name.c_str(), &old->info,
                       AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(old->info.st_mode)) {
      return ErrnoStatus("write", target.path, ELOOP);
    }
    old->path = "/proc/self/fd/" + std::to_string(folder) + "/" + target.name;
    *replacing = true;
    return Status::Ok();
  }
  return ErrnoStatus("read the permissions of", target.path, errno);
}

// Removes the temporary file when it goes out of scope before it was put in
// place, on an error return or an exception (an allocation failure) alike.
class TemporaryFileGuard {
 public:
  TemporaryFileGuard(int folder, const std::string& name)
      : folder_(folder), name_(name) {}
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
  ~TemporaryFileGuard() {
    if (!installed_) ::unlinkat(folder_, name_.c_str(), 0);
  }
  void Installed() { installed_ = true; }

 private:
  int folder_;
  const std::string& name_;
  bool installed_ = false;
};

// The target's folder opened for reading (to list it, or to sync it), or -1.
int OpenFolderForReading(const SaveTarget& target) {
  return ::openat(target.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes the temporary files that saves of the target left behind when
// they were killed. The caller holds the target's lock, so no save of it is
// running: every such file is a leftover.
void RemoveLeftovers(const SaveTarget& target) {
  const int fd = OpenFolderForReading(target);
  if (fd < 0) return;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return;
  }
  while (const struct dirent* entry = ::readdir(folder)) {
    if (IsTemporaryNameFor(entry->d_name, target.name)) {
      ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
  }
  ::closedir(folder);
}

void SyncFolder(const SaveTarget& target) {
  ScopedFd fd(OpenFolderForReading(target));
  if (fd.get() < 0) return;
  // The new content is in place already; a failure here cannot be undone.
  if (!FaultInjected(FileOp::kSync)) (void)::fsync(fd.get());
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

Status ReadWholeFile(const std::string& path, std::string* contents) {
  contents->clear();
  ScopedFd fd(OpenRetrying(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return ErrnoStatus("open", path, errno);
  return ReadFromStart(fd.get(), path, contents);
}

Status ReplaceFileContents(const std::string& path, std::string_view data,
                           bool remove_leftovers, FileIdentity* written) {
  SaveTarget target;
  Status status = ResolveTarget(path, &target);
  if (!status.ok()) return status;

  // The old file, opened without following a link (one swapped in since the
  // walk stops the save), for its owner, mode and attributes.
  OldFile old;
  bool replacing = false;
  Status found = OpenOldFile(target, &old, &replacing);
  if (!found.ok()) return found;
  // A new file gets the usual mode, 0666 less the umask.
  const mode_t mode =
      replacing ? old.info.st_mode & 07777 : 0666 & ~CurrentUmask();
  if (remove_leftovers) RemoveLeftovers(target);
  std::string temp;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
    temp = TemporaryNameFor("", target.name);
    // 0600 until the file has its final owner and mode: no other user may
    // open it meanwhile, and an open descriptor would outlive a later chmod.
    raw_fd =
        FaultInjected(FileOp::kCreate)
            ? -1
            : ::openat(target.folder.get(), temp.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0600);
    if (raw_fd < 0 && errno != EEXIST && errno != EINTR) {
      return ErrnoStatus("write", path, errno);
    }
  }
  if (raw_fd < 0) return ErrnoStatus("write", path, EEXIST);
  ScopedFd fd(raw_fd);
  TemporaryFileGuard guard(target.folder.get(), temp);
  struct stat installed;
  status =
      PrepareTemporary(fd.get(), replacing ? &old : nullptr, mode, target.path);
  if (!status.ok()) return status;
  old.fd.Reset(-1);
  status = FillAndInstall(fd, temp, target, data, &installed);
  if (!status.ok()) return status;
  guard.Installed();
  SyncFolder(target);
  if (written != nullptr) {
    // The rename changed the file's change time, so it is read again; should
    // another process have replaced the file already, what it names is not
    // what this save wrote, and the identity is made to match nothing.
    if (!IdentityOf(target.path, written).ok() ||
        written->device != static_cast<uint64_t>(installed.st_dev) ||
        written->file != static_cast<uint64_t>(installed.st_ino)) {
      *written = FileIdentity();
      written->exists = true;
      written->modified = -1;
    }
  }
  return Status::Ok();
}

bool SamePath(const std::string& a, const std::string& b) { return a == b; }

}  // namespace morvalt
