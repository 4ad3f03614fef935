// The Windows command line and environment read as UTF-16, binary standard
// streams, and a console that shows UTF-8 while the tool runs.

#include <windows.h>
// After windows.h, whose types they use.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/command_line.h"
#include "system/windows_text.h"

namespace morvalt {
namespace {

// The console's own output code page, put back at the end, also when
// Ctrl+C or closing the window ends the tool; 0 when it was not changed.
UINT g_console_code_page = 0;

void RestoreConsoleCodePage() {
  if (g_console_code_page != 0) SetConsoleOutputCP(g_console_code_page);
  g_console_code_page = 0;
}

BOOL WINAPI RestoreOnInterrupt(DWORD) {
  RestoreConsoleCodePage();
  return FALSE;  // the default handler then ends the process
}

bool IsConsole(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

ToolProcess::ToolProcess(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i) args_.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    for (std::string& arg : args_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
    *argc = count;
    *argv = pointers_.data();
  }
  // The bytes of an export, a diff or an import as they are: no CR LF.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE)) {
    UINT own = GetConsoleOutputCP();
    if (own != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
      g_console_code_page = own;
      SetConsoleCtrlHandler(RestoreOnInterrupt, TRUE);
      std::atexit(RestoreConsoleCodePage);
    }
  }
}

ToolProcess::~ToolProcess() {
  std::fflush(stdout);
  std::fflush(stderr);
  RestoreConsoleCodePage();
}

unsigned AnsiCodePage() { return GetACP(); }

bool EnvironmentValue(const char* name, std::string* value) {
  const std::wstring wide_name = WideFromUtf8(name);
  std::wstring wide(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(
        wide_name.c_str(), wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0) {
      // An empty value also gives 0, without an error.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value->clear();
      return true;
    }
    if (length < wide.size()) {
      wide.resize(length);
      *value = Utf8FromWide(wide);
      return true;
    }
    wide.resize(length);  // the size it asks for, its terminator included
  }
}

}  // namespace morvalt
