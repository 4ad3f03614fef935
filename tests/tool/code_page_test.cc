// The code pages: every non-zero byte survives bytes -> UTF-8 -> bytes, the
// characters are the right ones, and what no page can hold is refused.

#include "code_page.h"

#include <gtest/gtest.h>

#include <set>

namespace morvalt {
namespace {

TEST(CodePageTest, EveryNonZeroByteComesBack) {
  for (const char* name : {"windows-1252", "iso-8859-1", "iso-8859-15"}) {
    const CodePage* page = CodePage::Find(name);
    ASSERT_NE(page, nullptr) << name;
    std::set<std::string> seen;
    for (int byte = 1; byte < 256; ++byte) {
      std::string bytes(1, static_cast<char>(byte)), utf8, back, why;
      ASSERT_TRUE(page->ToUtf8(bytes, &utf8, &why)) << name << " " << byte;
      ASSERT_TRUE(page->FromUtf8(utf8, &back, &why)) << name << " " << byte;
      EXPECT_EQ(back, bytes) << name << " " << byte;
      seen.insert(utf8);
    }
    EXPECT_EQ(seen.size(), 255u) << name << ": two bytes share a character";
  }
}

TEST(CodePageTest, MapsToTheRightCharacters) {
  static const struct {
    const char* page;
    unsigned char byte;
    const char* utf8;
  } kCases[] = {
      {"windows-1252", 0x41, "A"},      {"windows-1252", 0x80, "\u20ac"},
      {"windows-1252", 0x81, "\u0081"},  // the five undefined bytes
      {"windows-1252", 0x8D, "\u008d"}, {"windows-1252", 0x8F, "\u008f"},
      {"windows-1252", 0x90, "\u0090"}, {"windows-1252", 0x9D, "\u009d"},
      {"windows-1252", 0x8A, "\u0160"}, {"windows-1252", 0x9F, "\u0178"},
      {"windows-1252", 0xA0, "\u00a0"}, {"windows-1252", 0xE9, "\u00e9"},
      {"windows-1252", 0xFF, "\u00ff"}, {"iso-8859-1", 0x80, "\u0080"},
      {"iso-8859-1", 0xA4, "\u00a4"},   {"iso-8859-15", 0xA4, "\u20ac"},
      {"iso-8859-15", 0xBE, "\u0178"},  {"iso-8859-15", 0xE9, "\u00e9"},
  };
  for (const auto& c : kCases) {
    std::string utf8, why;
    ASSERT_TRUE(CodePage::Find(c.page)->ToUtf8(
        std::string(1, static_cast<char>(c.byte)), &utf8, &why));
    EXPECT_EQ(utf8, c.utf8) << c.page << " byte " << int{c.byte};
  }
}

TEST(CodePageTest, RefusesWhatThePageCannotHold) {
  static const struct {
    const char* page;
    const char* utf8;
    const char* why;
  } kCases[] = {
      {"windows-1252", "\xc3", "not valid UTF-8 (byte 0)"},
      {"windows-1252", "ab\xc0\x80", "not valid UTF-8 (byte 2)"},  // overlong
      {"windows-1252", "\xed\xa0\x80", "not valid UTF-8"},         // surrogate
      {"windows-1252", "\xf4\x90\x80\x80", "not valid UTF-8"},     // > U+10FFFF
      {"windows-1252", "\x80", "not valid UTF-8"},
      {"windows-1252", "\u4e2d", "windows-1252 cannot hold (U+4E2D)"},
      {"windows-1252", "\u0080", "cannot hold (U+0080)"},  // 0x80 is the euro
      {"iso-8859-1", "\u20ac", "iso-8859-1 cannot hold (U+20AC)"},
      {"iso-8859-15", "\u00a4", "cannot hold (U+00A4)"},
      {"utf-8", "\xff", "not valid UTF-8"},
  };
  for (const auto& c : kCases) {
    std::string bytes, why;
    EXPECT_FALSE(CodePage::Find(c.page)->FromUtf8(c.utf8, &bytes, &why))
        << c.page << " " << c.utf8;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.utf8 << ": " << why;
  }
  for (const std::string& name : CodePage::Names()) {
    std::string bytes, why;
    EXPECT_FALSE(
        CodePage::Find(name)->FromUtf8(std::string("a\0b", 3), &bytes, &why))
        << name;
    EXPECT_NE(why.find("zero character"), std::string::npos) << name;
  }
}

TEST(CodePageTest, Utf8PageChecksWhatItPassesThrough) {
  const CodePage* page = CodePage::Find("utf-8");
  std::string utf8, why;
  EXPECT_TRUE(
      page->ToUtf8("Gr\xc3\xb6\xc3\x9f"
                   "e \xe2\x82\xac",
                   &utf8, &why));
  EXPECT_EQ(utf8,
            "Gr\xc3\xb6\xc3\x9f"
            "e \xe2\x82\xac");
  EXPECT_FALSE(page->ToUtf8("Caf\xe9", &utf8, &why));
  EXPECT_NE(why.find("--encoding"), std::string::npos) << why;
}

TEST(CodePageTest, FindsNamesAndAliases) {
  static const struct {
    const char* name;
    const char* found;
  } kCases[] = {
      {"windows-1252", "windows-1252"},
      {"CP1252", "windows-1252"},
      {"Windows_1252", "windows-1252"},
      {"latin1", "iso-8859-1"},
      {"ISO-8859-15", "iso-8859-15"},
      {"latin9", "iso-8859-15"},
      {"UTF8", "utf-8"},
  };
  for (const auto& c : kCases) {
    ASSERT_NE(CodePage::Find(c.name), nullptr) << c.name;
    EXPECT_EQ(CodePage::Find(c.name)->name(), c.found) << c.name;
  }
  for (const char* unknown : {"", "ascii", "utf-16", "1252"}) {
    EXPECT_EQ(CodePage::Find(unknown), nullptr) << unknown;
  }
  EXPECT_EQ(CodePage::Default().name(), "windows-1252");
}

}  // namespace
}  // namespace morvalt
