// Starts a child process for a test under Wine, which now and then fails a
// start under load with ERROR_INTERNAL_ERROR before the child runs a line.
#ifndef MORVALT_TESTS_SUPPORT_START_PROCESS_WINDOWS_H_
#define MORVALT_TESTS_SUPPORT_START_PROCESS_WINDOWS_H_

#include <windows.h>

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

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_SUPPORT_START_PROCESS_WINDOWS_H_
