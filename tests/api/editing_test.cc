// Erasing and renaming sections and keys, and changing the password, through
// the exports.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "support/posix_only.h"

namespace morvalt_test {
namespace {

using Names = std::vector<std::string>;

// Keeps the walk order, so a comparison checks where the keys stand as well as which exist. A
// section that is missing or has no keys gives an empty list.
Names KeyNames(unsigned long handle, const char* section) {
  Names names;
  for (const KeyEntry& key : Keys(handle, section)) names.push_back(key.name);
  return names;
}

// Every test starts from c.cfg, opened without a password: One holds a=1, b=2, c=3 and Two holds
// d=4. Only One and its key b carry memos. Fill runs inside SetUp, so a failed ASSERT here keeps
// the test body from running.
class EditingTest : public OpenedCfgTest {
 protected:
  void Fill() override {
    ASSERT_TRUE(cfgSetValue(h_, "One", "a", "1", 0));
    ASSERT_TRUE(cfgSetValue(h_, "One", "b", "2", 0));
    ASSERT_TRUE(cfgSetValue(h_, "One", "c", "3", 0));
    ASSERT_TRUE(cfgSetValue(h_, "Two", "d", "4", 0));
    cfgSetSectionMemo(h_, "One", "one memo");
    cfgSetKeyMemo(h_, "One", "b", "b memo");
  }
};

// The names are given in the wrong letter case on purpose: "one" and "B" must reach One and b. The
// erasure is then checked in the file's inode, in the open records and in what a reopen reads.
TEST_F(EditingTest, EraseKey) {
  if (!kPosix) GTEST_SKIP() << kNeedsInodeNumbers;
  FileWatch watch = Watch("c.cfg");
  EXPECT_TRUE(cfgEraseKey(h_, "one", "B"));
  EXPECT_TRUE(watch.Rewritten());
  EXPECT_EQ(KeyNames(h_, "One"), (Names{"a", "c"}));
  EXPECT_STREQ(cfgGetValue(h_, "One", "b", "gone"), "gone");
  EXPECT_EQ(KeyNames(Reopen("c.cfg"), "One"), (Names{"a", "c"}));
}

// A missing key in an existing section counts as success and the file is replaced, with equal
// bytes, so only the inode shows the save. A missing section, by contrast, fails.
TEST_F(EditingTest, EraseMissingKeyStillSaves) {
  if (!kPosix) GTEST_SKIP() << kNeedsInodeNumbers;
  FileWatch watch = Watch("c.cfg");
  EXPECT_TRUE(cfgEraseKey(h_, "One", "zzz"));
  EXPECT_TRUE(watch.Rewritten());
  EXPECT_EQ(Bytes("c.cfg"), watch.bytes());
}

TEST_F(EditingTest, EraseKeyOfMissingSectionFailsAndWritesNothing) {
  // Runs without a skip, since Untouched still compares the bytes where stat gives no inode
  // numbers.
  FileWatch watch = Watch("c.cfg");
  EXPECT_FALSE(cfgEraseKey(h_, "Three", "a"));
  EXPECT_TRUE(watch.Untouched());
}

TEST_F(EditingTest, ErasingTheLastKeyKeepsTheSection) {
  ASSERT_TRUE(cfgEraseKey(h_, "Two", "d"));
  cfgSetSectionMemo(h_, "Two", "two memo");
  h_ = Reopen("c.cfg");
  EXPECT_EQ(SectionNames(h_), (Names{"One", "Two"}));
  // A missing section gives null here too, so it is the SectionNames check that shows Two is still
  // there.
  EXPECT_EQ(cfgFindFistKeyPosition(h_, "Two"), nullptr);
  EXPECT_STREQ(cfgGetSectionMemo(h_, "Two"), "two memo");
}

TEST_F(EditingTest, EraseSection) {
  EXPECT_TRUE(cfgEraseSection(h_, "ONE"));
  EXPECT_EQ(SectionNames(h_), (Names{"Two"}));
  EXPECT_STREQ(cfgGetValue(h_, "One", "a", "gone"), "gone");
  // Compares pointers: a missing section gives the shared static text. Once One is created again
  // its memo is merely empty, and no longer "one memo".
  EXPECT_EQ(cfgGetSectionMemo(h_, "One"), StaticEmptyText());
  ASSERT_TRUE(cfgSetValue(h_, "One", "a", "new", 0));
  // The new One goes to the tail instead of its former place, and the reopen below finds the same
  // order on disk.
  EXPECT_EQ(SectionNames(h_), (Names{"Two", "One"}));
  EXPECT_EQ(KeyNames(h_, "One"), (Names{"a"}));
  EXPECT_STREQ(cfgGetSectionMemo(h_, "One"), "");
  EXPECT_EQ(SectionNames(Reopen("c.cfg")), (Names{"Two", "One"}));
}

TEST_F(EditingTest, EraseMissingSectionStillSaves) {
  if (!kPosix) GTEST_SKIP() << kNeedsInodeNumbers;
  FileWatch watch = Watch("c.cfg");
  EXPECT_TRUE(cfgEraseSection(h_, "Three"));
  EXPECT_TRUE(watch.Rewritten());
  EXPECT_EQ(Bytes("c.cfg"), watch.bytes());

  unsigned long empty = Open("empty.cfg");
  // Rewritten accepts a created file as well as a replaced one, so this holds whether or not the
  // open put empty.cfg on disk.
  FileWatch empty_watch = Watch("empty.cfg");
  EXPECT_TRUE(cfgEraseSection(empty, "Any"));
  EXPECT_TRUE(empty_watch.Rewritten());
}

// After a rename two sections may share a name: lookups, erasing and
// renaming act on the first, and both survive a reopen.
TEST_F(EditingTest, NamesakesActOnTheFirstOnly) {
  cfgEditSectionName(h_, "Two", "one");
  EXPECT_EQ(SectionNames(h_), (Names{"One", "one"}));
  EXPECT_STREQ(cfgGetValue(h_, "ONE", "a", ""), "1");
  // Key d stands only in the second namesake, so getting the default shows that the lookup does
  // not go on past the first.
  EXPECT_STREQ(cfgGetValue(h_, "ONE", "d", "not first"), "not first");
  h_ = Reopen("c.cfg");
  EXPECT_EQ(SectionNames(h_), (Names{"One", "one"}));

  cfgEditKeyName(h_, "One", "c", "A");
  EXPECT_EQ(KeyNames(h_, "One"), (Names{"a", "b", "A"}));
  EXPECT_STREQ(cfgGetValue(h_, "One", "a", ""), "1");
  // Of a, b, A this removes a, the first match in any letter case, although the third key is
  // spelled exactly "A".
  ASSERT_TRUE(cfgEraseKey(h_, "One", "A"));
  EXPECT_EQ(KeyNames(h_, "One"), (Names{"b", "A"}));

  // Likewise removes One and leaves the exact match, whose d=4 is checked below.
  ASSERT_TRUE(cfgEraseSection(h_, "one"));
  EXPECT_EQ(SectionNames(h_), (Names{"one"}));
  EXPECT_STREQ(cfgGetValue(h_, "one", "d", ""), "4");
}

TEST_F(EditingTest, RenameKeepsPlaceMemoAndContents) {
  cfgEditSectionName(h_, "one", "First");
  cfgEditKeyName(h_, "first", "B", "Bee");
  // Round 0 checks the open records, round 1 the same records read back from disk.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(SectionNames(h_), (Names{"First", "Two"}));
    EXPECT_EQ(KeyNames(h_, "First"), (Names{"a", "Bee", "c"}));
    EXPECT_STREQ(cfgGetSectionMemo(h_, "First"), "one memo");
    EXPECT_STREQ(cfgGetKeyMemo(h_, "First", "Bee"), "b memo");
    EXPECT_STREQ(cfgGetValue(h_, "First", "Bee", ""), "2");
    h_ = Reopen("c.cfg");
  }
}

// The old and new names match each other in a lookup, yet the rename must not be taken for one
// that changes nothing. "One" still finds the section once it is stored as ONE.
TEST_F(EditingTest, RenameToOtherCaseChangesTheStoredName) {
  cfgEditSectionName(h_, "One", "ONE");
  cfgEditKeyName(h_, "One", "a", "A");
  h_ = Reopen("c.cfg");
  EXPECT_EQ(SectionNames(h_), (Names{"ONE", "Two"}));
  EXPECT_EQ(KeyNames(h_, "one"), (Names{"A", "b", "c"}));
}

// Covers a missing section, a key in a missing section and a missing key. Unlike erasing a missing
// record from an open configuration, none of them saves.
TEST_F(EditingTest, RenamingMissingRecordsWritesNothing) {
  FileWatch watch = Watch("c.cfg");
  cfgEditSectionName(h_, "Three", "X");
  cfgEditKeyName(h_, "Three", "a", "X");
  cfgEditKeyName(h_, "One", "zzz", "X");
  EXPECT_TRUE(watch.Untouched());
  EXPECT_EQ(SectionNames(h_), (Names{"One", "Two"}));
  EXPECT_EQ(KeyNames(h_, "One"), (Names{"a", "b", "c"}));
}

// Passes the library's own texts back as arguments, which a rename must finish reading before it
// replaces the name they belong to.
TEST_F(EditingTest, RenameWithNamesHandedOut) {
  __POSITION* sections = cfgFindFirstSectionPosition(h_);
  const char* one = cfgFindNextSection(h_, sections);
  const char* two = cfgFindNextSection(h_, sections);
  cfgEditSectionName(h_, one, two);  // the old name and the new, both ours
  EXPECT_EQ(SectionNames(h_), (Names{"Two", "Two"}));

  // Both sections are now called Two; the lookup takes the first, formerly One, so the walk starts
  // at a=1.
  __POSITION* keys = cfgFindFistKeyPosition(h_, "Two");
  const char* key = nullptr;
  const char* value = nullptr;
  int attribute = 0;
  cfgFindNextKey(h_, "Two", keys, key, value, attribute);
  cfgEditKeyName(h_, "Two", key, value);  // key a is now named "1"
  EXPECT_EQ(KeyNames(h_, "Two"), (Names{"1", "b", "c"}));
  EXPECT_EQ(KeyNames(Reopen("c.cfg"), "Two"), (Names{"1", "b", "c"}));
}

TEST_F(EditingTest, PasswordChangesWhatOpensTheFile) {
  ASSERT_TRUE(cfgSetPassword(h_, "Secret"));
  EXPECT_STREQ(cfgGetValue(h_, "One", "a", ""), "1");  // handle unaffected
  // 1 is what a failed open returns; registered handles start at 2.
  EXPECT_EQ(Open("c.cfg", ""), 1u);
  EXPECT_EQ(Open("c.cfg", "Secret"), h_);  // the open one, shared
  // Drops both references, so the opens below are judged by the file and not by the open
  // configuration.
  cfgCloseAll();
  // No password, another letter case, one character too many and one too few.
  static const char* const kWrong[] = {"", "secret", "Secret ", "Secre"};
  for (const char* wrong : kWrong) {
    EXPECT_EQ(Open("c.cfg", wrong), 1u) << '"' << wrong << '"';
  }
  h_ = Open("c.cfg", "Secret");
  ASSERT_GT(h_, 1u);
  EXPECT_STREQ(cfgGetValue(h_, "One", "a", ""), "1");
}

TEST_F(EditingTest, EmptyPasswordRemovesIt) {
  unsigned long plain = Open("plain.cfg");
  ASSERT_TRUE(cfgSetValue(plain, "S", "k", "v", 0));
  unsigned long h = Open("was.cfg", "pw");
  ASSERT_TRUE(cfgSetValue(h, "S", "k", "v", 0));
  ASSERT_TRUE(cfgSetPassword(h, ""));
  // plain.cfg holds the same record and never had a password, so equal bytes show that nothing of
  // the password stays in the file.
  EXPECT_EQ(Bytes("was.cfg"), Bytes("plain.cfg"));  // no scrambling, no block
  ASSERT_TRUE(cfgSetPassword(h, "pw"));
  // Null removes a password as "" does; it is set again just above so that there is one to remove.
  ASSERT_TRUE(cfgSetPassword(h, nullptr));
  EXPECT_EQ(Bytes("was.cfg"), Bytes("plain.cfg"));
  cfgCloseAll();
  EXPECT_GT(Open("was.cfg", ""), 1u);
}

// Length alone does not decide: 256 bytes are refused even when they compress well and 255 such
// bytes pass, but 250 bytes that do not shrink are refused while 245 pass.
TEST_F(EditingTest, PasswordsThatCannotBeStoredAreRefused) {
  ASSERT_TRUE(cfgSetPassword(h_, "old"));
  static const struct {
    const char* what;
    std::string password;
    bool storable;
  } kCases[] = {
      {"256 bytes", std::string(256, 'a'), false},
      {"250 incompressible bytes", Incompressible(250), false},
      {"4096 bytes", std::string(4096, 'a'), false},
      {"255 compressible bytes", std::string(255, 'a'), true},
      {"245 incompressible bytes", Incompressible(245), true},
  };
  for (const auto& c : kCases) {
    FileWatch watch = Watch("c.cfg");
    EXPECT_EQ(cfgSetPassword(h_, c.password.c_str()), c.storable) << c.what;
    // After a refusal the file must still open with "old", after a success with the new password.
    const std::string expected = c.storable ? c.password : "old";
    if (!c.storable) {
      EXPECT_TRUE(watch.Untouched()) << c.what;
      // The open configuration still has the old one: it shares with it
      // and saves under it.
      EXPECT_EQ(Open("c.cfg", "old"), h_) << c.what;
      EXPECT_TRUE(cfgSetValue(h_, "One", "c", "saved", 0)) << c.what;
    }
    // Closing first makes the next open read the file, which in the refused cases was last saved
    // by the cfgSetValue above.
    cfgCloseAll();
    h_ = Open("c.cfg", expected.c_str());
    EXPECT_GT(h_, 1u) << c.what;
    EXPECT_STREQ(cfgGetValue(h_, "One", "a", ""), "1") << c.what;
    // Puts "old" back, since the next case starts from it.
    if (c.storable) {
      ASSERT_TRUE(cfgSetPassword(h_, "old"));
    }
  }
}

TEST(CMorvaltTest, AssignmentReturnsTheObjectAssignedTo) {
  CMorvalt a;
  CMorvalt b;
  // Addresses are compared because a and b could have equal contents.
  CMorvalt& result = (a = b);
  EXPECT_EQ(&result, &a);
}

}  // namespace
}  // namespace morvalt_test
