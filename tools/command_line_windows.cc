// The Windows command line read as UTF-16 (GetCommandLineW), binary
// standard streams, and a console that shows UTF-8 while the tool runs.

#include <windows.h>
// After windows.h, whose types they use.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "windows_text.h"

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

// The C run-time's char environment is in the ANSI code page, like char
// arguments; each value that is not ASCII is given again in UTF-8, which
// the tool reads (MORVALT_PASSWORD, PAGER).
void EnvironmentAsUtf8() {
  std::vector<std::pair<std::string, std::string>> changed;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return;
  for (const wchar_t* entry = block; *entry != L'\0';
       entry += wcslen(entry) + 1) {
    std::wstring text = entry;
    size_t equals = text.find(L'=', 1);  // "=C:=C:\" names begin with '='
    if (equals == std::wstring::npos) continue;
    bool ascii = true;
    for (wchar_t c : text) ascii = ascii && c < 0x80;
    if (ascii) continue;
    changed.emplace_back(Utf8FromWide(text.substr(0, equals)),
                         Utf8FromWide(text.substr(equals + 1)));
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changed) {
    _putenv_s(name.c_str(), value.c_str());
  }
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
  EnvironmentAsUtf8();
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

}  // namespace morvalt
