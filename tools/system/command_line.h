// What the tool takes from the process it runs in: its arguments and its
// environment as UTF-8, standard streams that pass its bytes unchanged, and
// the ANSI code page.
// One implementation per operating system (command_line_posix.cc,
// command_line_windows.cc).

#ifndef MORVALT_TOOLS_SYSTEM_COMMAND_LINE_H_
#define MORVALT_TOOLS_SYSTEM_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace morvalt {

// Set up at the start of main and kept to its end. On Windows the
// arguments are read again as UTF-16 (the char ones are in the ANSI code
// page, which cannot hold every character) and converted to UTF-8; the
// standard streams are put in binary mode, so that no line break becomes
// CR LF; and a console shows UTF-8, its own code page coming back at the
// end. Elsewhere the arguments are left as they are.
class ToolProcess {
 public:
  // Replaces `*argc` and `*argv` by arguments this object holds.
  ToolProcess(int* argc, char*** argv);
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

 private:
  std::vector<std::string> args_;
  std::vector<char*> pointers_;
};

// The process's ANSI code page (GetACP) on Windows; 0 elsewhere.
unsigned AnsiCodePage();

// The value of the environment variable `name` in UTF-8; false when it is
// not set. On Windows it is read as UTF-16: the C run-time's char
// environment is in the ANSI code page, which cannot hold every character.
// The environment itself is never changed, so a pager inherits it as it is.
bool EnvironmentValue(const char* name, std::string* value);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_SYSTEM_COMMAND_LINE_H_
