// POSIX file services: whole-file reads and the crash-safe replacement of a
// file (temporary file in the same directory, fsync, rename, fsync of the
// directory).

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fault_injection.h"
#include "platform/file_system.h"
#include "platform/temporary_name.h"

namespace morvalt {
namespace {

Status ErrnoStatus(const char* what, const std::string& path, int error) {
  return Status::IoError(std::string("cannot ") + what + " " + path + ": " +
                         std::strerror(error));
}

// True when the test seam fails `op`, which then is not made; errno says
// why, as it would for the real call.
bool FaultInjected(FileOp op) {
  const int error = InjectedFileFault(op);
  if (error != 0) errno = error;
  return error != 0;
}

// Closes a descriptor on every path out of a function.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result: network file systems report write
  // errors only here.
  int Close() {
    // A close that fails still releases the descriptor.
    const int injected = InjectedFileFault(FileOp::kClose);
    int result = ::close(fd_);
    fd_ = -1;
    if (injected != 0) errno = injected;
    return injected != 0 ? -1 : result;
  }

 private:
  int fd_;
};

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links to the path of the file they finally name, which
// need not exist yet. A path that is no link comes back unchanged.
std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return current;
    }
    char target[PATH_MAX];
    ssize_t length = ::readlink(current.c_str(), target, sizeof target - 1);
    if (length < 0) return current;
    std::string next(target, static_cast<size_t>(length));
    if (next.empty() || next[0] != '/') {
      std::string dir = DirectoryOf(current);
      next = (dir == "/" ? "" : dir) + "/" + next;
    }
    current = next;
  }
  return current;  // still a link: a loop, refused by the caller
}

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
                      const std::string& target, std::string_view data,
                      struct stat* written) {
  Status status = WriteAll(fd.get(), data, target);
  if (!status.ok()) return status;
  struct stat old_file;
  if (::stat(target.c_str(), &old_file) == 0 &&
      (FaultInjected(FileOp::kChmod) ||
       ::fchmod(fd.get(), old_file.st_mode & 07777) != 0)) {
    return ErrnoStatus("keep the permissions of", target, errno);
  }
  // A failed fsync is never retried: the kernel may have dropped the pages.
  if (FaultInjected(FileOp::kSync) || ::fsync(fd.get()) != 0) {
    return ErrnoStatus("sync", target, errno);
  }
  if (::fstat(fd.get(), written) != 0)
    return ErrnoStatus("sync", target, errno);
  if (fd.Close() != 0) return ErrnoStatus("write", target, errno);
  if (FaultInjected(FileOp::kRename) ||
      ::rename(temp.c_str(), target.c_str()) != 0) {
    return ErrnoStatus("replace", target, errno);
  }
  return Status::Ok();
}

// Removes the temporary files that saves of `target` left behind when they
// were killed. The caller holds the target's lock, so no save of it is
// running: every such file is a leftover.
void RemoveLeftovers(const std::string& target) {
  const std::string dir = DirectoryOf(target);
  const std::string name = NameOf(target);
  DIR* folder = ::opendir(dir.c_str());
  if (folder == nullptr) return;
  while (const struct dirent* entry = ::readdir(folder)) {
    if (IsTemporaryNameFor(entry->d_name, name)) {
      ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
  }
  ::closedir(folder);
}

void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The new content is in place already; a failure here cannot be undone.
  if (!FaultInjected(FileOp::kSync)) (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

Status ReadWholeFile(const std::string& path, std::string* contents) {
  contents->clear();
  int raw_fd;
  do {
    raw_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (raw_fd < 0 && errno == EINTR);
  if (raw_fd < 0) return ErrnoStatus("open", path, errno);
  ScopedFd fd(raw_fd);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return ErrnoStatus("read", path, errno);
  if (S_ISDIR(info.st_mode)) return ErrnoStatus("read", path, EISDIR);

  std::string data;
  size_t expected = info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  // One byte beyond the size the file reports shows its end without a
  // second, doubled buffer.
  data.resize(expected > 0 ? expected + 1 : 4096);
  size_t filled = 0;
  for (;;) {
    if (filled == data.size()) data.resize(data.size() * 2);  // it grew
    ssize_t got = ::read(fd.get(), &data[filled], data.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ErrnoStatus("read", path, errno);
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  data.resize(filled);
  *contents = std::move(data);
  return Status::Ok();
}

Status ReplaceFileContents(const std::string& path, std::string_view data,
                           bool remove_leftovers, FileIdentity* written) {
  const std::string target = ResolveLinks(path);
  // Still a link after resolving: a loop, or a link that cannot be read.
  // Renaming over it would put a plain file where the link was.
  struct stat info;
  if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    return ErrnoStatus("write", path, ELOOP);
  }
  if (remove_leftovers) RemoveLeftovers(target);
  std::string temp;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
    temp = TemporaryNameFor(DirectoryOf(target) + "/", NameOf(target));
    // 0666 lets the umask give a new file the usual permissions.
    raw_fd = FaultInjected(FileOp::kCreate)
                 ? -1
                 : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          0666);
    if (raw_fd < 0 && errno != EEXIST && errno != EINTR) {
      return ErrnoStatus("write", path, errno);
    }
  }
  if (raw_fd < 0) return ErrnoStatus("write", path, EEXIST);
  ScopedFd fd(raw_fd);
  struct stat installed;
  Status status = FillAndInstall(fd, temp, target, data, &installed);
  if (!status.ok()) {
    ::unlink(temp.c_str());
    return status;
  }
  SyncDirectory(DirectoryOf(target));
  if (written != nullptr) {
    // The rename changed the file's change time, so it is read again; should
    // another process have replaced the file already, what it names is not
    // what this save wrote, and the identity is made to match nothing.
    if (!IdentityOf(target, written).ok() ||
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
