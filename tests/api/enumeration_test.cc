// Walking sections and keys through the exports, and what the walk
// functions do with positions that designate nothing they may walk.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "support/file_bytes.h"

namespace morvalt_test {
namespace {

class EnumerationTest : public OpenedCfgTest {
 protected:
  void Fill() override {
    ASSERT_TRUE(cfgSetValue(h_, "One", "a", "1", 0));
    ASSERT_TRUE(cfgSetValue(h_, "One", "b", 2L));
    ASSERT_TRUE(cfgSetValue(h_, "Two", "c", "3", 0));
    ASSERT_TRUE(cfgSetValue(h_, "Three", "d", "4", 0));
  }

  // One step of a key walk, with outputs that show what was written.
  struct KeyStep {
    const char* name = "untouched";
    const char* value = "untouched";
    int attribute = 42;
  };
  KeyStep NextKey(unsigned long handle, const char* section,
                  __POSITION*& position) {
    KeyStep step;
    cfgFindNextKey(handle, section, position, step.name, step.value,
                   step.attribute);
    return step;
  }

  // Expects a refused step: the position set to null, so that a walk loop
  // ends, both texts the static empty text, the attribute not written.
  void ExpectKeyRefused(unsigned long handle, const char* section,
                        __POSITION* position, const std::string& what) {
    __POSITION* moved = position;
    KeyStep step = NextKey(handle, section, moved);
    EXPECT_EQ(moved, nullptr) << what;
    EXPECT_EQ(step.name, StaticEmptyText()) << what;
    EXPECT_EQ(step.value, StaticEmptyText()) << what;
    EXPECT_EQ(step.attribute, 42) << what;
  }

  void ExpectSectionRefused(unsigned long handle, __POSITION* position,
                            const std::string& what) {
    __POSITION* moved = position;
    EXPECT_EQ(cfgFindNextSection(handle, moved), nullptr) << what;
    EXPECT_EQ(moved, nullptr) << what;
  }
};

TEST_F(EnumerationTest, WalksInListOrder) {
  EXPECT_EQ(SectionNames(h_),
            (std::vector<std::string>{"One", "Two", "Three"}));
  std::vector<KeyEntry> keys = Keys(h_, "one");  // any letter case
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].name, "a");
  EXPECT_EQ(keys[0].value, "1");
  EXPECT_EQ(keys[0].attribute, 0);
  EXPECT_EQ(keys[1].name, "b");
  EXPECT_EQ(keys[1].value, "2");
  EXPECT_EQ(keys[1].attribute, 1);

  // File order first, then sections created afterwards.
  h_ = Reopen("c.cfg");
  ASSERT_TRUE(cfgSetValue(h_, "Four", "e", "5", 0));
  EXPECT_EQ(SectionNames(h_),
            (std::vector<std::string>{"One", "Two", "Three", "Four"}));
}

TEST_F(EnumerationTest, EmptyListsGiveNoPosition) {
  unsigned long empty = Open("empty.cfg");
  EXPECT_EQ(cfgFindFirstSectionPosition(empty), nullptr);
  ASSERT_TRUE(cfgEraseKey(h_, "Two", "c"));
  EXPECT_EQ(cfgFindFistKeyPosition(h_, "Two"), nullptr);
  EXPECT_EQ(cfgFindFistKeyPosition(h_, "Missing"), nullptr);
}

TEST_F(EnumerationTest, LastStepLeavesNullAndNullGivesEmptyText) {
  __POSITION* position = cfgFindFirstSectionPosition(h_);
  cfgFindNextSection(h_, position);
  cfgFindNextSection(h_, position);
  EXPECT_STREQ(cfgFindNextSection(h_, position), "Three");
  EXPECT_EQ(position, nullptr);
  static const unsigned long kAnyHandle[] = {0, 1, 123456789};
  for (unsigned long handle : kAnyHandle) {
    EXPECT_EQ(cfgFindNextSection(handle, position), StaticEmptyText());
    EXPECT_EQ(position, nullptr);
  }
  EXPECT_EQ(cfgFindNextSection(h_, position), StaticEmptyText());

  __POSITION* keys = cfgFindFistKeyPosition(h_, "Two");
  EXPECT_STREQ(NextKey(h_, "Two", keys).name, "c");
  EXPECT_EQ(keys, nullptr);
  ExpectKeyRefused(h_, "Two", nullptr, "null position");
}

