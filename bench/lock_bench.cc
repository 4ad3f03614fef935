// What the locks cost: the library mutex every export takes, measured
// through the cheapest export, and the file lock every change takes.

#include <benchmark/benchmark.h>
#include <morvalt.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "api/one_call_at_a_time.h"
#include "platform/file_lock.h"

namespace morvalt_bench {
namespace {

// An export that takes the library mutex and finds nothing: the mutex and
// a handle check.
void ExportCall(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(cfgGetMemo(0));
  }
}

// The mutex alone, uncontended.
void LibraryMutex(benchmark::State& state) {
  for (auto _ : state) {
    const morvalt::ExportLock one_call_at_a_time;
    benchmark::ClobberMemory();
  }
}

// Taking and releasing the lock of an existing file, with the identity
// check that a change makes; the cost the lock adds to each save.
void FileLockPerSave(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "morvalt-bench-lock";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "c.cfg").string();
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fputs("content", file);
    std::fclose(file);
  }
  for (auto _ : state) {
    morvalt::FileLock lock;
    if (!morvalt::LockFileAt(path, std::chrono::milliseconds(1000), &lock)
             .ok()) {
      state.SkipWithError("cannot lock");
      break;
    }
    benchmark::DoNotOptimize(lock.identity());
  }
  std::filesystem::remove_all(dir);
}

BENCHMARK(ExportCall);
BENCHMARK(LibraryMutex);
BENCHMARK(FileLockPerSave);

}  // namespace
}  // namespace morvalt_bench
