// The library against the model of its exports (api_model.h), call by call:
// the seed scripts, scripts of random bytes from fixed seeds, and every
// input the API fuzzer found a difference with.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reliability/api_script.h"
#include "reliability/seeds.h"
#include "support/temp_dir.h"

namespace morvalt_test {
namespace {

TEST(ModelCheck, SeedScriptsAgree) {
  TempDir dir;
  for (const SeedScript& script : SeedScripts()) {
    EXPECT_EQ(
        RunApiScript(script.bytes.data(), script.bytes.size(), dir.path()), "")
        << script.name;
  }
}

TEST(ModelCheck, RandomScriptsAgree) {
  TempDir dir;
  std::mt19937 random(7);
  for (int run = 0; run < 200; ++run) {
    std::vector<uint8_t> bytes(600);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    const std::string difference =
        RunApiScript(bytes.data(), bytes.size(), dir.path());
    ASSERT_EQ(difference, "") << "random script " << run;
  }
}

}  // namespace
}  // namespace morvalt_test
