// Pieces the POSIX file services and file locks share: descriptors closed
// on every way out, errno values turned into statuses, and whole-file reads.

#ifndef MORVALT_PLATFORM_POSIX_SUPPORT_H_
#define MORVALT_PLATFORM_POSIX_SUPPORT_H_

#include <string>
#include <utility>

#include "platform/status.h"

namespace morvalt {

// The one place an errno value becomes a status.
Status ErrnoStatus(const char* what, const std::string& path, int error);

// open(2), retried when a signal interrupts it.
int OpenRetrying(const std::string& path, int flags);

// Reads the whole file `fd` from its first byte, whatever its offset (which
// it leaves alone), into `*contents`; `path` names it in messages.
Status ReadFromStart(int fd, const std::string& path, std::string* contents);

// ReadFromStart of a regular file whose size was just seen to be
// `expected`: no second look at it. A read that stops short exactly there is
// its end; a file that has grown or shrunk since is still read whole.
Status ReadFromStart(int fd, const std::string& path, size_t expected,
                     std::string* contents);

// Closes a descriptor on every path out of a function, unless released.
class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() { Reset(-1); }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd);
  // Closes now and reports the result, which the test seam may fail as a
  // close of a save (network file systems report write errors only here).
  int Close();

 private:
  int fd_;
};

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_POSIX_SUPPORT_H_
