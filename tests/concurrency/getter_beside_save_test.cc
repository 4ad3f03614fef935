// A thread that sets in a loop does not keep another thread's getters
// waiting: the export lock goes to callers in order of arrival, and a save
// gives it up while it writes the file.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "concurrency/host_fixture.h"
#include "persist/save.h"

namespace morvalt_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class GetterBesideSaveTest : public HostTest {
 protected:
  ~GetterBesideSaveTest() override {
    morvalt::SetSlowSavesForTesting(milliseconds(0));
  }
};

TEST_F(GetterBesideSaveTest, AGetterNeverWaitsForASavesWrite) {
  constexpr int kSets = 10;
  // Each save's write takes this long, the lock of the file held.
  constexpr milliseconds kWrite(100);
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  ASSERT_TRUE(cfgSetValue(h, "S", "read", "value", 0));
  morvalt::SetSlowSavesForTesting(kWrite);

  std::atomic<bool> setting{true};
  int failed_sets = 0;
  std::thread setter([&] {
    for (int n = 0; n < kSets; ++n) failed_sets += !cfgSetValue(h, "S", "n", n);
    setting = false;
  });
  int gets = 0, wrong = 0;
  Clock::duration longest{};
  while (setting) {
    const Clock::time_point start = Clock::now();
    const char* value = cfgGetValue(h, "S", "read", "");
    longest = std::max(longest, Clock::now() - start);
    wrong += std::string(value) != "value";
    ++gets;
  }
  setter.join();

  EXPECT_EQ(failed_sets, 0);
  EXPECT_EQ(wrong, 0);
  // Every write lets the getter in at least once.
  EXPECT_GE(gets, kSets);
  // Half a write: far above what a getter waits for the records' reading,
  // far below a whole save.
  EXPECT_LT(longest, kWrite / 2)
      << "a getter waited "
      << std::chrono::duration_cast<milliseconds>(longest).count() << " ms";
}

}  // namespace
}  // namespace morvalt_test
