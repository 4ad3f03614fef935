// errno values as statuses, scoped descriptors and whole-file reads, for the
// POSIX file services and file locks.

#include "platform/posix_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fault_injection.h"

namespace morvalt {

Status ErrnoStatus(const char* what, const std::string& path, int error) {
  return Status::IoError(std::string("cannot ") + what + " " + path + ": " +
                         std::strerror(error));
}

int OpenRetrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Status ReadFromStart(int fd, const std::string& path, std::string* contents) {
  contents->clear();
  struct stat info;
  if (::fstat(fd, &info) != 0) return ErrnoStatus("read", path, errno);
  if (S_ISDIR(info.st_mode)) return ErrnoStatus("read", path, EISDIR);

  std::string data;
  const size_t expected =
      info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  // One byte beyond the size the file reports shows its end without a
  // second, doubled buffer.
  data.resize(expected > 0 ? expected + 1 : 4096);
  size_t filled = 0;
  for (;;) {
    if (filled == data.size()) data.resize(data.size() * 2);  // it grew
    // pread leaves the descriptor's offset alone: the file can be read again.
    const ssize_t got = ::pread(fd, &data[filled], data.size() - filled,
                                static_cast<off_t>(filled));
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

void ScopedFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int ScopedFd::Close() {
  // A close that fails still releases the descriptor.
  const int injected = InjectedFileFault(FileOp::kClose);
  const int result = ::close(fd_);
  fd_ = -1;
  if (injected != 0) errno = injected;
  return injected != 0 ? -1 : result;
}

}  // namespace morvalt
