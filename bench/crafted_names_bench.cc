// Names crafted to collide: 8-byte names that all share one slot under the
// name index's former, unkeyed hash (reimplemented here, then inverted),
// indexed and looked up beside random names of the same bytes. The keyed
// hash must keep the crafted names within 2 x the random ones.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "measure.h"
#include "platform/nocase.h"
#include "store/name_index.h"

namespace morvalt_bench {
namespace {

// The former FoldedNameHash of a name of exactly eight bytes that folding
// leaves as they are: one multiply-rotate step, then a bijective mix.
constexpr uint64_t kStepFactor = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kStart = 0x9E3779B97F4A7C15ull * 9;  // length + 1

uint64_t OldMix(uint64_t value) {
  value ^= value >> 31;
  value *= 0x7FB5D329728EA185ull;
  value ^= value >> 27;
  value *= 0x81DADEF4BC2DD44Dull;
  return value ^ (value >> 33);
}

uint64_t OldHash(uint64_t word) {
  const uint64_t hash = (kStart ^ word) * kStepFactor;
  return OldMix((hash << 31) | (hash >> 33));
}

// Every step of the old hash can be undone: this is the attacker's side.
uint64_t UndoXorShift(uint64_t value, int shift) {
  uint64_t result = value;
  for (int i = 0; i < 64 / shift + 1; ++i) result = value ^ (result >> shift);
  return result;
}

uint64_t Inverse(uint64_t odd) {  // modulo 2^64, by Newton's iteration
  uint64_t inverse = odd;
  for (int i = 0; i < 6; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

uint64_t OldHashPreimage(uint64_t hash) {
  uint64_t value = UndoXorShift(hash, 33);
  value *= Inverse(0x81DADEF4BC2DD44Dull);
  value = UndoXorShift(value, 27);
  value *= Inverse(0x7FB5D329728EA185ull);
  value = UndoXorShift(value, 31);
  value = (value >> 31) | (value << 33);
  return (value * Inverse(kStepFactor)) ^ kStart;
}

// A word is a name here when no byte is zero and folding keeps every byte.
bool IsPlainName(uint64_t word) {
  for (int shift = 0; shift < 64; shift += 8) {
    const unsigned char byte = static_cast<unsigned char>(word >> shift);
    if (byte == 0 || morvalt::FoldCase(byte) != byte) return false;
  }
  return true;
}

std::string NameOf(uint64_t word) {
  std::string name(8, '\0');
  std::memcpy(&name[0], &word, 8);
  return name;
}

// `count` distinct names whose old hashes have their low 32 bits zero: all
// of them fall into one home slot of any table of up to 2^32 slots.
std::vector<std::string> CraftedNames(size_t count) {
  std::vector<std::string> names;
  for (uint64_t high = 1; names.size() < count; ++high) {
    const uint64_t word = OldHashPreimage(high << 32);
    if (IsPlainName(word)) names.push_back(NameOf(word));
  }
  return names;
}

// As many random names of the same kind of bytes.
std::vector<std::string> RandomNames(size_t count) {
  std::mt19937_64 random(42);
  std::vector<std::string> names;
  while (names.size() < count) {
    const uint64_t word = random();
    if (IsPlainName(word)) names.push_back(NameOf(word));
  }
  return names;
}

// The most names of `names` that share one home slot under the old hash
// in a table of 2^18 slots, the size the index gives 100 000 names.
size_t MostInOneOldSlot(const std::vector<std::string>& names) {
  std::unordered_map<uint64_t, size_t> per_slot;
  size_t most = 0;
  for (const std::string& name : names) {
    uint64_t word;
    std::memcpy(&word, name.data(), 8);
    most = std::max(most, ++per_slot[OldHash(word) & ((1u << 18) - 1)]);
  }
  return most;
}

struct Named {
  std::string name;
  uint64_t order = 0;
};

// Seconds to index `names` and look each of them up once, as the first
// lookup of a list read from a file does.
double IndexAndFindAll(const std::vector<std::string>& names) {
  std::list<Named> list;
  for (const std::string& name : names) list.push_back({name, list.size() + 1});
  return Seconds([&] {
    morvalt::NameIndex<Named> index;
    for (const std::string& name : names) {
      benchmark::DoNotOptimize(index.Find(list, name));
    }
  });
}

// Crafted against random names, state.range(0) of each; the time shown is
// the crafted names'.
void CraftedNameLookup(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const std::vector<std::string> crafted = CraftedNames(count);
  const std::vector<std::string> random = RandomNames(count);
  double crafted_seconds = 0;
  double random_seconds = 0;
  for (auto _ : state) {
    random_seconds += IndexAndFindAll(random);
    const double seconds = IndexAndFindAll(crafted);
    crafted_seconds += seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["crafted/random"] = crafted_seconds / random_seconds;
  state.counters["old_slot_crafted"] =
      static_cast<double>(MostInOneOldSlot(crafted));
  state.counters["old_slot_random"] =
      static_cast<double>(MostInOneOldSlot(random));
}

BENCHMARK(CraftedNameLookup)
    ->Arg(100000)
    ->ArgName("names")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvalt_bench
