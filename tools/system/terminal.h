// What the tool needs of a terminal: reading a line without echo from the
// controlling terminal, and deciding whether output gets colour. One
// implementation per operating system (terminal_posix.cc,
// terminal_windows.cc).

#ifndef MORVALT_TOOLS_SYSTEM_TERMINAL_H_
#define MORVALT_TOOLS_SYSTEM_TERMINAL_H_

#include <cstdio>
#include <string>

namespace morvalt {

// Writes `prompt` to the controlling terminal (/dev/tty; the console,
// CONIN$ and CONOUT$, on Windows; so that standard input and output may be
// redirected) and reads one line with echo off; the line break is not part
// of it. False when the process has no terminal or the read fails. Echo is
// restored afterwards, also on SIGINT or SIGTERM (Ctrl+C or closing the
// console on Windows), which then end the process as they would have.
bool ReadHiddenLine(const std::string& prompt, std::string* line);

// Whether standard output gets colour: "always", "never", or "auto", which
// means when it is a terminal, NO_COLOR is unset or empty and TERM is not
// "dumb" (on Windows: when it is a console that reads escape sequences,
// which this then switches on).
bool ColourWanted(const std::string& mode);

// Writes `text` (UTF-8) to `stream`, standard output or standard error, and
// flushes it; false when the write fails. On Windows a console is given the
// text as UTF-16 in one call (WriteConsoleW): UTF-8 reaching it a byte at a
// time, as the C run-time writes it there, shows as garbage.
bool WriteStandardStream(std::FILE* stream, const std::string& text);

// Whether standard output is a terminal.
bool OutputIsTerminal();

// Whether standard input is a terminal (a console on Windows).
bool InputIsTerminal();

// The keys that end input typed at the terminal: "Ctrl-D" ("Ctrl-Z, then
// Enter" on Windows).
const char* EndOfInputKeys();

// Runs the shell command `pager` with `text` on its standard input and
// waits for it. False, with nothing shown, when it cannot be started; a
// pager quit early (a broken pipe) is no failure. On Windows, which has no
// pager that shows UTF-8 and colour, only a pager that PAGER names runs.
bool ShowInPager(const std::string& pager, const std::string& text);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_SYSTEM_TERMINAL_H_
