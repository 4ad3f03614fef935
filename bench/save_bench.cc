// Sets that change one place of a configuration, beside compressing and
// writing its whole text (L2): a value changed at 1, 10, 50 and 90 % of the
// keys, and a key appended at the end; and a configuration built by one set
// per key, beside one full save of the result and beside GKeyFile.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_data.h"
#include "gkeyfile_build.h"
#include "measure.h"
#include "morvalt.h"
#include "persist/body_text.h"
#include "persist/compression.h"
#include "persist/incremental_deflate.h"
#include "persist/save.h"
#include "platform/file_system.h"
#include "probes.h"
#include "reference_limits.h"
#include "store/registry.h"

namespace morvalt_bench {
namespace {

// The second argument of SetAt that appends a key instead of changing one.
constexpr int64_t kAppend = 100;

struct KeyPlace {
  const SectionData* section;
  const KeyData* key;
};

// The key at `percent` % of all keys, in file order.
KeyPlace KeyAt(const std::vector<SectionData>& sections, size_t keys,
               int64_t percent) {
  size_t left = keys * static_cast<size_t>(percent) / 100;
  for (const SectionData& section : sections) {
    if (left < section.keys.size()) return {&section, &section.keys[left]};
    left -= section.keys.size();
  }
  return {&sections.back(), &sections.back().keys.back()};
}

const morvalt::IncrementalDeflate* SaveMemory(unsigned long handle) {
  const morvalt::Config* cfg = morvalt::LookupCfg(handle);
  return static_cast<const morvalt::IncrementalDeflate*>(
      cfg->save_memory.get());
}

void SetAt(benchmark::State& state) {
  const size_t keys = static_cast<size_t>(state.range(0));
  const int64_t percent = state.range(1);
  const SavedCfg& saved = SavedCfgOf(keys);
  const std::string path = ScratchPath("save-" + std::to_string(keys));
  const std::string limit_path =
      ScratchPath("save-limit-" + std::to_string(keys));
  std::string file;
  if (!morvalt::ReadWholeFile(saved.path, &file).ok() ||
      !morvalt::ReplaceFileContents(path, file).ok()) {
    std::abort();
  }
  const double text = static_cast<double>(saved.text.size());

  // The heap while the file opens (the records), during the first set,
  // which compresses all and takes the checkpoints, and during one set
  // that starts from a checkpoint, with what the first one kept.
  HeapWatch watch;
  watch.Start();
  const unsigned long handle = cfgOpenFile(path.c_str(), "");
  watch.Stop();
  if (handle <= 1) {
    state.SkipWithError("open failed");
    return;
  }
  const int64_t records = watch.retained();
  const KeyPlace place = KeyAt(SectionsOf(keys), keys, percent);
  const char* const kValues[] = {"benchmark value A", "benchmark value B"};
  size_t round = 0;
  size_t appended = 0;
  auto set = [&] {
    const bool done =
        percent == kAppend
            ? cfgSetValue(handle, SectionsOf(keys).back().name.c_str(),
                          ("appended " + std::to_string(appended++)).c_str(),
                          "a value appended at the end", 0)
            : cfgSetValue(handle, place.section->name.c_str(),
                          place.key->name.c_str(), kValues[round++ % 2], 0);
    if (!done) std::abort();
  };
  watch.Start();
  set();
  watch.Stop();
  const int64_t first_peak = watch.peak();
  const int64_t kept = watch.retained();
  watch.Start();
  set();
  watch.Stop();
  const int64_t later_peak = kept + watch.peak();

  const morvalt::Config* cfg = morvalt::LookupCfg(handle);
  // The limit's own peak, for the sizes where zlib's fixed state outweighs
  // the text.
  const std::string first_text = morvalt::BuildBodyText(*cfg);
  watch.Start();
  CompressAndWrite(first_text, limit_path);
  watch.Stop();
  const int64_t limit_peak = watch.peak();

  double set_seconds = 0;
  double sync_seconds = 0;
  double limit_seconds = 0;
  double resumed = 0;
  for (auto _ : state) {
    const double synced_before = SyncSeconds();
    const double seconds = Seconds(set);
    sync_seconds += SyncSeconds() - synced_before;
    set_seconds += seconds;
    state.SetIterationTime(seconds);
    const morvalt::IncrementalDeflate* memory = SaveMemory(handle);
    if (memory != nullptr) {
      resumed += static_cast<double>(memory->resumed_at()) /
                 static_cast<double>(memory->text().size());
    }
    // The limit compresses and writes exactly the text the set just saved.
    const std::string body_text = morvalt::BuildBodyText(*cfg);
    limit_seconds += Seconds([&] { CompressAndWrite(body_text, limit_path); });
    // The key appended goes again, untimed, so that every append is made to
    // a text of the same length.
    if (percent == kAppend &&
        !cfgEraseKey(handle, SectionsOf(keys).back().name.c_str(),
                     ("appended " + std::to_string(appended - 1)).c_str())) {
      std::abort();
    }
  }
  const morvalt::IncrementalDeflate* memory = SaveMemory(handle);
  if (memory != nullptr) {
    state.counters["checkpoints"] =
        static_cast<double>(memory->checkpoint_count());
    state.counters["body/text"] = static_cast<double>(memory->body().size()) /
                                  static_cast<double>(memory->text().size());
  }
  cfgClose(handle);
  const double iterations = static_cast<double>(state.iterations());
  state.counters["L2_ms"] = limit_seconds * 1e3 / iterations;
  state.counters["set/L2"] = set_seconds / limit_seconds;
  state.counters["(set-sync)/L2"] =
      (set_seconds - sync_seconds) / limit_seconds;
  state.counters["resumed_at"] = resumed / iterations;
  state.counters["text_MB"] = Mb(text);
  if (HeapWatch::Available()) {
    state.counters["records_MB"] = Mb(static_cast<double>(records));
    state.counters["first_peak/text"] = static_cast<double>(first_peak) / text;
    state.counters["peak/text"] = static_cast<double>(later_peak) / text;
    state.counters["kept/text"] = static_cast<double>(kept) / text;
    state.counters["L2_peak/text"] = static_cast<double>(limit_peak) / text;
    // Beside the fixed bound: the states near the end and the stream.
    const double fixed =
        static_cast<double>(morvalt::Level9Deflate().state_bytes() *
                            (morvalt::CheckpointSpacing().near_end.size() + 1));
    state.counters["(peak-fixed)/text"] =
        (static_cast<double>(later_peak) - fixed) / text;
  }
}

void Places(benchmark::internal::Benchmark* benchmark) {
  for (int64_t keys : {100, 1000, 10000, 100000}) {
    for (int64_t percent :
         {int64_t{1}, int64_t{10}, int64_t{50}, int64_t{90}, kAppend}) {
      benchmark->Args({keys, percent});
    }
  }
  benchmark->ArgNames({"keys", "at%"})
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->MinTime(1.0);
}

// 100 MB of text: each iteration's L2 takes seconds, so a few iterations.
void LargePlaces(benchmark::internal::Benchmark* benchmark) {
  benchmark->Args({1000000, 50})
      ->Args({1000000, kAppend})
      ->ArgNames({"keys", "at%"})
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
}

// One set per key into a new file, in file order, as a host filling a
// configuration does; beside one save of the whole result with nothing
// kept from before, and beside GKeyFile making the same sets, each with a
// save, in the same iteration.
void BuildBySets(benchmark::State& state) {
  const size_t keys = static_cast<size_t>(state.range(0));
  const std::vector<SectionData>& sections = SectionsOf(keys);
  double build_seconds = 0;
  double full_seconds = 0;
  double sync_seconds = 0;
  double gkeyfile_seconds = 0;
  size_t text_size = 0;
  for (auto _ : state) {
    const std::string path = ScratchPath("build-" + std::to_string(keys));
    std::remove(path.c_str());
    const unsigned long handle = cfgOpenFile(path.c_str(), "");
    if (handle <= 1) std::abort();
    const double synced_before = SyncSeconds();
    const double seconds = Seconds([&] {
      for (const SectionData& section : sections) {
        for (const KeyData& key : section.keys) {
          if (!cfgSetValue(handle, section.name.c_str(), key.name.c_str(),
                           key.value.c_str(), 0)) {
            std::abort();
          }
        }
      }
    });
    sync_seconds += SyncSeconds() - synced_before;
    build_seconds += seconds;
    state.SetIterationTime(seconds);
    const morvalt::Config& cfg = *morvalt::LookupCfg(handle);
    text_size = morvalt::BuildBodyText(cfg).size();
    morvalt::ForgetSaveMemory(cfg);
    full_seconds += Seconds([&] {
      if (!morvalt::SaveCfg(cfg).ok()) std::abort();
    });
    cfgClose(handle);
    gkeyfile_seconds += GKeyFileBuildSeconds(
        sections, ScratchPath("gkeyfile-" + std::to_string(keys)));
  }
  const double iterations = static_cast<double>(state.iterations());
  if (HaveGKeyFile()) {
    state.counters["gkeyfile_s"] = gkeyfile_seconds / iterations;
    state.counters["sets/gkeyfile"] = build_seconds / gkeyfile_seconds;
  } else {
    state.SetLabel("no GKeyFile: built without libglib2.0-dev");
  }
  state.counters["build_s"] = build_seconds / iterations;
  state.counters["full_save_ms"] = full_seconds * 1e3 / iterations;
  state.counters["sets/full_save"] = build_seconds / full_seconds;
  state.counters["ms/set"] =
      build_seconds * 1e3 / iterations / static_cast<double>(keys);
  state.counters["sync_share"] = sync_seconds / build_seconds;
  state.counters["text_MB"] = Mb(static_cast<double>(text_size));
}

BENCHMARK(SetAt)->Apply(Places);
BENCHMARK(SetAt)->Apply(LargePlaces);
BENCHMARK(BuildBySets)
    ->ArgName("keys")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace morvalt_bench
