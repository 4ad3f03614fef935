// 2 000 new keys written in one edit (one save) beside the same keys written
// by 2 000 sets (a save each), and one set of the final text: the edit's
// target is at most twice that one set.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_data.h"
#include "morvalt.h"
#include "morvalt_ext.h"

namespace morvalt_bench {
namespace {

constexpr int kNewKeys = 2000;

// The name and value of the nth new key, ten keys to a section.
std::string SectionName(int nth) {
  return "Section" + std::to_string(nth / 10);
}
std::string KeyName(int nth) { return "key" + std::to_string(nth % 10); }
std::string Value(int nth) {
  return "value of key " + std::to_string(nth) + " written by the host";
}

void SetAll(unsigned long handle) {
  for (int i = 0; i < kNewKeys; ++i) {
    if (!cfgSetValue(handle, SectionName(i).c_str(), KeyName(i).c_str(),
                     Value(i).c_str(), 0)) {
      std::fprintf(stderr, "a set failed\n");
      std::abort();
    }
  }
}

// A fresh, empty configuration per iteration, made outside the timing.
template <class Write>
void TimeFromEmpty(benchmark::State& state, Write write) {
  const std::string path = ScratchPath("edit");
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(path.c_str());
    const unsigned long handle = cfgOpenFile(path.c_str(), "");
    state.ResumeTiming();
    write(handle);
    state.PauseTiming();
    cfgClose(handle);
    state.ResumeTiming();
  }
  std::remove(path.c_str());
  state.counters["keys"] = kNewKeys;
}

void BM_EditOf2000NewKeys(benchmark::State& state) {
  TimeFromEmpty(state, [](unsigned long handle) {
    if (morvalt_edit_begin(handle) != 1) std::abort();
    SetAll(handle);
    if (morvalt_edit_commit(handle) != 1) std::abort();
  });
}
BENCHMARK(BM_EditOf2000NewKeys)->Unit(benchmark::kMillisecond);

void BM_2000SetsOfNewKeys(benchmark::State& state) {
  TimeFromEmpty(state, SetAll);
}
BENCHMARK(BM_2000SetsOfNewKeys)->Unit(benchmark::kMillisecond);

// One change of a value in the middle of the text the edit leaves.
void BM_OneSetOfTheFinalText(benchmark::State& state) {
  const std::string path = ScratchPath("edit_final");
  std::remove(path.c_str());
  const unsigned long handle = cfgOpenFile(path.c_str(), "");
  if (morvalt_edit_begin(handle) != 1) std::abort();
  SetAll(handle);
  if (morvalt_edit_commit(handle) != 1) std::abort();
  const int middle = kNewKeys / 2;
  long round = 0;
  for (auto _ : state) {
    const std::string value = Value(middle) + std::to_string(++round % 2);
    if (!cfgSetValue(handle, SectionName(middle).c_str(),
                     KeyName(middle).c_str(), value.c_str(), 0)) {
      std::abort();
    }
  }
  cfgClose(handle);
  std::remove(path.c_str());
}
BENCHMARK(BM_OneSetOfTheFinalText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalt_bench
