// Reading and writing values through the exports: text and integers, name
// matching, the integer mark, and the texts the getters hand out.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "support/posix_only.h"

namespace morvalt_test {
namespace {

// Values go in through cfgSetValue and come back through cfgGetValue or a walk over sections and
// keys, and many tests repeat their checks after Reopen, which shows whether the file holds what
// the records in memory held. The tests work through the handle in h_, so the result of Reopen has
// to be stored there before the next call. The type of the default or of the new value picks the
// text, int or long overload: 99 and 99L test different getters.
class ValuesTest : public OpenedCfgTest {};

TEST_F(ValuesTest, SetCreatesSectionAndKeyAtTheEnd) {
  ASSERT_TRUE(cfgSetValue(h_, "First", "a", "1", 0));
  ASSERT_TRUE(cfgSetValue(h_, "Second", "b", "2", 0));
  // Going back to First once Second exists shows that a set finds the earlier section and appends
  // c behind a, without adding a second First or moving the section.
  ASSERT_TRUE(cfgSetValue(h_, "First", "c", "3", 0));
  EXPECT_EQ(SectionNames(h_), (std::vector<std::string>{"First", "Second"}));
  std::vector<KeyEntry> keys = Keys(h_, "First");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].name, "a");
  EXPECT_EQ(keys[1].name, "c");

  h_ = Reopen("c.cfg");
  EXPECT_EQ(SectionNames(h_), (std::vector<std::string>{"First", "Second"}));
  EXPECT_STREQ(cfgGetValue(h_, "Second", "b", ""), "2");
}

TEST_F(ValuesTest, NamesMatchWithoutCaseAndTakeTheLastCaseGiven) {
  ASSERT_TRUE(cfgSetValue(h_, "View", "Width", "640", 0));
  EXPECT_STREQ(cfgGetValue(h_, "VIEW", "width", ""), "640");
  // The set finds the record despite the other case and takes over both names along with the
  // value: View/Width=640 becomes VIEW/width=800, still one section with one key.
  ASSERT_TRUE(cfgSetValue(h_, "VIEW", "width", "800", 0));
  EXPECT_EQ(SectionNames(h_), (std::vector<std::string>{"VIEW"}));
  std::vector<KeyEntry> keys = Keys(h_, "view");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].name, "width");
  EXPECT_EQ(keys[0].value, "800");

  h_ = Reopen("c.cfg");
  EXPECT_EQ(SectionNames(h_), (std::vector<std::string>{"VIEW"}));
  EXPECT_EQ(Keys(h_, "View")[0].name, "width");
}

