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

namespace {

// ReadFromStart's loop. `regular`: a read that stops short where the file
// was seen to end is its end (a regular file's read stops short only
// there), so no empty read is needed to confirm it.
Status ReadExpecting(int fd, const std::string& path, size_t expected,
                     bool regular, std::string* contents) {
  contents->clear();
  std::string data;
  // One byte beyond the size expected shows a file that grew without a
  // second, doubled buffer.
  data.resize(expected > 0 ? expected + 1 : 4096);
  size_t filled = 0;
  for (;;) {
    if (filled == data.size()) data.resize(data.size() * 2);  // it grew
    // pread leaves the descriptor's offset alone: the file can be read again.
    const size_t wanted = data.size() - filled;
    const ssize_t got =
        ::pread(fd, &data[filled], wanted, static_cast<off_t>(filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return ErrnoStatus("read", path, errno);
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
    if (regular && expected > 0 && filled == expected &&
        static_cast<size_t>(got) < wanted) {
      break;
    }
  }
  data.resize(filled);
  *contents = std::move(data);
  return Status::Ok();
}

}  // namespace

Status ReadFromStart(int fd, const std::string& path, std::string* contents) {
  contents->clear();
  struct stat info;
  if (::fstat(fd, &info) != 0) return ErrnoStatus("read", path, errno);
  if (S_ISDIR(info.st_mode)) return ErrnoStatus("read", path, EISDIR);
  return ReadExpecting(fd, path,
                       info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0,
                       S_ISREG(info.st_mode), contents);
}

Status ReadFromStart(int fd, const std::string& path, size_t expected,
                     std::string* contents) {
  return ReadExpecting(fd, path, expected, /*regular=*/true, contents);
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
