// The fixture of the concurrency tests: a fresh folder with the path of one
// configuration, every configuration closed and the lock wait restored
// afterwards; and what a file holds, read past the registry.

#ifndef MORVALT_TESTS_CONCURRENCY_HOST_FIXTURE_H_
#define MORVALT_TESTS_CONCURRENCY_HOST_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace morvalt_test {

class HostTest : public ::testing::Test {
 protected:
  HostTest();
  ~HostTest() override;

  TempDir dir_;
  const std::string path_ = dir_.File("c.cfg");

 private:
  std::chrono::milliseconds lock_wait_;
};

// "section/key" -> value for every key of the file at `path`, read with
// `password` without registering anything; empty when it does not decode.
using FileValues = std::map<std::string, std::string>;
FileValues ValuesInFile(const std::string& path,
                        const std::string& password = "");

// The entries of `expected` that `actual` lacks or holds with another value,
// as "section/key" names; compare with Names{}.
using Names = std::vector<std::string>;
Names Missing(const FileValues& expected, const FileValues& actual);

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_CONCURRENCY_HOST_FIXTURE_H_
