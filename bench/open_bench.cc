// An open at every size from 10 keys to a text of about 100 MB, beside L1
// (read + zlib's inflate) and L1f (read + libdeflate's whole-buffer
// inflate), taking turns in the same iteration.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_data.h"
#include "measure.h"
#include "morvalt.h"
#include "reference_limits.h"

namespace morvalt_bench {
namespace {

void OpenAtEverySize(benchmark::State& state) {
  const size_t keys = static_cast<size_t>(state.range(0));
  const SavedCfg& saved = SavedCfgOf(keys);
  const bool whole = HasWholeBufferInflate();
  if (!whole) {
    state.SetLabel("L1f skipped: built without libdeflate");
  }
  double open_seconds = 0;
  double l1_seconds = 0;
  double l1f_seconds = 0;
  int turn = 0;
  for (auto _ : state) {
    // Each goes first in turn, so that none always meets the heap and the
    // cache as another left them.
    double open = 0;
    for (int step = 0; step < 3; ++step) {
      switch ((turn + step) % 3) {
        case 0: {
          unsigned long handle = 0;
          open = Seconds([&] { handle = cfgOpenFile(saved.path.c_str(), ""); });
          if (handle <= 1) state.SkipWithError("open failed");
          cfgClose(handle);  // not part of an open
          break;
        }
        case 1:
          l1_seconds +=
              Seconds([&] { ReadAndInflate(saved.path, saved.text.size()); });
          break;
        default:
          if (whole) {
            l1f_seconds += Seconds(
                [&] { ReadAndInflateWhole(saved.path, saved.text.size()); });
          }
      }
    }
    turn = (turn + 1) % 3;
    open_seconds += open;
    state.SetIterationTime(open);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(saved.text.size()));
  state.counters["text_MB"] =
      static_cast<double>(saved.text.size()) / (1024.0 * 1024.0);
  state.counters["L1_ms"] = l1_seconds * 1e3 / iterations;
  state.counters["open/L1"] = open_seconds / l1_seconds;
  if (whole) {
    state.counters["L1f_ms"] = l1f_seconds * 1e3 / iterations;
    state.counters["open/L1f"] = open_seconds / l1f_seconds;
    state.counters["L1f/L1"] = l1f_seconds / l1_seconds;
  }
}

BENCHMARK(OpenAtEverySize)
    ->ArgName("keys")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

}  // namespace
}  // namespace morvalt_bench
