// What the tool needs of a terminal: reading a line without echo from the
// controlling terminal, and deciding whether output gets colour. One
// implementation per operating system (terminal_posix.cc).

#ifndef MORVALT_TOOLS_TERMINAL_H_
#define MORVALT_TOOLS_TERMINAL_H_

#include <string>

namespace morvalt {

// Writes `prompt` to the controlling terminal (/dev/tty, so that standard
// input and output may be redirected) and reads one line with echo off; the
// line break is not part of it. False when the process has no terminal or
// the read fails. Echo is restored afterwards, also on SIGINT or SIGTERM,
// which then end the process as they would have.
bool ReadHiddenLine(const std::string& prompt, std::string* line);

// Whether standard output gets colour: "always", "never", or "auto", which
// means when it is a terminal, NO_COLOR is unset or empty and TERM is not
// "dumb".
bool ColourWanted(const std::string& mode);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_TERMINAL_H_
