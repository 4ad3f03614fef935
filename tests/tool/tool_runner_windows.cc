// The Windows runner: CreateProcessW with pipes, read and fed by threads.
// morvalt.exe lies beside this test program; it runs without a console, so
// that it can never prompt.

#include <windows.h>

#include <string>
#include <thread>

#include "support/start_process_windows.h"
#include "system/windows_text.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// One argument quoted as CommandLineToArgvW reads it back: backslashes
// are doubled only before a quote.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

bool StartsWithName(const std::wstring& entry, const wchar_t* name) {
  size_t length = wcslen(name);
  return entry.size() > length && entry[length] == L'=' &&
         _wcsnicmp(entry.c_str(), name, length) == 0;
}

// The inherited environment less MORVALT_PASSWORD, NO_COLOR and TERM, with
// the call's own, as a CreateProcessW block.
std::wstring Environment(const ToolCall& call) {
  std::wstring block;
  wchar_t* inherited = GetEnvironmentStringsW();
  for (const wchar_t* entry = inherited; *entry != L'\0';
       entry += wcslen(entry) + 1) {
    std::wstring text = entry;
    if (StartsWithName(text, L"MORVALT_PASSWORD") ||
        StartsWithName(text, L"NO_COLOR") || StartsWithName(text, L"TERM")) {
      continue;
    }
    block += text;
    block.push_back(L'\0');
  }
  FreeEnvironmentStringsW(inherited);
  for (const auto& [name, value] : call.env) {
    block += morvalt::WideFromUtf8(name + "=" + value);
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

// A pipe whose end `inherited` (0 read, 1 write) the child inherits.
bool MakePipe(HANDLE ends[2], int inherited) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  if (!CreatePipe(&ends[0], &ends[1], &attributes, 0)) return false;
  SetHandleInformation(ends[1 - inherited], HANDLE_FLAG_INHERIT, 0);
  return true;
}

void ReadAll(HANDLE from, std::string* into) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    into->append(buffer, got);
  }
}

void WriteAll(HANDLE to, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    DWORD chunk = 0;
    if (!WriteFile(to, text.data() + written,
                   static_cast<DWORD>(text.size() - written), &chunk,
                   nullptr)) {
      return;  // the tool stopped reading
    }
    written += chunk;
  }
}

}  // namespace

const char* ToolPath() {
  static const std::string path = [] {
    wchar_t own[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring folder(own, length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return morvalt::Utf8FromWide(folder + L"morvalt.exe");
  }();
  return path.c_str();
}

ToolRun RunTool(const std::vector<std::string>& args,
                const std::string& input) {
  ToolCall call;
  call.args = args;
  call.input = input;
  return RunTool(call);
}

ToolRun RunTool(const ToolCall& call) {
  HANDLE in[2], out[2], err[2];
  if (!MakePipe(in, 0) || !MakePipe(out, 1) || !MakePipe(err, 1)) {
    return ToolRun{};
  }
  HANDLE out_file = INVALID_HANDLE_VALUE;
  if (!call.stdout_path.empty()) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    out_file = CreateFileW(morvalt::WideFromUtf8(call.stdout_path).c_str(),
                           GENERIC_WRITE, FILE_SHARE_READ, &attributes,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  std::wstring tool = morvalt::WideFromUtf8(ToolPath());
  std::wstring command_line = Quoted(tool);
  for (const std::string& arg : call.args) {
    command_line += L" " + Quoted(morvalt::WideFromUtf8(arg));
  }
  std::wstring environment = Environment(call);
  std::wstring cwd = morvalt::WideFromUtf8(call.cwd);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in[0];
  startup.hStdOutput = out_file != INVALID_HANDLE_VALUE ? out_file : out[1];
  startup.hStdError = err[1];
  PROCESS_INFORMATION process{};
  // No console: CONIN$ cannot be opened, as /dev/tty cannot in a new
  // session on POSIX.
  DWORD start_error = 0;
  BOOL started = StartProcessRetryingWineHiccups(
      [&] {
        return CreateProcessW(
            tool.c_str(), command_line.data(), nullptr, nullptr, TRUE,
            CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, environment.data(),
            cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
      },
      &start_error);
  for (HANDLE child_end : {in[0], out[1], err[1], out_file}) {
    if (child_end != INVALID_HANDLE_VALUE) CloseHandle(child_end);
  }
  ToolRun run;
  if (!started) {
    run.err = "CreateProcessW failed, error " + std::to_string(start_error);
    for (HANDLE own : {in[1], out[0], err[0]}) CloseHandle(own);
    return run;
  }
  CloseHandle(process.hThread);
  std::thread feeder([&] {
    WriteAll(in[1], call.input);
    CloseHandle(in[1]);
  });
  std::thread out_reader(ReadAll, out[0], &run.out);
  std::thread err_reader(ReadAll, err[0], &run.err);
  bool timed_out =
      WaitForSingleObject(process.hProcess,
                          static_cast<DWORD>(call.timeout_seconds) * 1000) !=
      WAIT_OBJECT_0;
  if (timed_out) TerminateProcess(process.hProcess, 1);
  WaitForSingleObject(process.hProcess, INFINITE);
  feeder.join();
  out_reader.join();
  err_reader.join();
  CloseHandle(out[0]);
  CloseHandle(err[0]);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  run.status = timed_out ? -1 : static_cast<int>(status);
  return run;
}

// Typing into a console of the tool's own needs a pseudo console, which
// neither Windows 7 nor Wine offers; the tests that need one skip on
// Windows (kPosix), so this only reports that it did not run.
ToolRun RunToolOnTerminal(const ToolCall&, const std::vector<std::string>&,
                          const std::vector<std::string>&) {
  ToolRun run;
  run.err = "no terminal runner on Windows";
  return run;
}

}  // namespace morvalt_test
