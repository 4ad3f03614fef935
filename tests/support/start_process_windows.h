// Starting child processes from the Windows tests: under Wine a start now
// and then fails under load with ERROR_INTERNAL_ERROR before the child runs
// a line, so such a start is tried again.
#ifndef MORVALT_TESTS_SUPPORT_START_PROCESS_WINDOWS_H_
#define MORVALT_TESTS_SUPPORT_START_PROCESS_WINDOWS_H_

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace morvalt_test {

// Calls `start` (a CreateProcess call returning BOOL) until it succeeds or
// fails for another reason, at most four times; returns its last result
// with the error of a failed start in `*error` (0 on success).
template <typename Start>
BOOL StartProcessRetryingWineHiccups(Start start, DWORD* error) {
  constexpr int kAttempts = 4;
  BOOL started = FALSE;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) Sleep(100 * attempt);
    started = start();
    *error = started ? 0 : GetLastError();
    if (*error != ERROR_INTERNAL_ERROR) break;
  }
  return started;
}

// Starts this test program again running the one test `test_name`
// (Suite.Name), with `variables` in its environment and only there.
inline bool StartThisProgram(
    const char* test_name,
    const std::vector<std::pair<const char*, std::string>>& variables,
    PROCESS_INFORMATION* process) {
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string command =
      std::string("\"") + program + "\" --gtest_filter=" + test_name;
  for (const auto& v : variables) {
    SetEnvironmentVariableA(v.first, v.second.c_str());
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  DWORD error = 0;
  const BOOL started = StartProcessRetryingWineHiccups(
      [&] {
        return CreateProcessA(program, &command[0], nullptr, nullptr, FALSE, 0,
                              nullptr, nullptr, &startup, process);
      },
      &error);
  for (const auto& v : variables) SetEnvironmentVariableA(v.first, nullptr);
  return started != 0;
}

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_SUPPORT_START_PROCESS_WINDOWS_H_
