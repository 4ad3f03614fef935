// Windows console handling for password prompts, colour and the pager; the
// console speaks UTF-16 here (ReadConsoleW, WriteConsoleW), whatever its
// code pages.

#include <windows.h>
// After windows.h, whose types it uses.
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "system/command_line.h"
#include "system/terminal.h"
#include "system/windows_text.h"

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

// Overwrites every character `text` has room for, beyond its end too (an
// erase leaves the characters after the new end in place).
void Wipe(std::wstring* text) {
  text->resize(text->capacity());
  SecureZeroMemory(text->data(), text->size() * sizeof(wchar_t));
  text->clear();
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
  typed.reserve(256);
  wchar_t buffer[256];
  while (ok) {
    DWORD got = 0;
    if (!ReadConsoleW(input, buffer, 256, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) {
      ok = !typed.empty();  // a last line without its break
      break;
    }
    if (typed.size() + got > typed.capacity()) {
      // Grown by hand, so that no copy of what was typed is freed unwiped.
      std::wstring larger;
      larger.reserve(2 * (typed.size() + got));
      larger.append(typed);
      Wipe(&typed);
      typed.swap(larger);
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
  Wipe(&typed);
  SecureZeroMemory(buffer, sizeof buffer);
  return ok;
}

bool WriteStandardStream(std::FILE* stream, const std::string& text) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
  }
  if (std::fflush(stream) != 0) return false;
  const std::wstring wide = WideFromUtf8(text);
  size_t at = 0;
  while (at < wide.size()) {
    // Consoles take a limited amount at once.
    const DWORD chunk =
        static_cast<DWORD>(std::min<size_t>(wide.size() - at, 8192));
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data() + at, chunk, &written, nullptr) ||
        written == 0) {
      return false;
    }
    at += written;
  }
  return true;
}

bool ColourWanted(const std::string& mode) {
  if (mode == "always") {
    ConsoleTakesEscapes();
    return true;
  }
  if (mode == "never") return false;
  std::string value;
  if (EnvironmentValue("NO_COLOR", &value) && !value.empty()) return false;
  if (EnvironmentValue("TERM", &value) && value == "dumb") return false;
  return ConsoleTakesEscapes();
}

bool OutputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool InputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

const char* EndOfInputKeys() { return "Ctrl-Z, then Enter"; }

bool ShowInPager(const std::string& pager, const std::string& text) {
  // Windows has no pager that shows UTF-8 and colour (more shows neither),
  // so there is one only when PAGER names it.
  std::string chosen;
  if (!EnvironmentValue("PAGER", &chosen) || chosen.empty()) return false;
  std::fflush(stdout);
  std::FILE* pipe = _wpopen(WideFromUtf8(pager).c_str(), L"wb");
  if (pipe == nullptr) return false;
  (void)std::fwrite(text.data(), 1, text.size(), pipe);
  int status = _pclose(pipe);
  // 9009: cmd.exe found no such command.
  return status != 9009 && status != -1;
}

}  // namespace morvalt
