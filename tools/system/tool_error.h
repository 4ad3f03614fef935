// The exit statuses of the morvalt tool, and the error that carries one out
// of a subcommand to main, which prints it as one line on stderr.

#ifndef MORVALT_TOOLS_SYSTEM_TOOL_ERROR_H_
#define MORVALT_TOOLS_SYSTEM_TOOL_ERROR_H_

#include <stdexcept>
#include <string>

#include "platform/status.h"

namespace morvalt {

// Documented in --help and docs/tool.md; scripts rely on the numbers.
enum ExitStatus : int {
  kExitOk = 0,
  kExitNotFound = 1,     // the section or key asked for is absent
  kExitUsage = 2,        // the command line is wrong
  kExitCannotRead = 3,   // a file cannot be read (missing, unreadable)
  kExitDamaged = 4,      // not a configuration file, or a damaged one
  kExitPassword = 5,     // wrong password, or none to be had
  kExitRefused = 6,      // a text or number the file cannot hold
  kExitBadInput = 7,     // import input that is not valid JSON or INI
  kExitCannotWrite = 8,  // the file or the output cannot be written
  kExitInternal = 9,     // out of memory or another unexpected failure
};

// Thrown by the tool's helpers and commands; the message is printed after
// "morvalt: " unless it is empty.
class ToolError : public std::runtime_error {
 public:
  ToolError(ExitStatus status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

// Throws the library's failure `status` for the file `path` with the exit
// status of its kind. A file-system error counts as a failed write (reads
// report theirs themselves) and names its path already; the other messages
// get `path` in front.
[[noreturn]] void ThrowStatus(const Status& status, const std::string& path);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_SYSTEM_TOOL_ERROR_H_