// Section and key lookups fold ASCII and Windows-1252 letters, nothing else.
TEST_F(ValuesTest, NameFoldingTable) {
  // Most letter pairs here lie 0x20 apart, but \x8A and \x9A are 0x10 apart and \x9F and \xFF are
  // 0x60 apart. The pairs \xD7/\xF7, \xDF/\xFF, [/{ and @/` are also 0x20 apart and must stay
  // different, so a fold that just adds 0x20 fails this table.
  static const struct {
    const char* stored;
    const char* asked;
    bool found;
  } kCases[] = {
      {"Port", "pORT", true},
      {"\xC4rger", "\xE4RGER", true},
      {"\xC0\xD6\xD8\xDE", "\xE0\xF6\xF8\xFE", true},
      {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", true},
      {"\xD7", "\xF7", false},
      {"\xDF", "\xFF", false},
      {"a[", "A{", false},
      {"@", "`", false},
      {"Port", "Port ", false},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(cfgSetValue(h_, c.stored, c.stored, "v", 0)) << c.stored;
    const char* expected = c.found ? "v" : "none";
    // One name is varied at a time while the other is exact, so a fold missing from only the
    // section lookup or only the key lookup shows up.
    EXPECT_STREQ(cfgGetValue(h_, c.asked, c.stored, "none"), expected)
        << c.stored << " / " << c.asked;
    EXPECT_STREQ(cfgGetValue(h_, c.stored, c.asked, "none"), expected)
        << c.stored << " / " << c.asked;
    // With the section gone, a hit in the next row can come only from that row's own stored name.
    ASSERT_TRUE(cfgEraseSection(h_, c.stored));
  }
}

TEST_F(ValuesTest, MissingRecordsGiveTheDefaultPointerItself) {
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", "v", 0));
  static const struct {
    const char* section;
    const char* key;
  } kMissing[] = {{"T", "k"}, {"S", "j"}, {"", ""}, {"S", "k "}};
  // The comparison below is between addresses, so a getter that returned a copy of the default
  // would fail even with equal text.
  const char fallback[] = "fallback";
  for (const auto& c : kMissing) {
    EXPECT_EQ(cfgGetValue(h_, c.section, c.key, fallback), fallback)
        << c.section << "/" << c.key;
    // A null default comes back as null, which lets a caller tell a missing key from an empty
    // value.
    EXPECT_EQ(
        cfgGetValue(h_, c.section, c.key, static_cast<const char*>(nullptr)),
        nullptr);
    EXPECT_EQ(cfgGetValue(h_, c.section, c.key, -5), -5);
    EXPECT_EQ(cfgGetValue(h_, c.section, c.key, -5L), -5L);
  }
  EXPECT_EQ(SectionNames(h_), (std::vector<std::string>{"S"}));  // no lookups
}

TEST_F(ValuesTest, IntegerGettersReadTheLeadingNumberAndSaturate) {
  // White space and at most one sign may come before the digits, and reading stops at the first
  // other character: "3.9" gives 3 and "0x1F" gives 0. Text without a leading number, such as
  // "+-5", gives 0. Numbers out of range stick to the nearer limit instead of wrapping; 4294967296
  // cut to 32 bits would be 0, but INT32_MAX is expected.
  static const struct {
    const char* text;
    int32_t number;
  } kCases[] = {
      {"0", 0},
      {"42", 42},
      {"-17", -17},
      {"+7", 7},
      {" -42 apples", -42},
      {"\t\n\v\f\r 5", 5},
      {"3.9", 3},
      {"0x1F", 0},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"+-5", 0},
      {"- 5", 0},
      {"000000000000000000000042", 42},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MAX},
      {"-2147483649", INT32_MIN},
      {"4294967296", INT32_MAX},
      {"99999999999999999999999999", INT32_MAX},
      {"-99999999999999999999999999", INT32_MIN},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(cfgSetValue(h_, "S", "k", c.text, 0)) << c.text;
    // No row expects 99, so getting it would mean that the key was taken for missing. Unreadable
    // text in an existing key gives 0, not the default.
    EXPECT_EQ(cfgGetValue(h_, "S", "k", 99), c.number) << '"' << c.text << '"';
    // The long getter keeps to the 32-bit limits even where long is wider.
    EXPECT_EQ(cfgGetValue(h_, "S", "k", 99L), static_cast<long>(c.number))
        << '"' << c.text << '"';
    EXPECT_STREQ(cfgGetValue(h_, "S", "k", ""), c.text);  // text untouched
  }
}

TEST_F(ValuesTest, IntegerSetterWritesDecimalTextThatReadsBackExactly) {
  static const struct {
    long number;
    const char* text;
  } kCases[] = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {1000000, "1000000"},
      {INT32_MAX, "2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const auto& c : kCases) {
    // The decimal text doubles as the key name, so each number has a key of its own and all of
    // them can be checked again after the reopen.
    ASSERT_TRUE(cfgSetValue(h_, "S", c.text, c.number)) << c.number;
    EXPECT_STREQ(cfgGetValue(h_, "S", c.text, ""), c.text);
    EXPECT_EQ(cfgGetValue(h_, "S", c.text, 99), c.number);
    EXPECT_EQ(cfgGetValue(h_, "S", c.text, 99L), c.number);
  }
  h_ = Reopen("c.cfg");
  for (const auto& c : kCases) {
    EXPECT_STREQ(cfgGetValue(h_, "S", c.text, ""), c.text);
  }
}

TEST_F(ValuesTest, LongSetterRefusesValuesBeyond32Bits) {
#if LONG_MAX <= INT32_MAX
  GTEST_SKIP() << "long is 32-bit here";
#else
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", 5L));
  // The first two values are one step past each limit. 4294967296 is 2^32, which a plain cast to
  // 32 bits would turn into 0, so the range has to be checked before narrowing.
  static const long kOutside[] = {static_cast<long>(INT32_MAX) + 1,
                                  static_cast<long>(INT32_MIN) - 1, 4294967296L,
                                  LONG_MAX, LONG_MIN};
  for (long value : kOutside) {
    FileWatch watch = Watch("c.cfg");
    // The three calls aim at an existing key, a new key and a new section. A refusal must come
    // before any record is created or the file is saved, or an empty section or key would stay
    // behind.
    EXPECT_FALSE(cfgSetValue(h_, "S", "k", value)) << value;
    EXPECT_FALSE(cfgSetValue(h_, "S", "new", value)) << value;
    EXPECT_FALSE(cfgSetValue(h_, "New", "k", value)) << value;
    EXPECT_TRUE(watch.Untouched()) << value;
    EXPECT_EQ(cfgGetValue(h_, "S", "k", 0), 5) << value;
  }
  EXPECT_EQ(SectionNames(h_), (std::vector<std::string>{"S"}));
  EXPECT_EQ(Keys(h_, "S").size(), 1u);
#endif
}

