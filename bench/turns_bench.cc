// Waiting in turn, on a configuration of about 1 MB of text whose every save
// compresses nearly all of it: how long a getter waits beside a thread that
// saves in a loop, against one save's time; and how evenly 16 processes
// saving in a loop share the file (the fewest saves of one, and the sets
// that failed their wait). MORVALT_BENCH_TURNS_SECONDS sets how long the
// processes run (10 s unless given; 60 for the full figure).

#include <benchmark/benchmark.h>
#include <morvalt.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.h"
#include "measure.h"
#include "persist/locked_edit.h"
#include "platform/file_system.h"

namespace morvalt_bench {
namespace {

using Clock = std::chrono::steady_clock;

// About 1 MB of body text.
constexpr size_t kKeys = 10000;

// A copy of the saved configuration, so that the runs do not change it.
std::string CopyOfSaved(const std::string& stem) {
  const std::string path = ScratchPath(stem);
  std::string file;
  if (!morvalt::ReadWholeFile(SavedCfgOf(kKeys).path, &file).ok() ||
      !morvalt::ReplaceFileContents(path, file).ok()) {
    std::abort();
  }
  return path;
}

// The first key: changing it makes a save compress the whole text again.
const KeyData& FirstKey() { return SectionsOf(kKeys).front().keys.front(); }
const char* FirstSection() { return SectionsOf(kKeys).front().name.c_str(); }

bool SetFirstKey(unsigned long handle, int round) {
  return cfgSetValue(handle, FirstSection(), FirstKey().name.c_str(),
                     round % 2 == 0 ? "value A" : "value B", 0);
}

// The time is the getter's; the counters compare its longest wait with the
// saver's sets.
void GetterBesideSaver(benchmark::State& state) {
  const std::string path = CopyOfSaved("getter-beside-saver");
  const unsigned long handle = cfgOpenFile(path.c_str(), "");
  if (handle <= 1) {
    state.SkipWithError("open failed");
    return;
  }
  std::atomic<bool> stop{false};
  std::atomic<long> sets{0};
  double set_seconds = 0;
  std::thread saver([&] {
    for (int round = 0; !stop; ++round) {
      set_seconds += Seconds([&] { (void)SetFirstKey(handle, round); });
      ++sets;
    }
  });
  while (sets == 0) std::this_thread::yield();
  double longest = 0;
  for (auto _ : state) {
    const double waited = Seconds([&] {
      benchmark::DoNotOptimize(
          cfgGetValue(handle, FirstSection(), FirstKey().name.c_str(), ""));
    });
    longest = std::max(longest, waited);
    state.SetIterationTime(waited);
  }
  stop = true;
  saver.join();
  cfgClose(handle);
  const double set_mean = set_seconds / static_cast<double>(sets);
  state.counters["text_MB"] = Mb(SavedCfgOf(kKeys).text.size());
  state.counters["set_ms"] = set_mean * 1e3;
  state.counters["longest_get_ms"] = longest * 1e3;
  state.counters["longest_get/set"] = longest / set_mean;
}

int TurnsSeconds() {
  const char* given = std::getenv("MORVALT_BENCH_TURNS_SECONDS");
  const int seconds = given != nullptr ? std::atoi(given) : 0;
  return seconds > 0 ? seconds : 10;
}

// One process's loop: sets until the end, and writes its count of saves and
// of failed sets to `report`.
[[noreturn]] void SaveInALoop(const std::string& path, int seconds,
                              int report) {
  cfgCloseAll();            // what the parent had open is not this process's
  long counts[2] = {0, 0};  // saves, failed sets
  const unsigned long handle = cfgOpenFile(path.c_str(), "");
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  for (int round = 0; handle > 1 && Clock::now() < end; ++round) {
    ++counts[SetFirstKey(handle, round) ? 0 : 1];
  }
  const ssize_t written = write(report, counts, sizeof counts);
  _exit(handle > 1 && written == sizeof counts ? 0 : 1);
}

void SixteenSavers(benchmark::State& state) {
  const int processes = static_cast<int>(state.range(0));
  const int seconds = TurnsSeconds();
  const std::string path = CopyOfSaved("sixteen-savers");
  std::vector<long> saves;
  long failed = 0;
  for (auto _ : state) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) std::abort();
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
      const pid_t child = fork();
      if (child == 0) SaveInALoop(path, seconds, pipe_fds[1]);
      children.push_back(child);
    }
    close(pipe_fds[1]);
    for (int i = 0; i < processes; ++i) {
      long counts[2];
      if (read(pipe_fds[0], counts, sizeof counts) != sizeof counts) break;
      saves.push_back(counts[0]);
      failed += counts[1];
    }
    close(pipe_fds[0]);
    for (const pid_t child : children) waitpid(child, nullptr, 0);
  }
  if (saves.size() < static_cast<size_t>(processes)) {
    state.SkipWithError("a process did not report");
    return;
  }
  std::sort(saves.begin(), saves.end());
  state.counters["seconds"] = seconds;
  state.counters["fewest_saves"] = static_cast<double>(saves.front());
  state.counters["most_saves"] = static_cast<double>(saves.back());
  state.counters["failed_sets"] = static_cast<double>(failed);
}

BENCHMARK(GetterBesideSaver)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(SixteenSavers)
    ->ArgName("processes")
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace morvalt_bench
