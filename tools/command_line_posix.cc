// POSIX systems hand main its arguments as the bytes typed, UTF-8 on any
// system the tool is used on, and have no ANSI code page.

#include "command_line.h"

namespace morvalt {

ToolProcess::ToolProcess(int*, char***) {}

ToolProcess::~ToolProcess() = default;

unsigned AnsiCodePage() { return 0; }

}  // namespace morvalt
