// POSIX systems hand main its arguments as the bytes typed, UTF-8 on any
// system the tool is used on, and have no ANSI code page.

#include <cstdlib>

#include "system/command_line.h"

namespace morvalt {

ToolProcess::ToolProcess(int*, char***) {}

ToolProcess::~ToolProcess() = default;

unsigned AnsiCodePage() { return 0; }

bool EnvironmentValue(const char* name, std::string* value) {
  const char* found = std::getenv(name);
  if (found == nullptr) return false;
  *value = found;
  return true;
}

}  // namespace morvalt
