// Configurations built from a list of sections and keys, for the tests and
// the benchmarks: the records in memory, and the file image the library
// writes of them. Compiled into binaries that link the library's objects.

#ifndef MORVALT_TESTS_SUPPORT_CFG_FIXTURE_H_
#define MORVALT_TESTS_SUPPORT_CFG_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "store/records.h"

namespace morvalt_test {

struct KeyFixture {
  std::string name, value;
  int attribute = 0;  // 1 marks an integer value
  std::string memo;
};

struct SectionFixture {
  std::string name, memo;
  std::vector<KeyFixture> keys;
};

struct CfgFixture {
  std::string memo;
  std::vector<SectionFixture> sections;
};

// The records of `fixture`, in its order, as a version 2.0 configuration of
// `path` with `password`.
std::unique_ptr<morvalt::Config> BuildCfg(const CfgFixture& fixture,
                                          const std::string& path,
                                          const std::string& password = "");

// The version 2.0 file of `fixture` with `password`, as the library's save
// encodes it.
std::string EncodeFixture(const CfgFixture& fixture,
                          const std::string& password = "");

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_SUPPORT_CFG_FIXTURE_H_
