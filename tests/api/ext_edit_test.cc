// Edits of morvalt_ext.h: many changes and one save at the commit, records
// and file as before after a cancel or a failed commit, and edits of two
// threads of one configuration one after the other.

#include <gtest/gtest.h>
#include <morvalt.h>
#include <morvalt_ext.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/api_fixture.h"
#include "persist/locked_edit.h"
#include "platform/fault_injection.h"

namespace morvalt_test {
namespace {

class EditTest : public OpenedCfgTest {
 protected:
  void Fill() override {
    ASSERT_TRUE(cfgSetValue(h_, "S", "k", "v", 0));
    ASSERT_TRUE(cfgSetValue(h_, "T", "n", 7L));
    cfgSetMemo(h_, "file memo");
  }
  // Every kind of change, each taken into the records.
  void ChangeEverything() {
    EXPECT_TRUE(cfgSetValue(h_, "S", "k", "changed", 0));
    EXPECT_TRUE(cfgSetValue(h_, "New", "a", "1", 1));
    EXPECT_TRUE(cfgEraseKey(h_, "T", "n"));
    EXPECT_TRUE(cfgEraseSection(h_, "T"));
    cfgEditSectionName(h_, "S", "Renamed");
    cfgEditKeyName(h_, "Renamed", "k", "k2");
    cfgSetMemo(h_, "other memo");
    cfgSetSectionMemo(h_, "New", "section memo");
    cfgSetKeyMemo(h_, "New", "a", "key memo");
    EXPECT_TRUE(cfgSetPassword(h_, "secret"));
  }
  static int LastError() { return morvalt_last_error(nullptr, nullptr, 0); }
};

TEST_F(EditTest, ChangesInsideAnEditAreSavedOnceAtTheCommit) {
  ASSERT_EQ(morvalt_edit_begin(h_), 1);
  const FileWatch before = Watch("c.cfg");
  ChangeEverything();
  EXPECT_TRUE(before.Untouched()) << "a change inside an edit saved";
  const std::string changed = Dump(h_);
  ASSERT_EQ(morvalt_edit_commit(h_), 1);
  EXPECT_EQ(LastError(), MORVALT_NO_ERROR);
  EXPECT_EQ(Dump(h_), changed);
  const unsigned long reopened = Reopen("c.cfg", "secret");
  ASSERT_GT(reopened, 1u);
  EXPECT_EQ(Dump(reopened), changed);
}

TEST_F(EditTest, CancelPutsTheRecordsBackAndWritesNothing) {
  const std::string before = Dump(h_);
  ASSERT_EQ(morvalt_edit_begin(h_), 1);
  const FileWatch file = Watch("c.cfg");
  ChangeEverything();
  ASSERT_EQ(morvalt_edit_cancel(h_), 1);
  EXPECT_EQ(Dump(h_), before);
  EXPECT_TRUE(file.Untouched());
  // The password is the old one again: the next save keeps it.
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", "v2", 0));
  EXPECT_GT(Reopen("c.cfg"), 1u);
}

// Records the edit changed but neither renamed nor erased are the same
// records after a cancel: a position held across it walks on.
TEST_F(EditTest, PositionsOnRecordsKeptStayValidAcrossACancel) {
  __POSITION* walk = cfgFindFirstSectionPosition(h_);
  ASSERT_EQ(morvalt_edit_begin(h_), 1);
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", "changed", 0));
  ASSERT_TRUE(cfgSetValue(h_, "Added", "k", "v", 0));
  ASSERT_EQ(morvalt_edit_cancel(h_), 1);
  EXPECT_STREQ(cfgFindNextSection(h_, walk), "S");
  EXPECT_STREQ(cfgFindNextSection(h_, walk), "T");
  EXPECT_EQ(walk, nullptr);
}

TEST_F(EditTest, ResultsInsideAnEditSayWhetherTheChangeWasTaken) {
  ASSERT_EQ(morvalt_edit_begin(h_), 1);
  EXPECT_FALSE(cfgEraseKey(h_, "Missing", "k"));
  EXPECT_EQ(LastError(), MORVALT_NOT_FOUND);
  EXPECT_FALSE(cfgSetValue(h_, "S", "k", "</key:val>", 0));
  EXPECT_EQ(LastError(), MORVALT_INVALID_TEXT);
  cfgSetSectionMemo(h_, "Missing", "memo");
  EXPECT_EQ(LastError(), MORVALT_NOT_FOUND);
  EXPECT_TRUE(cfgEraseKey(h_, "S", "missing"));
  EXPECT_EQ(LastError(), MORVALT_NO_ERROR);
  EXPECT_STREQ(cfgGetValue(h_, "S", "k", "none"), "v");
  ASSERT_EQ(morvalt_edit_commit(h_), 1);
}

TEST_F(EditTest, EditCallsOutOfTurnFail) {
  struct Case {
    const char* what;
    int (*call)(unsigned long);
    unsigned long handle;  // 0: the fixture's
    int kind;
  };
  const Case cases[] = {
      {"begin of an invalid handle", morvalt_edit_begin, 99999,
       MORVALT_INVALID_HANDLE},
      {"commit without a begin", morvalt_edit_commit, 0, MORVALT_NOT_FOUND},
      {"cancel without a begin", morvalt_edit_cancel, 0, MORVALT_NOT_FOUND},
      {"commit of an invalid handle", morvalt_edit_commit, 99999,
       MORVALT_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(c.handle != 0 ? c.handle : h_), 0) << c.what;
    EXPECT_EQ(LastError(), c.kind) << c.what;
  }
  ASSERT_EQ(morvalt_edit_begin(h_), 1);
  EXPECT_EQ(morvalt_edit_begin(h_), 0) << "edits do not nest";
  EXPECT_EQ(morvalt_edit_cancel(h_), 1);
}

// Every operation of the commit's save fails in turn: a commit that fails
// leaves the records as at the begin and the file as it was, and says it
// could not write.
TEST_F(EditTest, FailedCommitLeavesRecordsAndFileAsBefore) {
  // The operations of one commit, counted on a commit that succeeds.
  ASSERT_EQ(morvalt_edit_begin(h_), 1);
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", "counted", 0));
  morvalt::ArmFileFault({});
  ASSERT_EQ(morvalt_edit_commit(h_), 1);
  const size_t operations = morvalt::DisarmFileFault().size();
  ASSERT_GT(operations, 0u);
  int failed = 0;
  for (size_t nth = 1; nth <= operations; ++nth) {
    const std::string before = Dump(h_);
    const std::string bytes = Bytes("c.cfg");
    ASSERT_EQ(morvalt_edit_begin(h_), 1);
    ChangeEverything();
    morvalt::ArmFileFault({static_cast<int>(nth), EIO});
    const int committed = morvalt_edit_commit(h_);
    const std::vector<morvalt::FileOp> seen = morvalt::DisarmFileFault();
    if (committed == 1) {
      // An operation whose failure a save rides out (a sync of the folder).
      EXPECT_NE(Dump(h_), before) << "operation " << nth;
    } else {
      ++failed;
      EXPECT_EQ(LastError(), MORVALT_CANNOT_WRITE) << "operation " << nth;
      EXPECT_EQ(Dump(h_), before) << "operation " << nth;
      EXPECT_EQ(Bytes("c.cfg"), bytes) << "operation " << nth;
    }
    // Back to the fixture's records for the next round.
    cfgCloseAll();
    ASSERT_EQ(morvalt_edit_begin(h_ = Open("c.cfg", committed ? "secret" : "")),
              1);
    ASSERT_TRUE(cfgSetPassword(h_, ""));
    ASSERT_EQ(morvalt_edit_commit(h_), 1);
    ASSERT_FALSE(seen.empty());
  }
  EXPECT_GT(failed, 0);
}

TEST_F(EditTest, CloseCancelsAndLetsGoOfTheLock) {
  ASSERT_EQ(morvalt_edit_begin(h_), 1);
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", "never saved", 0));
  const FileWatch file = Watch("c.cfg");
  cfgClose(h_);
  EXPECT_TRUE(file.Untouched());
  morvalt::SetLockWaitForTesting(std::chrono::milliseconds(200));
  const unsigned long again = Open("c.cfg");
  EXPECT_TRUE(cfgSetValue(again, "S", "k", "saved", 0)) << "lock still held";
  morvalt::SetLockWaitForTesting(std::chrono::seconds(5));
  EXPECT_STREQ(cfgGetValue(Reopen("c.cfg"), "S", "k", ""), "saved");
}

// A second thread's begin and changes of the same configuration wait for
// the first thread's edit to end, and then see its records.
TEST_F(EditTest, OtherThreadsWaitForAnOpenEdit) {
  ASSERT_EQ(morvalt_edit_begin(h_), 1);
  std::atomic<bool> committed{false};
  std::atomic<bool> begin_saw_commit{false};
  std::atomic<bool> set_saw_commit{false};
  std::thread editor([&] {
    const bool began = morvalt_edit_begin(h_) == 1;
    begin_saw_commit = began && committed.load();
    if (began) {
      EXPECT_STREQ(cfgGetValue(h_, "S", "k", ""), "first");
      EXPECT_TRUE(cfgSetValue(h_, "S", "k", "second", 0));
      EXPECT_EQ(morvalt_edit_commit(h_), 1);
    }
  });
  std::thread setter([&] {
    EXPECT_TRUE(cfgSetValue(h_, "Other", "k", "v", 0));
    set_saw_commit = committed.load();
  });
  // A getter sees no change of an edit before its commit: it waits. It
  // reads a key no other thread stores again, so the text it is given stays
  // valid while it copies it.
  std::atomic<bool> get_saw_commit{false};
  std::string got;
  std::thread getter([&] {
    got = cfgGetValue(h_, "G", "g", "(none)");
    get_saw_commit = committed.load();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", "first", 0));
  ASSERT_TRUE(cfgSetValue(h_, "G", "g", "in the edit", 0));
  committed = true;
  ASSERT_EQ(morvalt_edit_commit(h_), 1);
  editor.join();
  setter.join();
  getter.join();
  EXPECT_TRUE(begin_saw_commit);
  EXPECT_TRUE(set_saw_commit);
  EXPECT_TRUE(get_saw_commit);
  EXPECT_EQ(got, "in the edit");
  const unsigned long reopened = Reopen("c.cfg");
  EXPECT_STREQ(cfgGetValue(reopened, "S", "k", ""), "second");
  EXPECT_STREQ(cfgGetValue(reopened, "Other", "k", ""), "v");
}

}  // namespace
}  // namespace morvalt_test
