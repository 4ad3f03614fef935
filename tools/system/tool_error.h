// The kinds of error of the morvalt tool, one per exit status, with the
// table that --help, the man page and docs/tool.md show; and the error that
// carries a kind out of a subcommand to main, which prints it on stderr.

#ifndef MORVALT_TOOLS_SYSTEM_TOOL_ERROR_H_
#define MORVALT_TOOLS_SYSTEM_TOOL_ERROR_H_

#include <stdexcept>
#include <string>

#include "platform/status.h"

namespace morvalt {

// What went wrong, as scripts see it: each kind is one exit status, its
// number (scripts rely on the numbers).
enum class ErrorKind : int {
  kOk = 0,
  kNotFound = 1,
  kUsage = 2,
  kCannotRead = 3,
  kDamaged = 4,
  kPassword = 5,
  kRefused = 6,
  kBadInput = 7,
  kCannotWrite = 8,
  kInternal = 9,
};

inline int ExitStatusOf(ErrorKind kind) { return static_cast<int>(kind); }

// One exit status and what it means, as the documentation says it: a
// phrase with `code` in backticks.
struct ExitStatusRow {
  ErrorKind kind;
  const char* meaning;
};

// Every kind in the order of its exit status: the one table of them.
extern const ExitStatusRow kExitStatusTable[10];

// The exit statuses as --help lists them, wrapped to the terminal's width.
std::string ExitStatusHelp();

// Thrown by the tool's helpers and commands; the message is printed after
// "morvalt: " unless it is empty.
class ToolError : public std::runtime_error {
 public:
  // An error whose message names no file first (or names an input).
  ToolError(ErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind), reason_(message) {}
  // An error of the file `path`, printed as "PATH: REASON".
  ToolError(ErrorKind kind, const std::string& path, const std::string& reason)
      : std::runtime_error(path + ": " + reason),
        kind_(kind),
        path_(path),
        reason_(reason) {}

  ErrorKind kind() const { return kind_; }
  // The file the message names first; empty when it names none.
  const std::string& path() const { return path_; }
  // The message without the file in front.
  const std::string& reason() const { return reason_; }

 private:
  ErrorKind kind_;
  std::string path_;
  std::string reason_;
};

// Throws the library's failure `status` for the file `path` with the kind
// of error it is. A file-system error counts as a failed write (reads
// report theirs themselves) and names its path already; the other messages
// get `path` in front.
[[noreturn]] void ThrowStatus(const Status& status, const std::string& path);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_SYSTEM_TOOL_ERROR_H_