TEST_F(EnumerationTest, NestedAndParallelWalksDoNotMeet) {
  std::vector<std::string> seen;
  __POSITION* outer = cfgFindFirstSectionPosition(h_);
  __POSITION* parallel = cfgFindFirstSectionPosition(h_);
  while (outer != nullptr) {
    std::string section = cfgFindNextSection(h_, outer);
    __POSITION* keys = cfgFindFistKeyPosition(h_, section.c_str());
    while (keys != nullptr) {
      seen.push_back(section + "." + NextKey(h_, section.c_str(), keys).name);
    }
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"One.a", "One.b", "Two.c", "Three.d"}));
  EXPECT_STREQ(cfgFindNextSection(h_, parallel), "One");
}

TEST_F(EnumerationTest, ChangesDuringAWalk) {
  __POSITION* position = cfgFindFirstSectionPosition(h_);
  EXPECT_STREQ(cfgFindNextSection(h_, position), "One");  // now at Two
  ASSERT_TRUE(cfgEraseSection(h_, "One"));                // behind
  ASSERT_TRUE(cfgEraseSection(h_, "Three"));              // ahead: skipped
  ASSERT_TRUE(cfgSetValue(h_, "Four", "e", "5", 0));      // new: reached
  EXPECT_STREQ(cfgFindNextSection(h_, position), "Two");
  EXPECT_STREQ(cfgFindNextSection(h_, position), "Four");
  EXPECT_EQ(position, nullptr);

  ASSERT_TRUE(cfgSetValue(h_, "Four", "f", "6", 0));
  ASSERT_TRUE(cfgSetValue(h_, "Four", "g", "7", 0));
  __POSITION* keys = cfgFindFistKeyPosition(h_, "Four");
  cfgSetKeyMemo(h_, "Four", "f", "memo");  // changes keep positions
  ASSERT_TRUE(cfgSetValue(h_, "Four", "e", "changed", 0));
  ASSERT_TRUE(cfgEraseKey(h_, "Four", "f"));  // ahead: not visited
  EXPECT_STREQ(NextKey(h_, "Four", keys).value, "changed");
  EXPECT_STREQ(NextKey(h_, "Four", keys).name, "g");
  EXPECT_EQ(keys, nullptr);
}

// The section name must exist, but the position alone picks the list.
TEST_F(EnumerationTest, RenamingTheWalkedSectionKeepsTheWalk) {
  __POSITION* keys = cfgFindFistKeyPosition(h_, "One");
  EXPECT_STREQ(NextKey(h_, "One", keys).name, "a");
  cfgEditSectionName(h_, "One", "Renamed");
  ExpectKeyRefused(h_, "One", keys, "old name");
  KeyStep step = NextKey(h_, "Renamed", keys);
  EXPECT_STREQ(step.name, "b");
  EXPECT_EQ(step.attribute, 1);
  EXPECT_EQ(keys, nullptr);

  // A key position of another section of the same configuration.
  keys = cfgFindFistKeyPosition(h_, "Two");
  EXPECT_STREQ(NextKey(h_, "Three", keys).name, "c");
}

TEST_F(EnumerationTest, ErasedWalkedSectionStopsTheKeyWalk) {
  __POSITION* keys = cfgFindFistKeyPosition(h_, "One");
  ASSERT_TRUE(cfgEraseSection(h_, "One"));
  ExpectKeyRefused(h_, "One", keys, "section gone");
  ExpectKeyRefused(h_, "Two", keys, "section gone, other name");
}

TEST_F(EnumerationTest, StalePositionsAreRefused) {
  __POSITION* key_b = cfgFindFistKeyPosition(h_, "One");
  NextKey(h_, "One", key_b);  // now at b
  ASSERT_NE(key_b, nullptr);
  __POSITION* section_two = cfgFindFirstSectionPosition(h_);
  cfgFindNextSection(h_, section_two);  // now at Two
  __POSITION* key_c = cfgFindFistKeyPosition(h_, "Two");

  ASSERT_TRUE(cfgEraseKey(h_, "One", "b"));
  ASSERT_TRUE(cfgSetValue(h_, "One", "b", "again", 0));  // a new key b
  ExpectKeyRefused(h_, "One", key_b, "erased key");
  ASSERT_TRUE(cfgEraseSection(h_, "Two"));
  ASSERT_TRUE(cfgSetValue(h_, "Two", "c", "again", 0));
  ExpectSectionRefused(h_, section_two, "erased section");
  ExpectKeyRefused(h_, "Two", key_c, "key of an erased section");

  // A closed configuration's positions mean nothing to the one opened next,
  // even for the same file.
  __POSITION* first_section = cfgFindFirstSectionPosition(h_);
  __POSITION* first_key = cfgFindFistKeyPosition(h_, "One");
  h_ = Reopen("c.cfg");
  ASSERT_GT(h_, 1u);
  ExpectSectionRefused(h_, first_section, "closed configuration");
  ExpectKeyRefused(h_, "One", first_key, "closed configuration");
}

