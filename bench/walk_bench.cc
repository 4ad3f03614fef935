// Walking and reading a configuration of 10 000 sections of 10 keys through
// the exports, thread lock included, beside what the same walk costs over the
// records themselves, the lock alone and a plain hash map: the figure to watch
// is the time per key. And the first walk after an open beside the next one,
// with the memory the first one leaves behind.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/one_call_at_a_time.h"
#include "bench_data.h"
#include "measure.h"
#include "morvalt.h"
#include "persist/file_image.h"
#include "platform/file_system.h"
#include "probes.h"
#include "reference_limits.h"
#include "store/records.h"
#include "store/registry.h"

namespace morvalt_bench {
namespace {

constexpr size_t kSections = 10000;
constexpr size_t kKeysPerSection = 10;
constexpr size_t kKeys = kSections * kKeysPerSection;

double NsPerKey(double seconds, benchmark::IterationCount iterations) {
  return seconds * 1e9 / static_cast<double>(iterations) /
         static_cast<double>(kKeys);
}

// The suite's values and memos of 100 000 keys, regrouped ten to a section;
// key names keep their word and take their place in the section.
const std::vector<SectionData>& GridSections() {
  static const std::vector<SectionData>* grid = [] {
    std::vector<KeyData> keys;
    for (const SectionData& section : SectionsOf(kKeys)) {
      for (const KeyData& key : section.keys) keys.push_back(key);
    }
    auto* made = new std::vector<SectionData>(kSections);
    for (size_t s = 0; s < kSections; ++s) {
      SectionData& section = (*made)[s];
      const std::string& word = keys[s * kKeysPerSection].name;
      section.name = word.substr(0, word.find_first_of("0123456789")) +
                     ".Group" + std::to_string(s);
      for (size_t k = 0; k < kKeysPerSection; ++k) {
        KeyData key = keys[s * kKeysPerSection + k];
        key.name = key.name.substr(0, key.name.find_first_of("0123456789")) +
                   std::to_string(k);
        section.keys.push_back(std::move(key));
      }
    }
    return made;
  }();
  return *grid;
}

// The grid saved once by the library, as the suite's configurations are.
const std::string& GridPath() {
  static const std::string* path = [] {
    std::unique_ptr<morvalt::Config> cfg = morvalt::NewCfg(
        ScratchPath("grid"), "", morvalt::FormatVersion::kVersion20);
    for (const SectionData& section : GridSections()) {
      morvalt::Section* record =
          morvalt::AddSection(*cfg, section.name, section.memo);
      for (const KeyData& key : section.keys) {
        morvalt::AddKey(*cfg, *record, key.name, key.value, key.attribute,
                        key.memo);
      }
    }
    std::string image;
    morvalt::Status status = morvalt::EncodeCfgFile(*cfg, &image);
    if (status.ok()) status = morvalt::ReplaceFileContents(cfg->path, image);
    if (!status.ok()) {
      std::fprintf(stderr, "cannot write %s\n", cfg->path.c_str());
      std::exit(1);
    }
    return new std::string(cfg->path);
  }();
  return *path;
}

// The same walk over the records, with no export, lock or check: the floor.
size_t WalkRecords(const morvalt::Config& cfg) {
  size_t seen = 0;
  for (const morvalt::Section& section : cfg.sections) {
    benchmark::DoNotOptimize(section.name.c_str());
    for (const morvalt::Key& key : section.keys) {
      benchmark::DoNotOptimize(key.name.c_str());
      benchmark::DoNotOptimize(key.value.c_str());
      benchmark::DoNotOptimize(key.attribute);
      ++seen;
    }
  }
  return seen;
}

// The library's lock taken and released once per key: what no export
// escapes.
void LockPerKey() {
  for (size_t i = 0; i < kKeys; ++i) {
    const morvalt::ExportLock one_call_at_a_time;
    benchmark::ClobberMemory();
  }
}

// Reads every value through cfgGetValue with the host's own name texts, in
// file order; returns the number found.
size_t ReadAll(unsigned long handle) {
  size_t found = 0;
  for (const SectionData& section : GridSections()) {
    for (const KeyData& key : section.keys) {
      const char* value =
          cfgGetValue(handle, section.name.c_str(), key.name.c_str(),
                      static_cast<const char*>(nullptr));
      benchmark::DoNotOptimize(value);
      found += value != nullptr;
    }
  }
  return found;
}

size_t ReadAllFromMap(const FoldedMap& map) {
  size_t found = 0;
  for (const SectionData& section : GridSections()) {
    for (const KeyData& key : section.keys) {
      const char* value = map.Find(section.name.c_str(), key.name.c_str());
      benchmark::DoNotOptimize(value);
      found += value != nullptr;
    }
  }
  return found;
}

void WalkGrid(benchmark::State& state) {
  unsigned long handle = cfgOpenFile(GridPath().c_str(), "");
  const morvalt::Config* cfg = morvalt::LookupCfg(handle);
  const FoldedMap map(GridSections());
  if (cfg == nullptr || WalkThroughExports(handle) != kKeys ||
      WalkRecords(*cfg) != kKeys) {
    state.SkipWithError("open failed or the walk missed keys");
    return;
  }
  double walk_seconds = 0;
  double records_seconds = 0;
  double lock_seconds = 0;
  double map_seconds = 0;
  // Each walk of the records follows the map's, which leaves them out of
  // the caches, as a host's own work between two walks would.
  for (auto _ : state) {
    map_seconds += Seconds([&] { map.Walk(); });
    double seconds = Seconds([&] { WalkThroughExports(handle); });
    walk_seconds += seconds;
    state.SetIterationTime(seconds);
    map.Walk();
    records_seconds += Seconds([&] { WalkRecords(*cfg); });
    lock_seconds += Seconds([&] { LockPerKey(); });
  }
  cfgClose(handle);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
  state.counters["ns/key"] = NsPerKey(walk_seconds, state.iterations());
  state.counters["records_ns/key"] =
      NsPerKey(records_seconds, state.iterations());
  state.counters["lock_ns/key"] = NsPerKey(lock_seconds, state.iterations());
  state.counters["walk/map"] = walk_seconds / map_seconds;
}

void ReadGrid(benchmark::State& state) {
  unsigned long handle = cfgOpenFile(GridPath().c_str(), "");
  const FoldedMap map(GridSections());
  if (handle <= 1 || ReadAll(handle) != kKeys || ReadAllFromMap(map) != kKeys) {
    state.SkipWithError("open failed or a value was not found");
    return;
  }
  double read_seconds = 0;
  double map_seconds = 0;
  for (auto _ : state) {
    map_seconds += Seconds([&] { ReadAllFromMap(map); });
    double seconds = Seconds([&] { ReadAll(handle); });
    read_seconds += seconds;
    state.SetIterationTime(seconds);
  }
  cfgClose(handle);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kKeys));
  state.counters["ns/key"] = NsPerKey(read_seconds, state.iterations());
  state.counters["map_ns/key"] = NsPerKey(map_seconds, state.iterations());
  state.counters["read/map"] = read_seconds / map_seconds;
}

