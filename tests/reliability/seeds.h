// Seed inputs for the fuzzers, made by our own code: configuration files
// written by the library or put together from zlib output, and call scripts
// for the model check. The regression tests run every seed too.

#ifndef MORVALT_TESTS_RELIABILITY_SEEDS_H_
#define MORVALT_TESTS_RELIABILITY_SEEDS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace morvalt_test {

struct SeedFile {
  std::string name;
  std::string bytes;
};

// Files of both versions, with and without a password, with odd element
// orders, namesakes, texts holding tags, and a few damaged ones. Uses
// `scratch_dir` (which must exist) to let the library write files.
std::vector<SeedFile> SeedFiles(const std::string& scratch_dir);

// Body texts in the writer's order and in others, for the files above and
// for the text inputs of the file fuzzer.
std::vector<SeedFile> SeedTexts();

struct SeedScript {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Call scripts for RunApiScript, one per family of calls.
std::vector<SeedScript> SeedScripts();

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_RELIABILITY_SEEDS_H_
