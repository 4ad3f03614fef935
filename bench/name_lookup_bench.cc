// Where a name lookup stops scanning: the same names found by a scan from
// the head and by the name index, in the same iteration, for lists of
// growing length. The index takes over (kIndexedListSize in
// store/name_index.h) where scan/index passes 1.

#include <benchmark/benchmark.h>

#include <list>
#include <string>
#include <vector>

#include "bench_data.h"
#include "measure.h"
#include "store/name_index.h"

namespace morvalt_bench {
namespace {

struct Named {
  std::string name;
  uint64_t order = 0;
};

// Key names as the benchmark configurations have them, numbered on so that
// a long list has no namesakes.
std::list<Named> ListOf(size_t length) {
  std::list<Named> list;
  size_t number = 0;
  for (const SectionData& section : SectionsOf(1000)) {
    for (const KeyData& key : section.keys) {
      if (list.size() == length) return list;
      list.push_back({key.name + std::to_string(number++), list.size() + 1});
    }
  }
  return list;
}

// Finds every name of a list of state.range(0) names in list order, each
// round by scanning and through the index; the time shown is the index's.
void NameLookup(benchmark::State& state) {
  std::list<Named> list = ListOf(static_cast<size_t>(state.range(0)));
  morvalt::NameIndex<Named> indexed;
  indexed.Build(list);
  std::vector<std::string> queries;
  for (const Named& named : list) queries.push_back(named.name);
  constexpr int kRounds = 64;  // enough work to time each side alone

  double scan_seconds = 0;
  double index_seconds = 0;
  for (auto _ : state) {
    scan_seconds += Seconds([&] {
      for (int round = 0; round < kRounds; ++round) {
        for (const std::string& query : queries) {
          benchmark::DoNotOptimize(morvalt::ScanForName(list, query));
        }
      }
    });
    double seconds = Seconds([&] {
      for (int round = 0; round < kRounds; ++round) {
        for (const std::string& query : queries) {
          benchmark::DoNotOptimize(indexed.Find(list, query));
        }
      }
    });
    index_seconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double lookups = static_cast<double>(state.iterations()) * kRounds *
                         static_cast<double>(queries.size());
  state.counters["scan_ns"] = scan_seconds * 1e9 / lookups;
  state.counters["index_ns"] = index_seconds * 1e9 / lookups;
  state.counters["scan/index"] = scan_seconds / index_seconds;
}

BENCHMARK(NameLookup)
    ->DenseRange(1, 24, 1)
    ->Arg(32)
    ->Arg(48)
    ->Arg(64)
    ->ArgName("names")
    ->UseManualTime();

}  // namespace
}  // namespace morvalt_bench
