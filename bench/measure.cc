// The walk through the exports that the walk and whole-suite benchmarks
// time; values pass through DoNotOptimize so that none is skipped.

#include "measure.h"

#include <benchmark/benchmark.h>

#include "morvalt.h"

namespace morvalt_bench {

size_t WalkThroughExports(unsigned long handle) {
  size_t seen = 0;
  __POSITION* section_at = cfgFindFirstSectionPosition(handle);
  while (section_at != nullptr) {
    const char* section = cfgFindNextSection(handle, section_at);
    __POSITION* key_at = cfgFindFistKeyPosition(handle, section);
    while (key_at != nullptr) {
      const char* name = nullptr;
      const char* value = nullptr;
      int attribute = 0;
      cfgFindNextKey(handle, section, key_at, name, value, attribute);
      benchmark::DoNotOptimize(name);
      benchmark::DoNotOptimize(value);
      ++seen;
    }
  }
  return seen;
}

}  // namespace morvalt_bench
