// Calls made on one thread while another thread's save writes the file (with
// the export lock given up): closes, a second change, a password, a second
// open and a second configuration of the file, a save that fails. No change
// reported as saved is lost and the records know the file they wrote.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <morvalt.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "concurrency/host_fixture.h"
#include "persist/save.h"
#include "platform/fault_injection.h"
#include "platform/file_lock.h"
#include "platform/posix_support.h"
#include "store/registry.h"
#include "support/file_bytes.h"

namespace morvalt_test {
namespace {

using std::chrono::milliseconds;

// How long each save sleeps before it writes, with the file's lock held and
// without the export lock: long enough for the other thread's calls.
constexpr milliseconds kWrite(200);

class CallsBesideSaveTest : public HostTest {
 protected:
  ~CallsBesideSaveTest() override {
    JoinWaiting();
    morvalt::SetSlowSavesForTesting(milliseconds(0));
    morvalt::DisarmFileFault();
  }

  // Whether some open of the file holds its lock, asked with flock itself so
  // that the fault seam counts nothing.
  bool FileLockHeld() const {
    morvalt::ScopedFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return false;
    return errno == EWOULDBLOCK;
  }

  // Runs `during` on this thread while another thread's change of `h` (set
  // S/saving to `value`) writes the file, slowed to kWrite; returns that
  // change's result. The change holds the file's lock from its refresh to
  // its write, and the export lock only until the write, so once the lock is
  // seen held and a getter has run the write is under way.
  bool WhileASaveWrites(unsigned long h, const char* value,
                        const std::function<void()>& during) {
    morvalt::SetSlowSavesForTesting(kWrite);
    bool saved = false;
    std::thread saver([&] { saved = cfgSetValue(h, "S", "saving", value, 0); });
    while (!FileLockHeld()) std::this_thread::yield();
    (void)cfgGetValue(h, "S", "saving", "");
    during();
    saver.join();
    morvalt::SetSlowSavesForTesting(milliseconds(0));
    return saved;
  }

  // Whether the records of `h` know the file now at the path as theirs, so
  // that the next change does not take it for another process's.
  bool KnowsItsFile(unsigned long h) const {
    const morvalt::Config* cfg = morvalt::LookupCfg(h);
    morvalt::FileIdentity on_disk;
    return cfg != nullptr && morvalt::IdentityOf(path_, &on_disk).ok() &&
           cfg->file_identity == on_disk &&
           cfg->file_digest == morvalt::FileDigest(ReadBytes(path_));
  }

  // Starts `call` on a thread of its own and gives it time to reach its
  // wait for the saving thread's turn; JoinWaiting ends them all.
  void StartWaiting(std::function<void()> call) {
    waiting_.emplace_back(std::move(call));
    std::this_thread::sleep_for(kWrite / 4);
  }
  void JoinWaiting() {
    for (std::thread& thread : waiting_) thread.join();
    waiting_.clear();
  }

