// morvalt_changed and morvalt_wait_for_change against other processes: a
// forked host's save and the morvalt tool's set are changes, our own save is
// not; the wait returns at once, is woken within a second, or times out.

#include <gtest/gtest.h>
#include <morvalt.h>
#include <morvalt_ext.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "concurrency/child_process.h"
#include "concurrency/host_fixture.h"
#include "concurrency/tool_process.h"

namespace morvalt_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class WaitChangeTest : public HostTest {
 protected:
  void SetUp() override {
    h_ = cfgOpenFile(path_.c_str(), "");
    ASSERT_GT(h_, 1u);
    ASSERT_TRUE(cfgSetValue(h_, "S", "k", "ours", 0));
  }
  // Another host process sets S/k to `value`.
  void SaveInOtherProcess(const char* value) {
    Child other([&] {
      const unsigned long h = cfgOpenFile(path_.c_str(), "");
      return h > 1 && cfgSetValue(h, "S", "k", value, 0) ? 0 : 1;
    });
    ASSERT_EQ(other.Wait(), 0);
  }
  unsigned long h_ = 0;
};

TEST_F(WaitChangeTest, ChangedAfterAnotherProcessSavesNotAfterOurOwn) {
  EXPECT_EQ(morvalt_changed(h_), 0);
  SaveInOtherProcess("theirs");
  EXPECT_EQ(morvalt_changed(h_), 1);
  EXPECT_EQ(morvalt_changed(h_), 1) << "a look is no refresh";
  // Our change refreshes first, then saves: nothing outside is new.
  ASSERT_TRUE(cfgSetValue(h_, "S", "other", "v", 0));
  EXPECT_EQ(morvalt_changed(h_), 0);
  EXPECT_STREQ(cfgGetValue(h_, "S", "k", ""), "theirs");
}

TEST_F(WaitChangeTest, WaitReturnsAtOnceWhenTheFileChangedAlready) {
  SaveInOtherProcess("theirs");
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(morvalt_wait_for_change(h_, 10000), 1);
  EXPECT_LT(Clock::now() - start, milliseconds(500));
  EXPECT_STREQ(cfgGetValue(h_, "S", "k", ""), "theirs");
  EXPECT_EQ(morvalt_changed(h_), 0);
}

// The tool's set comes while the host waits: the wait wakes within a second
// of its save, through the watch of the folder.
TEST_F(WaitChangeTest, WaitIsWokenBySetOfTheTool) {
  std::atomic<long long> tool_done_ns{0};
  std::atomic<int> tool_status{-2};
  std::thread tool([&] {
    std::this_thread::sleep_for(milliseconds(300));
    ToolProcess set({"set", path_, "S", "k", "from the tool"},
                    dir_.File("tool.err"));
    tool_status = set.Wait();
    tool_done_ns = Clock::now().time_since_epoch().count();
  });
  const int woken = morvalt_wait_for_change(h_, 10000);
  const long long woken_ns = Clock::now().time_since_epoch().count();
  tool.join();
  ASSERT_EQ(tool_status, 0);
  EXPECT_EQ(woken, 1);
  EXPECT_LT(woken_ns - tool_done_ns.load(),
            std::chrono::nanoseconds(std::chrono::seconds(1)).count());
  EXPECT_STREQ(cfgGetValue(h_, "S", "k", ""), "from the tool");
  EXPECT_EQ(morvalt_changed(h_), 0);
}

TEST_F(WaitChangeTest, WaitTimesOutWhenNothingChanges) {
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(morvalt_wait_for_change(h_, 300), 0);
  const Clock::duration took = Clock::now() - start;
  EXPECT_GE(took, milliseconds(300));
  EXPECT_LT(took, milliseconds(3000));
  EXPECT_EQ(morvalt_last_error(nullptr, nullptr, 0), MORVALT_NO_ERROR);
  // Our own save while nobody waits does not count later either.
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", "ours again", 0));
  EXPECT_EQ(morvalt_wait_for_change(h_, 0), 0);
}

}  // namespace
}  // namespace morvalt_test
