// Config::Edit under save failures: each operation of the commit's save
// fails in turn, and a commit that fails throws kCannotWrite with records and
// file as before the edit. Needs the library's fault seam (POSIX build).

#include <gtest/gtest.h>

#include <cerrno>
#include <morvalt.hpp>
#include <string>

#include "api/api_fixture.h"
#include "platform/fault_injection.h"

namespace morvalt_test {
namespace {

using morvalt::Config;

class CppEditTest : public ApiTest {
 protected:
  static void ManyChanges(Config& c) {
    for (int i = 0; i < 20; ++i) c.Set("New", "k" + std::to_string(i), i);
    c.Set("S", "k", "changed");
    c.SetMemo("edited");
    c.Erase("T");
  }
};

TEST_F(CppEditTest, AFailedCommitThrowsAndLeavesEverythingAsBefore) {
  Config cfg = Config::Open(Path("c.cfg"));
  cfg.Set("S", "k", "v");
  cfg.Set("T", "n", 1);
  // The operations of one commit, counted on one that succeeds.
  morvalt::ArmFileFault({});
  cfg.Edit([](Config& c) { c.Set("S", "k", "v"); });
  const size_t operations = morvalt::DisarmFileFault().size();
  ASSERT_GT(operations, 0u);
  int failed = 0;
  for (size_t nth = 1; nth <= operations; ++nth) {
    const std::string records = Dump(cfg.handle());
    const std::string bytes = Bytes("c.cfg");
    bool threw = false;
    try {
      cfg.Edit([nth](Config& c) {
        ManyChanges(c);
        // Armed last, so only the commit's own operations count.
        morvalt::ArmFileFault({static_cast<int>(nth), EIO});
      });
    } catch (const morvalt::Error& e) {
      threw = true;
      EXPECT_EQ(e.kind(), morvalt::ErrorKind::kCannotWrite) << nth;
      EXPECT_EQ(e.path(), Path("c.cfg"));
    }
    morvalt::DisarmFileFault();
    if (!threw) {
      // An operation whose failure a save rides out (a sync of the folder):
      // then all of the edit is in the file.
      EXPECT_EQ(Config::Open(Path("c.cfg")).GetInt("New", "k19"), 19) << nth;
      cfgCloseAll();
      cfg = Config::Open(Path("c.cfg"));
      cfg.Edit([](Config& c) {
        c.Erase("New");
        c.Set("S", "k", "v");
        c.SetMemo("");
        c.Set("T", "n", 1);
      });
      continue;
    }
    ++failed;
    EXPECT_EQ(Dump(cfg.handle()), records) << nth;
    EXPECT_EQ(Bytes("c.cfg"), bytes) << nth;
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace morvalt_test