TEST_F(EnumerationTest, PositionsOfAnotherConfigurationAreRefused) {
  unsigned long other = Open("other.cfg");
  ASSERT_TRUE(cfgSetValue(other, "One", "a", "x", 0));
  __POSITION* foreign_section = cfgFindFirstSectionPosition(other);
  __POSITION* foreign_key = cfgFindFistKeyPosition(other, "One");
  ExpectSectionRefused(h_, foreign_section, "foreign section");
  ExpectKeyRefused(h_, "One", foreign_key, "foreign key");
  EXPECT_STREQ(cfgFindNextSection(other, foreign_section), "One");
}

TEST_F(EnumerationTest, PositionsOfTheOtherKindAreRefused) {
  __POSITION* section = cfgFindFirstSectionPosition(h_);
  __POSITION* key = cfgFindFistKeyPosition(h_, "One");
  ExpectSectionRefused(h_, key, "key position");
  ExpectKeyRefused(h_, "One", section, "section position");
}

TEST_F(EnumerationTest, MadeUpPositionsAreRefused) {
  // Values no walk of this process has handed out.
  int local = 0;
  std::string text = "not a position";
  __POSITION* const kMadeUp[] = {
      reinterpret_cast<__POSITION*>(uintptr_t{0xDEADBEEF}),
      reinterpret_cast<__POSITION*>(~uintptr_t{0}),
      reinterpret_cast<__POSITION*>(&local),
      reinterpret_cast<__POSITION*>(&text),
  };
  for (__POSITION* position : kMadeUp) {
    std::string what = std::to_string(reinterpret_cast<uintptr_t>(position));
    ExpectSectionRefused(h_, position, what);
    ExpectKeyRefused(h_, "One", position, what);
  }
}

// A handle used just before it is closed is refused at once, even when the
// next configuration opened takes the closed one's place in memory.
TEST_F(EnumerationTest, AHandleClosedRightAfterUseIsRefused) {
  unsigned long closed = Open("closed.cfg");
  ASSERT_TRUE(cfgSetValue(closed, "One", "a", "closed", 0));
  __POSITION* section = cfgFindFirstSectionPosition(closed);
  EXPECT_STREQ(cfgGetValue(closed, "One", "a", ""), "closed");
  cfgClose(closed);
  EXPECT_STREQ(cfgGetValue(closed, "One", "a", "refused"), "refused");
  unsigned long next = Open("next.cfg");
  ASSERT_TRUE(cfgSetValue(next, "One", "a", "next", 0));
  EXPECT_STREQ(cfgGetValue(closed, "One", "a", "refused"), "refused");
  EXPECT_EQ(cfgFindFirstSectionPosition(closed), nullptr);
  ExpectSectionRefused(closed, section, "closed after use");
  EXPECT_STREQ(cfgGetValue(next, "One", "a", ""), "next");
}

// Twenty sections, enough for their names to be indexed: S00 to S19, each
// with key k valued v00 to v19.
class ManySectionsTest : public EnumerationTest {
 protected:
  void Fill() override {
    for (int s = 0; s < kSections; ++s) {
      ASSERT_TRUE(
          cfgSetValue(h_, Name("S", s).c_str(), "k", Name("v", s).c_str(), 0));
    }
  }

  static constexpr int kSections = 20;
  static std::string Name(const char* prefix, int s) {
    return prefix + std::string(s < 10 ? "0" : "") + std::to_string(s);
  }

  // The name text the walk hands out for the section at `index`.
  const char* HandedName(int index) {
    __POSITION* at = cfgFindFirstSectionPosition(h_);
    const char* name = nullptr;
    for (int i = 0; i <= index && at != nullptr; ++i) {
      name = cfgFindNextSection(h_, at);
    }
    return name;
  }

