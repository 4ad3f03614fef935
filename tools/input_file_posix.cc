// Opening the tool's inputs on POSIX: a configuration is opened without
// blocking and looked at with fstat before anything is read from it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input_file.h"
#include "tool_error.h"

namespace morvalt {
namespace {

[[noreturn]] void ThrowErrno(const char* what, const std::string& shown,
                             int error) {
  throw ToolError(kExitCannotRead, std::string("cannot ") + what + " " + shown +
                                       ": " + std::strerror(error));
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

}  // namespace

OpenedInput OpenInput(const std::string& native, const std::string& shown,
                      bool regular_only) {
  // Opening a FIFO for reading waits for a writer, unless O_NONBLOCK: a
  // configuration is opened so and refused, a stream waits as it should.
  int flags = O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0);
  int fd;
  do {
    fd = ::open(native.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowErrno("open", shown, errno);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    ThrowErrno("read", shown, error);
  }
  const bool regular = S_ISREG(info.st_mode);
  if (regular_only && !regular) {
    ::close(fd);
    throw ToolError(kExitCannotRead, "cannot read " + shown +
                                         ": not a regular file (" +
                                         KindOf(info.st_mode) + ")");
  }
  // Reads of a regular file never block; the flag only mattered for the
  // open.
  if (regular_only) ::fcntl(fd, F_SETFL, O_RDONLY);
  OpenedInput input;
  input.file = ::fdopen(fd, "rb");
  if (input.file == nullptr) {
    const int error = errno;
    ::close(fd);
    ThrowErrno("read", shown, error);
  }
  input.regular = regular;
  input.size = regular ? static_cast<uint64_t>(info.st_size) : 0;
  return input;
}

}  // namespace morvalt