 private:
  std::vector<std::thread> waiting_;
};

// A close, or a close of all, while a save writes and a second change of the
// same configuration waits for its turn: the save lands, the waiting change
// ends as not made, and the turn both held outlives the close.
class CloseBesideSaveTest
    : public CallsBesideSaveTest,
      public ::testing::WithParamInterface<void (*)(unsigned long)> {};

TEST_P(CloseBesideSaveTest, TheSaveLandsAndTheWaitingChangeIsNotMade) {
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  bool waited = true;
  EXPECT_TRUE(WhileASaveWrites(h, "1", [&] {
    StartWaiting([&] { waited = cfgSetValue(h, "S", "waiting", "1", 0); });
    GetParam()(h);
  }));
  JoinWaiting();
  EXPECT_FALSE(waited);
  EXPECT_EQ(ValuesInFile(path_), (FileValues{{"S/saving", "1"}}));
  EXPECT_EQ(cfgGetValue(h, "S", "saving", "closed"), std::string("closed"));
}

INSTANTIATE_TEST_SUITE_P(Closes, CloseBesideSaveTest,
                         ::testing::Values(
                             +[](unsigned long h) { cfgClose(h); },
                             +[](unsigned long) { cfgCloseAll(); }));

TEST_F(CallsBesideSaveTest, AChangeDuringTheWriteSavesAfterItWithBoth) {
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  bool later = false, other = false;
  EXPECT_TRUE(WhileASaveWrites(h, "older", [&] {
    StartWaiting([&] { later = cfgSetValue(h, "S", "saving", "newer", 0); });
    StartWaiting([&] { other = cfgSetValue(h, "S", "other", "1", 0); });
  }));
  JoinWaiting();
  EXPECT_TRUE(later);
  EXPECT_TRUE(other);
  // The newer value of the same key is the one saved last.
  EXPECT_EQ(ValuesInFile(path_),
            (FileValues{{"S/other", "1"}, {"S/saving", "newer"}}));
  EXPECT_TRUE(KnowsItsFile(h));
}

TEST_F(CallsBesideSaveTest, APasswordSetDuringTheWriteReadsTheNextFile) {
  const unsigned long h = cfgOpenFile(path_.c_str(), "old");
  ASSERT_GT(h, 1u);
  bool set = false;
  EXPECT_TRUE(WhileASaveWrites(
      h, "1", [&] { StartWaiting([&] { set = cfgSetPassword(h, "new"); }); }));
  JoinWaiting();
  EXPECT_TRUE(set);
  EXPECT_TRUE(KnowsItsFile(h));
  // A change through a second configuration of the file: the next change
  // here reads that file with the new password and keeps it.
  {
    const unsigned long other =
        cfgOpenFile((dir_.path() + "/./c.cfg").c_str(), "new");
    ASSERT_GT(other, 1u);
    ASSERT_TRUE(cfgSetValue(other, "S", "other", "1", 0));
    cfgClose(other);
  }
  EXPECT_TRUE(cfgSetValue(h, "S", "after", "1", 0));
  EXPECT_EQ(
      ValuesInFile(path_, "new"),
      (FileValues{{"S/after", "1"}, {"S/other", "1"}, {"S/saving", "1"}}));
}

TEST_F(CallsBesideSaveTest, ASecondOpenDuringTheWriteSharesTheRecords) {
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  unsigned long again = 0;
  EXPECT_TRUE(WhileASaveWrites(
      h, "1", [&] { again = cfgOpenFile(path_.c_str(), ""); }));
  EXPECT_EQ(again, h);
  cfgClose(again);
  EXPECT_EQ(cfgGetValue(h, "S", "saving", ""), std::string("1"));
  EXPECT_TRUE(KnowsItsFile(h));
}

// Two configurations of one file (two spellings of its path), changed on
// two threads: the second waits for the first's file lock and merges its
// file, so the file ends with both.
TEST_F(CallsBesideSaveTest, TwoConfigurationsOfOneFileKeepBothChanges) {
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  const unsigned long twin =
      cfgOpenFile((dir_.path() + "/./c.cfg").c_str(), "");
  ASSERT_GT(h, 1u);
  ASSERT_GT(twin, 1u);
  ASSERT_NE(h, twin);
  bool twin_saved = false;
  EXPECT_TRUE(WhileASaveWrites(h, "1", [&] {
    StartWaiting([&] { twin_saved = cfgSetValue(twin, "S", "twin", "1", 0); });
  }));
  JoinWaiting();
  EXPECT_TRUE(twin_saved);
  EXPECT_EQ(ValuesInFile(path_),
            (FileValues{{"S/saving", "1"}, {"S/twin", "1"}}));
  EXPECT_TRUE(cfgSetValue(h, "S", "last", "1", 0));
  EXPECT_EQ(ValuesInFile(path_),
            (FileValues{{"S/last", "1"}, {"S/saving", "1"}, {"S/twin", "1"}}));
}

// The save whose write fails reports it; the change that waited for its turn
// saves both.
TEST_F(CallsBesideSaveTest, AFailedWriteLeavesItsChangeForTheNextSave) {
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  ASSERT_TRUE(cfgSetValue(h, "S", "saving", "0", 0));
  // Where a change like the slow one renames its file, counted on one made
  // the same way.
  morvalt::ArmFileFault({});
  ASSERT_TRUE(cfgSetValue(h, "S", "saving", "0", 0));
  const std::vector<morvalt::FileOp> ops = morvalt::DisarmFileFault();
  int rename = 0;
  while (rename < static_cast<int>(ops.size()) &&
         ops[rename] != morvalt::FileOp::kRename) {
    ++rename;
  }
  ASSERT_LT(rename, static_cast<int>(ops.size()));
  morvalt::ArmFileFault({rename + 1, EIO});
  bool next = false;
  EXPECT_FALSE(WhileASaveWrites(h, "failed", [&] {
    StartWaiting([&] { next = cfgSetValue(h, "S", "next", "1", 0); });
  }));
  JoinWaiting();
  morvalt::DisarmFileFault();
  EXPECT_TRUE(next);
  EXPECT_EQ(ValuesInFile(path_),
            (FileValues{{"S/next", "1"}, {"S/saving", "failed"}}));
  EXPECT_TRUE(KnowsItsFile(h));
}

}  // namespace
}  // namespace morvalt_test