// The first walk of a configuration just opened, timed, and the walk after
// it, in the same iteration; the heap is watched over the first walk, so
// walk_B/key is what the walk keeps of its own. Argument 0 is the grid of
// 10 000 sections of 10 keys, any other the suite's configuration of that
// many keys. With read:1 a value is read by name between the open and the
// walk, as a host that reads its settings before it lists them does: the
// section names are indexed then, by the read, rather than by the walk's
// first lookup of a section by the name it returned.
void FirstWalk(benchmark::State& state) {
  const size_t keys = static_cast<size_t>(state.range(0));
  const bool read_first = state.range(1) != 0;
  const std::string& path = keys == 0 ? GridPath() : SavedCfgOf(keys).path;
  const size_t expected = keys == 0 ? kKeys : keys;
  double first_seconds = 0;
  double later_seconds = 0;
  int64_t walk_bytes = 0;
  for (auto _ : state) {
    unsigned long handle = cfgOpenFile(path.c_str(), "");
    if (read_first) {
      benchmark::DoNotOptimize(cfgGetValue(handle, "missing", "missing", ""));
    }
    HeapWatch watch;
    size_t seen = 0;
    watch.Start();
    const double first = Seconds([&] { seen = WalkThroughExports(handle); });
    watch.Stop();
    const double later = Seconds([&] { WalkThroughExports(handle); });
    cfgClose(handle);
    if (handle <= 1 || seen != expected) {
      state.SkipWithError("open failed or the walk missed keys");
      return;
    }
    first_seconds += first;
    later_seconds += later;
    walk_bytes = watch.retained();
    state.SetIterationTime(first);
  }
  const double walked =
      static_cast<double>(state.iterations()) * static_cast<double>(expected);
  state.SetItemsProcessed(static_cast<int64_t>(walked));
  state.counters["first_ns/key"] = first_seconds * 1e9 / walked;
  state.counters["later_ns/key"] = later_seconds * 1e9 / walked;
  state.counters["first/later"] = first_seconds / later_seconds;
  if (HeapWatch::Available()) {
    state.counters["walk_B/key"] =
        static_cast<double>(walk_bytes) / static_cast<double>(expected);
  }
}

BENCHMARK(WalkGrid)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirstWalk)
    ->ArgNames({"keys", "read"})
    ->ArgsProduct({{0, 100000, 1000000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadGrid)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalt_bench
