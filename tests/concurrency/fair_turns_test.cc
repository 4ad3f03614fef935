// Processes that want one file's lock take it in turn: one that just saved
// gives way to one that was already waiting, and several saving in a loop
// all save, none of their sets failing its wait.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/child_process.h"
#include "concurrency/host_fixture.h"
#include "persist/save.h"

namespace morvalt_test {
namespace {

using std::chrono::milliseconds;

// Saves slowed to a length a large configuration takes, with the lock held,
// so that the waiters pile up behind each one; restored afterwards.
class FairTurnsTest : public HostTest {
 protected:
  explicit FairTurnsTest() {
    EXPECT_GT(cfgOpenFile(path_.c_str(), ""), 1u);  // creates the file
    cfgCloseAll();
  }
  ~FairTurnsTest() override {
    morvalt::SetSlowSavesForTesting(milliseconds(0));
  }
};

TEST_F(FairTurnsTest, AProcessThatJustSavedGivesWayToOneWaiting) {
  morvalt::SetSlowSavesForTesting(milliseconds(100));
  Pipe ready, go;
  // The first saves twice in a row; the second starts its set while the
  // first one's first save holds the lock. In turn, the second's set comes
  // between the two, and the first one's second value is the last.
  auto saver = [&](std::vector<const char*> values, milliseconds delay) {
    return [&, values, delay] {
      const unsigned long h = cfgOpenFile(path_.c_str(), "");
      ready.Send();
      if (h <= 1 || !go.Receive()) return 100;
      std::this_thread::sleep_for(delay);
      for (const char* value : values) {
        if (!cfgSetValue(h, "S", "last", value, 0)) return 101;
      }
      return 0;
    };
  };
  Child twice(saver({"first, 1", "first, 2"}, milliseconds(0)));
  Child once(saver({"second"}, milliseconds(30)));
  ASSERT_TRUE(ready.Receive());
  ASSERT_TRUE(ready.Receive());
  go.Send();
  go.Send();
  EXPECT_EQ(twice.Wait(), 0);
  EXPECT_EQ(once.Wait(), 0);
  EXPECT_EQ(ValuesInFile(path_)["S/last"], "first, 2")
      << "the process that had just saved took the lock back first";
}

TEST_F(FairTurnsTest, ProcessesSavingInALoopAllSaveAndNoSetFails) {
  constexpr int kProcesses = 6;
  constexpr auto kRun = std::chrono::seconds(3);
  // Fair turns give each some 45 saves of 10 ms in the run.
  constexpr int kFewestSaves = 10;
  morvalt::SetSlowSavesForTesting(milliseconds(10));
  // Exit statuses: the number of saves (at most kMost), or a failure.
  constexpr int kMost = 240, kSetFailed = 250, kNoOpen = 251, kNoStart = 252;
  Pipe ready, go;
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(std::make_unique<Child>([&, i] {
      const unsigned long h = cfgOpenFile(path_.c_str(), "");
      ready.Send();
      if (h <= 1) return kNoOpen;
      if (!go.Receive()) return kNoStart;
      const std::string key = "p" + std::to_string(i);
      const auto stop = std::chrono::steady_clock::now() + kRun;
      int saves = 0;
      while (std::chrono::steady_clock::now() < stop) {
        if (!cfgSetValue(h, "S", key.c_str(), saves)) return kSetFailed;
        ++saves;
      }
      return std::min(saves, kMost);
    }));
  }
  for (int i = 0; i < kProcesses; ++i) ASSERT_TRUE(ready.Receive());
  for (int i = 0; i < kProcesses; ++i) go.Send();
  for (int i = 0; i < kProcesses; ++i) {
    const int saves = children[i]->Wait();
    EXPECT_LT(saves, kSetFailed)
        << "process " << i << " (250: a set failed its wait, 251: no open)";
    EXPECT_GE(saves, kFewestSaves) << "process " << i << " starved";
  }
}

}  // namespace
}  // namespace morvalt_test