// The mark is kept only for texts that read back as themselves, so that
// reopening a file never rewrites a value.
TEST_F(ValuesTest, IntegerMarkOnlyForCanonicalIntegerText) {
  // A mark needs a nonzero flag, where 7 and -1 count like 1, and text equal to the decimal form
  // of its 32-bit number. "042", "+42" and "-0" would lose characters if written again as
  // integers, and "2147483648" would become 2147483647, so they stay plain text.
  static const struct {
    const char* text;
    int flag;
    int attribute;
  } kCases[] = {
      {"42", 1, 1},         {"-42", 1, 1},         {"0", 1, 1},
      {"2147483647", 1, 1}, {"-2147483648", 1, 1}, {"42", 7, 1},
      {"42", -1, 1},        {"42", 0, 0},          {"042", 1, 0},
      {"+42", 1, 0},        {" 42", 1, 0},         {"42 ", 1, 0},
      {"-0", 1, 0},         {"2147483648", 1, 0},  {"-2147483649", 1, 0},
      {"4.2", 1, 0},        {"abc", 1, 0},         {"", 1, 0},
      {"-", 1, 0},
  };
  for (const auto& c : kCases) {
    // Text and flag together name the key, since "42" occurs with several flags and a later row
    // would otherwise replace an earlier one. New keys go to the end, so the walk below can be
    // matched to the table by index.
    std::string key = std::string("[") + c.text + "] " + std::to_string(c.flag);
    ASSERT_TRUE(cfgSetValue(h_, "S", key.c_str(), c.text, c.flag)) << key;
  }
  for (int round = 0; round < 2; ++round) {
    std::vector<KeyEntry> keys = Keys(h_, "S");
    ASSERT_EQ(keys.size(), std::size(kCases));
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].value, kCases[i].text) << keys[i].name;
      EXPECT_EQ(keys[i].attribute, kCases[i].attribute) << keys[i].name;
    }
    h_ = Reopen("c.cfg");  // the second round sees the file
  }
}

TEST_F(ValuesTest, IntegerSetterMarksAndTextSetterUnmarks) {
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", 12L));
  EXPECT_EQ(Keys(h_, "S")[0].attribute, 1);
  // The text stays "12", so only the mark can tell the two setters apart.
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", "12", 0));
  EXPECT_EQ(Keys(h_, "S")[0].attribute, 0);
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", -3L));
  h_ = Reopen("c.cfg");
  std::vector<KeyEntry> keys = Keys(h_, "S");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].value, "-3");
  EXPECT_EQ(keys[0].attribute, 1);
}

TEST_F(ValuesTest, SettingAValueKeepsMemosAndOrder) {
  ASSERT_TRUE(cfgSetValue(h_, "S", "a", "1", 0));
  ASSERT_TRUE(cfgSetValue(h_, "S", "b", "2", 0));
  cfgSetSectionMemo(h_, "S", "section memo");
  cfgSetKeyMemo(h_, "S", "a", "key memo");
  // Both names differ in case from the stored ones: the key becomes A, yet it keeps its place
  // before b and both memos survive.
  ASSERT_TRUE(cfgSetValue(h_, "s", "A", "changed", 0));
  EXPECT_STREQ(cfgGetSectionMemo(h_, "S"), "section memo");
  EXPECT_STREQ(cfgGetKeyMemo(h_, "S", "a"), "key memo");
  std::vector<KeyEntry> keys = Keys(h_, "S");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].name, "A");
  EXPECT_EQ(keys[0].value, "changed");
  EXPECT_EQ(keys[1].name, "b");
}

