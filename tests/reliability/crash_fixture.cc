// The starting configuration and the two-model check shared by the
// crash-state tests.

#include "reliability/crash_fixture.h"

#include <gtest/gtest.h>
#include <morvalt.h>

#include <iostream>

#include "support/file_bytes.h"

namespace morvalt_test {
std::string Incompressible(std::mt19937* random, size_t size) {
  static const char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string text(size, 'a');
  for (char& c : text) c = kAlphabet[(*random)() % 62];
  return text;
}

const char kCrashPassword[] = "pw";

const std::string& CrashBaseBytes(const std::string& dir) {
  static const std::string* bytes = nullptr;
  if (bytes != nullptr) return *bytes;
  const std::string path = dir + "/base.cfg";
  unsigned long h = cfgOpenFile(path.c_str(), kCrashPassword);
  EXPECT_GT(h, 1u);
  std::mt19937 random(7);
  for (int i = 0; i < 24; ++i) {
    const std::string key = "k" + std::to_string(i);
    EXPECT_TRUE(cfgSetValue(h, "Data", key.c_str(),
                            Incompressible(&random, 4000).c_str(), 0));
  }
  EXPECT_TRUE(cfgSetValue(h, "Main", "Port", 42L));
  EXPECT_TRUE(cfgSetValue(h, "Main", "Title", "Front desk", 0));
  EXPECT_TRUE(cfgSetValue(h, "Other", "k", "v", 0));
  cfgSetKeyMemo(h, "Main", "Port", "TCP port");
  cfgClose(h);
  bytes = new std::string(ReadBytes(path));
  EXPECT_GE(bytes->size(), 64u * 1024);
  std::cout << "crash states: the configuration is " << bytes->size()
            << " bytes on disk\n";
  return *bytes;
}

void ExpectOldOrNewInEveryState(const std::string& name,
                                const RecordedCall& call,
                                const std::string& scratch, size_t least) {
  for (const CrashModel model : {CrashModel::kOrdered, CrashModel::kWeak}) {
    const CrashCheck check = CheckCrashStates(call, model, scratch);
    const std::string named = name + " (" + CrashModelName(model) + ")";
    EXPECT_TRUE(check.faults.empty())
        << named << ": " << check.faults.size() << " bad states, first: "
        << (check.faults.empty() ? "" : check.faults[0]);
    EXPECT_GE(check.figures.states, least) << named;
    EXPECT_GT(check.new_states, 0u) << named;
    EXPECT_GT(check.old_states, 0u) << named;
    std::cout << "crash states: " << named << ": " << check.figures.states
              << " states, all old or new (" << check.old_states << " old, "
              << check.new_states << " new; " << call.ops.size()
              << " operations, " << check.figures.sampled_points
              << " crash points sampled)\n";
  }
}

}  // namespace morvalt_test
