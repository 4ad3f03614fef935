// The memos of the file, of a section and of a key, through the exports.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <string>

#include "api/api_fixture.h"
#include "support/posix_only.h"

namespace morvalt_test {
namespace {

class MemosTest : public OpenedCfgTest {
 protected:
  void Fill() override {
    ASSERT_TRUE(cfgSetValue(h_, "Section", "Key", "value", 1));
  }
};

TEST_F(MemosTest, MemosAreStoredSavedAndReadBack) {
  // Line breaks, a tab, a byte above 127 and a control character must all survive the file. The
  // tags inside belong to other elements, since a memo's own closing tag would be refused.
  const std::string text = "line one\r\nline two\t<sec:nam></key:val>\xE9\x01";
  cfgSetMemo(h_, text.c_str());
  // The suffixes make the three memos differ, so a mix-up between file, section and key would
  // show.
  cfgSetSectionMemo(h_, "Section", (text + " s").c_str());
  cfgSetKeyMemo(h_, "Section", "Key", (text + " k").c_str());
  // The first round reads the records as just set, the second reads them after the file was opened
  // again. The other spellings of the names also check that lookup ignores case.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(cfgGetMemo(h_), text);
    EXPECT_EQ(cfgGetSectionMemo(h_, "SECTION"), text + " s");
    EXPECT_EQ(cfgGetKeyMemo(h_, "section", "KEY"), text + " k");
    h_ = Reopen("c.cfg");
  }
}

TEST_F(MemosTest, KeyMemoAndValueLeaveEachOtherAlone) {
  cfgSetKeyMemo(h_, "Section", "Key", "memo");
  std::vector<KeyEntry> keys = Keys(h_, "Section");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].value, "value");
  EXPECT_EQ(keys[0].attribute, 0);  // "value" is no integer
  ASSERT_TRUE(cfgSetValue(h_, "Section", "Key", 5L));
  EXPECT_STREQ(cfgGetKeyMemo(h_, "Section", "Key"), "memo");
  cfgSetKeyMemo(h_, "Section", "Key", "memo 2");
  // The long 5 gave the key attribute 1, and writing the memo must not reset it.
  EXPECT_EQ(Keys(h_, "Section")[0].attribute, 1);
  EXPECT_STREQ(cfgGetValue(h_, "Section", "Key", ""), "5");
}

TEST_F(MemosTest, EveryWriteSavesEvenWithoutChange) {
  // A save that writes the same bytes cannot be seen by comparing content, so the test is skipped
  // where inode numbers are not available.
  if (!kPosix) GTEST_SKIP() << kNeedsInodeNumbers;
  static const struct {
    const char* what;
    void (*write)(unsigned long h, const char* memo);
    const char* (*read)(unsigned long h);
  } kWriters[] = {
      {"file", [](unsigned long h, const char* m) { cfgSetMemo(h, m); },
       [](unsigned long h) { return cfgGetMemo(h); }},
      {"section",
       [](unsigned long h, const char* m) {
         cfgSetSectionMemo(h, "Section", m);
       },
       [](unsigned long h) { return cfgGetSectionMemo(h, "Section"); }},
      {"key",
       [](unsigned long h, const char* m) {
         cfgSetKeyMemo(h, "Section", "Key", m);
       },
       [](unsigned long h) { return cfgGetKeyMemo(h, "Section", "Key"); }},
  };
  for (const auto& w : kWriters) {
    w.write(h_, "memo");
    // This pointer refers to text the record owns. Passing it back makes source and target the
    // same memory, so a setter that cleared the memo before copying would lose it. It is not used
    // after that write; the memo is read anew.
    const char* own = w.read(h_);
    EXPECT_EQ(w.read(h_), own) << w.what;  // the record's own text

    FileWatch same = Watch("c.cfg");
    w.write(h_, own);  // its own text passed back
    EXPECT_TRUE(same.Rewritten()) << w.what;
    EXPECT_EQ(Bytes("c.cfg"), same.bytes()) << w.what;
    EXPECT_STREQ(w.read(h_), "memo") << w.what;

    FileWatch null = Watch("c.cfg");
    w.write(h_, nullptr);
    EXPECT_TRUE(null.Rewritten()) << w.what;
    EXPECT_STREQ(w.read(h_), "") << w.what;

    // The null write left the memo empty, so it is filled again first; the watch starts after
    // that, so only the write of "" counts.
    w.write(h_, "again");
    FileWatch empty = Watch("c.cfg");
    w.write(h_, "");
    EXPECT_TRUE(empty.Rewritten()) << w.what;
    EXPECT_STREQ(w.read(h_), "") << w.what;
  }
}

TEST_F(MemosTest, MissingRecordsAreNeitherReadNorCreated) {
  static const struct {
    const char* section;
    // The rows are a missing section, a missing key in a section that exists, and empty names.
    const char* key;
  } kMissing[] = {{"Other", "Key"}, {"Section", "Other"}, {"", ""}};
  FileWatch watch = Watch("c.cfg");
  for (const auto& c : kMissing) {
    cfgSetKeyMemo(h_, c.section, c.key, "memo");
    EXPECT_EQ(cfgGetKeyMemo(h_, c.section, c.key), StaticEmptyText())
        << c.section << "/" << c.key;
    // Section does exist, so setting its memo would succeed and rewrite the watched file.
    if (std::string(c.section) != "Section") {
      cfgSetSectionMemo(h_, c.section, "memo");
      EXPECT_EQ(cfgGetSectionMemo(h_, c.section), StaticEmptyText())
          << c.section;
    }
  }
  EXPECT_TRUE(watch.Untouched());
  EXPECT_EQ(SectionNames(h_), (std::vector<std::string>{"Section"}));
  EXPECT_EQ(Keys(h_, "Section").size(), 1u);
}

}  // namespace
}  // namespace morvalt_test