  // The value of the first key of the section `section` names, as a key
  // walk started from that name finds it; "none" when the walk is empty.
  std::string FirstValue(const char* section) {
    __POSITION* at = cfgFindFistKeyPosition(h_, section);
    if (at == nullptr) return "none";
    KeyStep step = NextKey(h_, section, at);
    return step.value;
  }
};

// Passing back the walked section's own name text finds the first section
// of that name, also once a rename has given two sections one name and once
// erasing the first has left the other alone.
TEST_F(ManySectionsTest, HandedNamesFindTheFirstOfTheirName) {
  EXPECT_EQ(FirstValue(HandedName(5)), "v05");
  EXPECT_EQ(FirstValue(HandedName(5)), "v05");
  cfgEditSectionName(h_, "S09", "s05");
  const char* renamed = HandedName(9);
  ASSERT_STREQ(renamed, "s05");
  EXPECT_EQ(FirstValue(renamed), "v05");
  EXPECT_STREQ(cfgGetValue(h_, renamed, "k", ""), "v05");
  ASSERT_TRUE(cfgEraseSection(h_, "S05"));
  renamed = HandedName(8);
  ASSERT_STREQ(renamed, "s05");
  EXPECT_EQ(FirstValue(renamed), "v09");
  EXPECT_STREQ(cfgGetValue(h_, renamed, "k", ""), "v09");
}

// What a lookup found is never reused for a section that is gone: erased
// here, or retired when another process's file leaves it out.
TEST_F(ManySectionsTest, LookupsForgetSectionsThatAreGone) {
  EXPECT_STREQ(cfgGetValue(h_, "S03", "k", ""), "v03");
  ASSERT_TRUE(cfgEraseSection(h_, "S03"));
  EXPECT_STREQ(cfgGetValue(h_, "S03", "k", "gone"), "gone");
  ASSERT_TRUE(cfgSetValue(h_, "S03", "j", "again", 0));
  EXPECT_STREQ(cfgGetValue(h_, "S03", "k", "gone"), "gone");
  EXPECT_STREQ(cfgGetValue(h_, "S03", "j", ""), "again");

  // Another process writes the file without S07 and S08.
  const char* handed = HandedName(6);  // S03 has moved to the end
  ASSERT_STREQ(handed, "S07");
  EXPECT_EQ(FirstValue(handed), "v07");
  EXPECT_STREQ(cfgGetValue(h_, "S08", "k", ""), "v08");
  unsigned long other = Open("other.cfg");
  for (int s = 0; s < kSections; ++s) {
    if (s == 7 || s == 8) continue;
    ASSERT_TRUE(
        cfgSetValue(other, Name("S", s).c_str(), "k", Name("v", s).c_str(), 0));
  }
  cfgClose(other);
  // Its file takes the place of ours (written over it: Windows renames
  // over no file).
  morvalt_test::WriteBytes(Path("c.cfg"),
                           morvalt_test::ReadBytes(Path("other.cfg")));
  unsigned long again = Open("c.cfg");  // a second open reads the file
  ASSERT_EQ(again, h_);
  EXPECT_EQ(FirstValue(handed), "none");
  EXPECT_STREQ(cfgGetValue(h_, handed, "k", "gone"), "gone");
  EXPECT_STREQ(cfgGetValue(h_, "S08", "k", "gone"), "gone");
  EXPECT_STREQ(cfgGetValue(h_, "S09", "k", ""), "v09");
}

TEST_F(EnumerationTest, InvalidHandlesRefuseRealPositions) {
  __POSITION* section = cfgFindFirstSectionPosition(h_);
  __POSITION* key = cfgFindFistKeyPosition(h_, "One");
  unsigned long closed = Open("closed.cfg");
  cfgClose(closed);
  const unsigned long kInvalid[] = {0, 1, closed, h_ + 1000};
  for (unsigned long handle : kInvalid) {
    std::string what = "handle " + std::to_string(handle);
    EXPECT_EQ(cfgFindFirstSectionPosition(handle), nullptr) << what;
    EXPECT_EQ(cfgFindFistKeyPosition(handle, "One"), nullptr) << what;
    ExpectSectionRefused(handle, section, what);
    ExpectKeyRefused(handle, "One", key, what);
  }
  ExpectKeyRefused(h_, "Missing", key, "missing section");
  ExpectKeyRefused(h_, nullptr, key, "null section");
  EXPECT_EQ(cfgFindFistKeyPosition(h_, nullptr), nullptr);
}

}  // namespace
}  // namespace morvalt_test