TEST_F(ValuesTest, EveryByteButZeroRoundTrips) {
  // Zero is left out because it ends a C string.
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  // Values that look like the file's own markup must come back as plain text, including near
  // misses of the closing value tag: one cut short before the > and one in capitals.
  static const char* const kValues[] = {
      "line one\r\nline two\n\ttabbed",
      "<sec:nam></sec:nam></key:nam></key:mem></cfg:mem>",  // other tags
      "</key:val",
      "</KEY:VAL>",
      "<key:val>",
      "",
  };
  // Each pass adds 255 bytes, so the loop ends at 1177 passes, or 300135 bytes.
  std::string big;
  while (big.size() < 300000) big += all;
  ASSERT_TRUE(cfgSetValue(h_, "S", "all", all.c_str(), 0));
  ASSERT_TRUE(cfgSetValue(h_, "S", "big", big.c_str(), 0));
  for (size_t i = 0; i < std::size(kValues); ++i) {
    std::string key = "v" + std::to_string(i);
    ASSERT_TRUE(cfgSetValue(h_, "S", key.c_str(), kValues[i], 0)) << kValues[i];
  }
  // A null text is stored as an empty value; the key exists, so the last check gets "" and not its
  // default.
  ASSERT_TRUE(cfgSetValue(h_, "S", "null", nullptr, 0));
  h_ = Reopen("c.cfg");
  EXPECT_EQ(cfgGetValue(h_, "S", "all", ""), all);
  EXPECT_EQ(cfgGetValue(h_, "S", "big", ""), big);
  for (size_t i = 0; i < std::size(kValues); ++i) {
    std::string key = "v" + std::to_string(i);
    EXPECT_STREQ(cfgGetValue(h_, "S", key.c_str(), "missing"), kValues[i])
        << kValues[i];
  }
  EXPECT_STREQ(cfgGetValue(h_, "S", "null", "missing"), "");
}

TEST_F(ValuesTest, SettingTheSameValueStillSaves) {
  if (!kPosix) GTEST_SKIP() << kNeedsInodeNumbers;
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", "v", 0));
  FileWatch watch = Watch("c.cfg");
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", "v", 0));
  // The content is the same before and after, so only a sign that the file was replaced can prove
  // the save.
  EXPECT_TRUE(watch.Rewritten());
  EXPECT_EQ(Bytes("c.cfg"), watch.bytes());
}

TEST_F(ValuesTest, GetterReturnsTheRecordsOwnText) {
  ASSERT_TRUE(cfgSetValue(h_, "S", "k", "value", 0));
  const char* first = cfgGetValue(h_, "S", "k", "");
  // Equal addresses, not just equal text, are required here and for the walk below: both hand out
  // the stored text itself.
  EXPECT_EQ(cfgGetValue(h_, "s", "K", ""), first);
  __POSITION* position = cfgFindFistKeyPosition(h_, "S");
  const char* name = nullptr;
  const char* value = nullptr;
  int attribute = 0;
  cfgFindNextKey(h_, "S", position, name, value, attribute);
  EXPECT_EQ(value, first);
  // A memo or a rename leaves the value's text where it was.
  cfgSetKeyMemo(h_, "S", "k", "memo");
  cfgEditKeyName(h_, "S", "k", "renamed");
  EXPECT_EQ(cfgGetValue(h_, "S", "renamed", ""), first);
}

TEST_F(ValuesTest, TextsHandedOutMayBePassedBack) {
  if (!kPosix) GTEST_SKIP() << kNeedsInodeNumbers;
  ASSERT_TRUE(cfgSetValue(h_, "Section", "Key", "value", 0));
  ASSERT_TRUE(cfgSetValue(h_, "Section", "Other", "other value", 0));

  FileWatch watch = Watch("c.cfg");
  // The new value points into the record that is being changed, so the setter must not release the
  // old text before it has taken the new one.
  EXPECT_TRUE(cfgSetValue(h_, "Section", "Key",
                          cfgGetValue(h_, "Section", "Key", ""), 0));
  EXPECT_TRUE(watch.Rewritten());
  EXPECT_STREQ(cfgGetValue(h_, "Section", "Key", ""), "value");

  // Names from a walk, passed back as names and as the value.
  __POSITION* sections = cfgFindFirstSectionPosition(h_);
  const char* section = cfgFindNextSection(h_, sections);
  __POSITION* keys = cfgFindFistKeyPosition(h_, section);
  const char* key = nullptr;
  const char* value = nullptr;
  int attribute = 0;
  cfgFindNextKey(h_, section, keys, key, value, attribute);
  // All three names come from the records, and key serves as both name and value. The set also
  // takes over the given names, so it must not overwrite them while still reading from them.
  EXPECT_TRUE(cfgSetValue(h_, section, key, key, 0));
  EXPECT_STREQ(cfgGetValue(h_, "Section", "Key", ""), "Key");

  // Another key's value as this key's value.
  EXPECT_TRUE(cfgSetValue(h_, "Section", "Key",
                          cfgGetValue(h_, "Section", "Other", ""), 0));
  EXPECT_STREQ(cfgGetValue(h_, "Section", "Key", ""), "other value");

  h_ = Reopen("c.cfg");
  EXPECT_STREQ(cfgGetValue(h_, "Section", "Key", ""), "other value");
  EXPECT_STREQ(cfgGetValue(h_, "Section", "Other", ""), "other value");
}

}  // namespace
}  // namespace morvalt_test
