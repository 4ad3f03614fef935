// Each operation of the library beside its limit, on the same configuration,
// in the same iteration: open against reading and inflating the file, a set
// against compressing and writing the text, reading every value and walking
// everything against a plain hash map. The ratios are the figures to watch;
// absolute times move with the machine.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "measure.h"
#include "morvalt.h"
#include "persist/body_text.h"
#include "platform/file_system.h"
#include "probes.h"
#include "reference_limits.h"
#include "store/registry.h"

namespace morvalt_bench {
namespace {

double Ms(double seconds, benchmark::IterationCount iterations) {
  return seconds * 1e3 / static_cast<double>(iterations);
}

std::string ReadFile(const std::string& path) {
  std::string contents;
  if (!morvalt::ReadWholeFile(path, &contents).ok()) std::abort();
  return contents;
}

// The names to look up, in the order of the file.
struct Query {
  const char* section;
  const char* key;
  const char* value;
};

std::vector<Query> QueriesOf(const std::vector<SectionData>& sections) {
  std::vector<Query> queries;
  for (const SectionData& section : sections) {
    for (const KeyData& key : section.keys) {
      queries.push_back(
          {section.name.c_str(), key.name.c_str(), key.value.c_str()});
    }
  }
  return queries;
}

void Open(benchmark::State& state) {
  const size_t keys = static_cast<size_t>(state.range(0));
  const SavedCfg& saved = SavedCfgOf(keys);

  // One open with the heap watched, before the timed ones.
  HeapWatch watch;
  watch.Start();
  unsigned long handle = cfgOpenFile(saved.path.c_str(), "");
  watch.Stop();
  if (handle <= 1) {
    state.SkipWithError("open failed");
    return;
  }
  cfgClose(handle);

  double open_seconds = 0;
  double limit_seconds = 0;
  bool limit_first = true;
  for (auto _ : state) {
    // Taking turns to go first, so that neither always meets the heap as
    // the other left it.
    if (limit_first) {
      limit_seconds +=
          Seconds([&] { ReadAndInflate(saved.path, saved.text.size()); });
    }
    double seconds =
        Seconds([&] { handle = cfgOpenFile(saved.path.c_str(), ""); });
    cfgClose(handle);  // not part of an open
    if (!limit_first) {
      limit_seconds +=
          Seconds([&] { ReadAndInflate(saved.path, saved.text.size()); });
    }
    limit_first = !limit_first;
    open_seconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double text = static_cast<double>(saved.text.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(saved.text.size()));
  state.counters["L1_ms"] = Ms(limit_seconds, state.iterations());
  state.counters["open/L1"] = open_seconds / limit_seconds;
  state.counters["text_MB"] = Mb(text);
  state.counters["file_MB"] = Mb(static_cast<double>(saved.file_size));
  if (HeapWatch::Available()) {
    state.counters["peak_MB"] = Mb(static_cast<double>(watch.peak()));
    state.counters["records_MB"] = Mb(static_cast<double>(watch.retained()));
    state.counters["(peak-records)/text"] =
        static_cast<double>(watch.peak() - watch.retained()) / text;
  }
}

void Set(benchmark::State& state) {
  const size_t keys = static_cast<size_t>(state.range(0));
  const SavedCfg& saved = SavedCfgOf(keys);
  // A copy of its own, so the set leaves the shared file as it was.
  const std::string path = ScratchPath("set-" + std::to_string(keys));
  const std::string limit_path = ScratchPath("limit-" + std::to_string(keys));
  if (!morvalt::ReplaceFileContents(path, ReadFile(saved.path)).ok())
    std::abort();
  unsigned long handle = cfgOpenFile(path.c_str(), "");
  if (handle <= 1) {
    state.SkipWithError("open failed");
    return;
  }
  const morvalt::Config* cfg = morvalt::LookupCfg(handle);

  // A key in the middle; two values of one length keep the text's size.
  const std::vector<SectionData>& sections = SectionsOf(keys);
  const SectionData& section = sections[sections.size() / 2];
  const KeyData& key = section.keys[section.keys.size() / 2];
  const char* const kValues[] = {"benchmark value A", "benchmark value B"};

  double set_seconds = 0;
  double sync_seconds = 0;
  double limit_seconds = 0;
  size_t round = 0;
  for (auto _ : state) {
    const double synced_before = SyncSeconds();
    double seconds = Seconds([&] {
      if (!cfgSetValue(handle, section.name.c_str(), key.name.c_str(),
                       kValues[round++ % 2], 0)) {
        std::abort();
      }
    });
    sync_seconds += SyncSeconds() - synced_before;
    set_seconds += seconds;
    state.SetIterationTime(seconds);
    // The limit compresses and writes exactly the text the set just saved.
    const std::string text = morvalt::BuildBodyText(*cfg);
    limit_seconds += Seconds([&] { CompressAndWrite(text, limit_path); });
  }
  cfgClose(handle);
  state.counters["L2_ms"] = Ms(limit_seconds, state.iterations());
  state.counters["sync_ms"] = Ms(sync_seconds, state.iterations());
  state.counters["set/L2"] = set_seconds / limit_seconds;
  state.counters["sync_share"] = sync_seconds / set_seconds;
  state.counters["(set-sync)/L2"] =
      (set_seconds - sync_seconds) / limit_seconds;
  state.counters["text_MB"] = Mb(static_cast<double>(saved.text.size()));
}

// Reads every value through cfgGetValue; returns false on a wrong answer.
bool ReadAll(unsigned long handle, const std::vector<Query>& queries) {
  bool right = true;
  for (const Query& query : queries) {
    const char* value = cfgGetValue(handle, query.section, query.key,
                                    static_cast<const char*>(nullptr));
    benchmark::DoNotOptimize(value);
    right &= value != nullptr;
  }
  return right;
}

bool ReadAllFromMap(const FoldedMap& map, const std::vector<Query>& queries) {
  bool right = true;
  for (const Query& query : queries) {
    const char* value = map.Find(query.section, query.key);
    benchmark::DoNotOptimize(value);
    right &= value != nullptr;
  }
  return right;
}

// Every value found, and the right one: checked once, outside the timing.
bool ReadsRight(unsigned long handle, const std::vector<Query>& queries,
                const FoldedMap& map) {
  for (const Query& query : queries) {
    const char* value = cfgGetValue(handle, query.section, query.key,
                                    static_cast<const char*>(nullptr));
    const char* expected = map.Find(query.section, query.key);
    if (value == nullptr || expected == nullptr ||
        std::strcmp(value, query.value) != 0 ||
        std::strcmp(expected, query.value) != 0) {
      return false;
    }
  }
  return true;
}

void ReadAllValues(benchmark::State& state) {
  const size_t keys = static_cast<size_t>(state.range(0));
  const SavedCfg& saved = SavedCfgOf(keys);
  const std::vector<Query> queries = QueriesOf(SectionsOf(keys));
  const FoldedMap map(SectionsOf(keys));
  unsigned long handle = cfgOpenFile(saved.path.c_str(), "");
  if (handle <= 1 || !ReadsRight(handle, queries, map)) {
    state.SkipWithError("open failed or a value read wrong");
    return;
  }
  double read_seconds = 0;
  double map_seconds = 0;
  for (auto _ : state) {
    map_seconds += Seconds([&] { ReadAllFromMap(map, queries); });
    double seconds = Seconds([&] { ReadAll(handle, queries); });
    read_seconds += seconds;
    state.SetIterationTime(seconds);
  }
  cfgClose(handle);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys));
  state.counters["map_ms"] = Ms(map_seconds, state.iterations());
  state.counters["read/map"] = read_seconds / map_seconds;
  state.counters["ns/key"] =
      read_seconds * 1e9 / static_cast<double>(state.iterations() * keys);
}

void WalkEverything(benchmark::State& state) {
  const size_t keys = static_cast<size_t>(state.range(0));
  const SavedCfg& saved = SavedCfgOf(keys);
  const std::vector<Query> queries = QueriesOf(SectionsOf(keys));
  const FoldedMap map(SectionsOf(keys));
  unsigned long handle = cfgOpenFile(saved.path.c_str(), "");
  if (handle <= 1 || WalkThroughExports(handle) != keys || map.Walk() != keys) {
    state.SkipWithError("open failed or the walk missed keys");
    return;
  }
  double walk_seconds = 0;
  double map_seconds = 0;
  double read_seconds = 0;
  for (auto _ : state) {
    map_seconds += Seconds([&] { map.Walk(); });
    read_seconds += Seconds([&] { ReadAll(handle, queries); });
    double seconds = Seconds([&] { WalkThroughExports(handle); });
    walk_seconds += seconds;
    state.SetIterationTime(seconds);
  }
  cfgClose(handle);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys));
  state.counters["map_walk_ms"] = Ms(map_seconds, state.iterations());
  state.counters["read_ms"] = Ms(read_seconds, state.iterations());
  state.counters["walk/map"] = walk_seconds / map_seconds;
  state.counters["walk/read"] = walk_seconds / read_seconds;
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
  for (int64_t keys : {10, 1000, 100000, 1000000}) benchmark->Arg(keys);
  benchmark->ArgName("keys")->UseManualTime()->Unit(benchmark::kMicrosecond);
}

// Files of 1 to 100 KB of text, where an open's fixed costs weigh.
void SmallSizes(benchmark::internal::Benchmark* benchmark) {
  for (int64_t keys : {30, 100, 300}) benchmark->Arg(keys);
  benchmark->ArgName("keys")->UseManualTime()->Unit(benchmark::kMicrosecond);
}

// A set of a large configuration takes a second or more: longer runs give
// it, and the open, a few rounds to average.
BENCHMARK(Open)->Apply(Sizes)->MinTime(2.0);
BENCHMARK(Open)->Apply(SmallSizes)->MinTime(1.0);
BENCHMARK(Set)->Apply(Sizes)->MinTime(2.0);
BENCHMARK(ReadAllValues)->Apply(Sizes);
BENCHMARK(WalkEverything)->Apply(Sizes);

}  // namespace
}  // namespace morvalt_bench
