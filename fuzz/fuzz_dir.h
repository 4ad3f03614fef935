// The folder a fuzzer works in: one per process, on /dev/shm where there is
// one (every save syncs, and there a sync costs nothing), removed at exit.

#ifndef MORVALT_FUZZ_FUZZ_DIR_H_
#define MORVALT_FUZZ_FUZZ_DIR_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace morvalt_fuzz {

inline const std::string& FuzzDir() {
  // Never destroyed: the exit handler that removes the folder runs after
  // the static destructors would have.
  static const std::string* const dir = [] {
    std::error_code ignored;
    const std::string base =
        std::filesystem::is_directory("/dev/shm", ignored)
            ? "/dev/shm"
            : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/morvalt-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
      std::perror("mkdtemp");
      abort();
    }
    return new std::string(pattern);
  }();
  static const bool cleanup = std::atexit([] {
                                std::error_code error;
                                std::filesystem::remove_all(*dir, error);
                              }) == 0;
  (void)cleanup;
  return *dir;
}

// Ends the run so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void Report(const std::string& difference) {
  std::fprintf(stderr, "MORVALT FUZZ FAILURE: %s\n", difference.c_str());
  abort();
}

}  // namespace morvalt_fuzz

#endif  // MORVALT_FUZZ_FUZZ_DIR_H_
