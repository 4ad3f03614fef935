// Saves that cannot write the file: the functions with a result report it,
// the records keep the change, and the next save that works writes it. The
// folder that holds the file is taken away to make a save fail, since
// permission bits do not stop root.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <filesystem>
#include <string>

#include "api/api_fixture.h"
#include "support/file_bytes.h"

namespace morvalt_test {
namespace {

namespace fs = std::filesystem;

class FailedSaveTest : public OpenedCfgTest {
 protected:
  FailedSaveTest() : OpenedCfgTest("d/c.cfg", "pw") {}
  void SetUp() override {
    fs::create_directory(Path("d"));
    OpenedCfgTest::SetUp();
  }
  void Fill() override {
    ASSERT_TRUE(cfgSetValue(h_, "S", "k", "v", 0));
    ASSERT_TRUE(cfgSetValue(h_, "S", "gone", "v", 0));
    ASSERT_TRUE(cfgSetValue(h_, "Gone", "k", "v", 0));
  }
  void BreakFolder() { fs::remove_all(Path("d")); }
  void MendFolder() { fs::create_directory(Path("d")); }
};

TEST_F(FailedSaveTest, ResultsReportTheFailureAndTheChangeIsKept) {
  BreakFolder();
  EXPECT_FALSE(cfgSetValue(h_, "S", "k", "text", 0));
  EXPECT_FALSE(cfgSetValue(h_, "S", "n", 7L));
  EXPECT_FALSE(cfgEraseKey(h_, "S", "gone"));
  EXPECT_FALSE(cfgEraseSection(h_, "Gone"));
  EXPECT_FALSE(cfgEraseKey(h_, "S", "never there"));
  EXPECT_FALSE(cfgEraseSection(h_, "Never there"));
  cfgSetMemo(h_, "file memo");
  cfgSetSectionMemo(h_, "S", "section memo");
  cfgSetKeyMemo(h_, "S", "k", "key memo");
  cfgEditKeyName(h_, "S", "n", "Number");
  EXPECT_FALSE(cfgSetPassword(h_, "new"));
  EXPECT_FALSE(fs::exists(Path("d")));  // nothing left behind anywhere
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{});

  const std::string expected =
      "memo[file memo]\n"
      "section[S] memo[section memo]\n"
      "  key[k] value[text] attribute[0] memo[key memo]\n"
      "  key[Number] value[7] attribute[1] memo[]\n";
  EXPECT_EQ(Dump(h_), expected);

  MendFolder();
  cfgEditSectionName(h_, "S", "S");  // any save that works writes it all
  ASSERT_TRUE(Exists(Path("d/c.cfg")));
  EXPECT_EQ(Open("d/c.cfg", "pw"), 1u);  // the open one has the new password
  EXPECT_EQ(Reopen("d/c.cfg", "pw"), 1u);
  unsigned long h = Reopen("d/c.cfg", "new");
  ASSERT_GT(h, 1u);
  EXPECT_EQ(Dump(h), expected);
}

TEST_F(FailedSaveTest, NextSuccessfulResultIsTrue) {
  static const struct {
    const char* what;
    bool (*change)(unsigned long h);
  } kChanges[] = {
      {"cfgSetValue text",
       [](unsigned long h) { return cfgSetValue(h, "S", "k", "w", 0); }},
      {"cfgSetValue long",
       [](unsigned long h) { return cfgSetValue(h, "S", "k", 9L); }},
      {"cfgEraseKey", [](unsigned long h) { return cfgEraseKey(h, "S", "k"); }},
      {"cfgEraseSection",
       [](unsigned long h) { return cfgEraseSection(h, "S"); }},
      {"cfgSetPassword",
       [](unsigned long h) { return cfgSetPassword(h, "pw"); }},
  };
  for (const auto& c : kChanges) {
    BreakFolder();
    EXPECT_FALSE(c.change(h_)) << c.what;
    MendFolder();
    EXPECT_TRUE(c.change(h_)) << c.what;
    EXPECT_TRUE(Exists(Path("d/c.cfg"))) << c.what;
  }
}

// The folder stays, but a directory now stands where the file was, so the
// new content cannot be put in its place: what stood there is kept and the
// temporary file goes.
TEST_F(FailedSaveTest, FailedReplaceLeavesNoTemporaryFile) {
  const std::string before_records = Dump(h_);
  fs::remove(Path("d/c.cfg"));
  fs::create_directory(Path("d/c.cfg"));
  WriteBytes(Path("d/c.cfg/inside"), "keeps the directory non-empty");
  EXPECT_FALSE(cfgSetValue(h_, "S", "k", "changed", 0));
  EXPECT_EQ(ReadBytes(Path("d/c.cfg/inside")), "keeps the directory non-empty");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path("d"))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"c.cfg"});  // no temporary file
  EXPECT_STREQ(cfgGetValue(h_, "S", "k", ""), "changed");
  EXPECT_NE(Dump(h_), before_records);
}

TEST_F(FailedSaveTest, NewFileThatCannotBeWrittenOpensNothing) {
  BreakFolder();
  EXPECT_EQ(Open("d/new.cfg"), 0u);
  EXPECT_EQ(Open("d/new.cfg", "pw"), 0u);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{});

  // Nothing was registered: once the folder is back the path is created.
  MendFolder();
  unsigned long h = Open("d/new.cfg");
  ASSERT_GT(h, 1u);
  EXPECT_TRUE(Exists(Path("d/new.cfg")));
}

}  // namespace
}  // namespace morvalt_test
