// The configurations the benchmarks run on: made-up but plausible sections
// and keys, the same for every run, and the file each one is saved in.

#ifndef MORVALT_BENCH_BENCH_DATA_H_
#define MORVALT_BENCH_BENCH_DATA_H_

#include <cstddef>
#include <string>
#include <vector>

#include "support/cfg_fixture.h"

namespace morvalt_bench {

// The tests' lists of records, so that the benchmarks build their
// configurations with the same fixture.
using KeyData = morvalt_test::KeyFixture;
using SectionData = morvalt_test::SectionFixture;

// `key_count` keys spread over sections of 1 to 19 keys (10 on average),
// every section name and every key name within its section unique. Values
// mix integers, words, paths, flags and sentences; some memos are set.
// Built once per size and kept for the run.
const std::vector<SectionData>& SectionsOf(size_t key_count);

struct SavedCfg {
  std::string path;  // a version 2.0 file without a password
  std::string text;  // its body text
  size_t file_size = 0;
};

// The configuration of `key_count` keys saved by the library in a folder of
// its own for this run; written once per size.
const SavedCfg& SavedCfgOf(size_t key_count);

// A fresh path in the run's folder (the file does not exist yet).
std::string ScratchPath(const std::string& stem);

}  // namespace morvalt_bench

#endif  // MORVALT_BENCH_BENCH_DATA_H_
