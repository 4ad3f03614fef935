// Opening the tool's inputs on POSIX: a configuration is reached by the
// library's walk of a path, so by its symbolic-link rule, and is opened
// without blocking; a stream is opened as the system resolves its name.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/input_file.h"
#include "platform/path_walk_posix.h"
#include "system/tool_error.h"

namespace morvalt {
namespace {

[[noreturn]] void ThrowErrno(const char* what, const std::string& shown,
                             int error) {
  throw ToolError(ErrorKind::kCannotRead, std::string("cannot ") + what + " " +
                                              shown + ": " +
                                              std::strerror(error));
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

[[noreturn]] void ThrowNotRegular(const std::string& shown, mode_t mode) {
  throw ToolError(
      ErrorKind::kCannotRead,
      "cannot read " + shown + ": not a regular file (" + KindOf(mode) + ")");
}

// A configuration is opened as the library's lock and save reach it: every
// link on the way judged by their rule, the file opened in the folder the
// walk reached without following a link, and only a regular file taken. So
// the tool (run by root, say) never reads, nor copies into a backup, a file
// behind another user's link that the save would refuse to write; and a
// FIFO or a device is refused before it is opened.
int OpenConfiguration(const std::string& native, const std::string& shown) {
  ScopedFd fd;
  struct stat info;
  // A save by another process may rename a new file over the path between
  // the walk and the open (ESTALE: another file, ENOENT: none for a
  // moment): the walk starts over, as the library's lock does, a bounded
  // number of times, since each time means another save landed.
  int error = ESTALE;
  for (int attempt = 0; attempt < 100 && (error == ESTALE || error == ENOENT);
       ++attempt) {
    WalkedPath walked;
    const Status status = WalkPath(native, "open", &walked);
    if (!status.ok()) {
      if (walked.refused_kind != 0) ThrowNotRegular(shown, walked.refused_kind);
      // The walk names the file as given to it: on POSIX the native name is
      // the name typed.
      throw ToolError(ErrorKind::kCannotRead, status.message());
    }
    if (!walked.found) ThrowErrno("open", shown, ENOENT);
    error = OpenWalkedFile(walked, O_RDONLY, &fd, &info);
  }
  if (error != 0) ThrowErrno("open", shown, error);
  // Reads of a regular file never block; the flag only mattered for the
  // open.
  ::fcntl(fd.get(), F_SETFL, O_RDONLY);
  return fd.Release();
}

}  // namespace

OpenedInput OpenInput(const std::string& native, const std::string& shown,
                      bool regular_only) {
  int fd;
  if (regular_only) {
    fd = OpenConfiguration(native, shown);
  } else {
    // A stream waits for the writer of a FIFO, as every reader of one does.
    do {
      fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowErrno("open", shown, errno);
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    ThrowErrno("read", shown, error);
  }
  const bool regular = S_ISREG(info.st_mode);
  OpenedInput input;
  input.file = ::fdopen(fd, "rb");
  if (input.file == nullptr) {
    const int error = errno;
    ::close(fd);
    ThrowErrno("read", shown, error);
  }
  input.regular = regular;
  input.size = regular ? static_cast<uint64_t>(info.st_size) : 0;
  if (regular) {
    input.identity.exists = true;
    input.identity.device = static_cast<uint64_t>(info.st_dev);
    input.identity.file = static_cast<uint64_t>(info.st_ino);
  }
  return input;
}

}  // namespace morvalt
