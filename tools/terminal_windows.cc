// Windows console handling for password prompts, colour and the pager; the
// console speaks UTF-16 here (ReadConsoleW, WriteConsoleW), whatever its
// code pages.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal.h"
#include "windows_text.h"

namespace morvalt {
namespace {

// What a console control handler needs to put echo back.
HANDLE g_input = INVALID_HANDLE_VALUE;
DWORD g_saved_mode = 0;

// The output mode before colour was switched on, put back at exit.
DWORD g_output_mode = 0;
bool g_output_mode_changed = false;

BOOL WINAPI RestoreEcho(DWORD) {
  if (g_input != INVALID_HANDLE_VALUE) SetConsoleMode(g_input, g_saved_mode);
  return FALSE;  // the default handler then ends the process
}

void RestoreOutputMode() {
  if (g_output_mode_changed) {
    SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), g_output_mode);
  }
}

void WriteConsoleText(HANDLE console, const std::wstring& text) {
  DWORD written = 0;
  WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written,
                nullptr);
}

// Colour needs the console to read escape sequences, which consoles before
// Windows 10 cannot.
bool ConsoleTakesEscapes() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  if (!GetConsoleMode(out, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  if (!SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return false;
  }
  if (!g_output_mode_changed) {
    g_output_mode = mode;
    g_output_mode_changed = true;
    std::atexit(RestoreOutputMode);
  }
  return true;
}

}  // namespace

bool ReadHiddenLine(const std::string& prompt, std::string* line) {
  line->clear();
  // The console itself, so that standard input and output may be
  // redirected; a process without a console gets none.
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return false;
  HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  DWORD mode;
  if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    CloseHandle(input);
    return false;
  }
  g_saved_mode = mode;
  g_input = input;
  SetConsoleCtrlHandler(RestoreEcho, TRUE);

  // Echo goes off before the prompt shows, so nothing typed in answer to
  // it can appear on the screen.
  DWORD hidden = (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                 ~static_cast<DWORD>(ENABLE_ECHO_INPUT);
  bool ok = SetConsoleMode(input, hidden) != 0;
  if (ok) WriteConsoleText(output, WideFromUtf8(prompt));
  std::wstring typed;
  while (ok) {
    wchar_t buffer[256];
    DWORD got = 0;
    if (!ReadConsoleW(input, buffer, 256, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) {
      ok = !typed.empty();  // a last line without its break
      break;
    }
    typed.append(buffer, got);
    size_t end = typed.find(L'\n');
    if (end != std::wstring::npos) {
      typed.erase(end);
      break;
    }
  }
  SetConsoleMode(input, g_saved_mode);
  SetConsoleCtrlHandler(RestoreEcho, FALSE);
  g_input = INVALID_HANDLE_VALUE;
  // The line break typed was not echoed either.
  WriteConsoleText(output, L"\r\n");
  CloseHandle(output);
  CloseHandle(input);
  if (!typed.empty() && typed.back() == L'\r') typed.pop_back();
  *line = Utf8FromWide(typed);
  SecureZeroMemory(&typed[0], typed.size() * sizeof(wchar_t));
  return ok;
}

bool ColourWanted(const std::string& mode) {
  if (mode == "always") {
    ConsoleTakesEscapes();
    return true;
  }
  if (mode == "never") return false;
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && no_colour[0] != '\0') return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return ConsoleTakesEscapes();
}

bool OutputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool ShowInPager(const std::string& pager, const std::string& text) {
  // Windows has no pager that shows UTF-8 and colour (more shows neither),
  // so there is one only when PAGER names it.
  const char* chosen = std::getenv("PAGER");
  if (chosen == nullptr || chosen[0] == '\0') return false;
  std::fflush(stdout);
  std::FILE* pipe = _wpopen(WideFromUtf8(pager).c_str(), L"wb");
  if (pipe == nullptr) return false;
  (void)std::fwrite(text.data(), 1, text.size(), pipe);
  int status = _pclose(pipe);
  // 9009: cmd.exe found no such command.
  return status != 9009 && status != -1;
}

}  // namespace morvalt
