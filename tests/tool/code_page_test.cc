// The code pages: every non-zero byte survives bytes -> UTF-8 -> bytes, the
// characters are the right ones, and what no page can hold is refused.

#include "text/code_page.h"

#include <gtest/gtest.h>

#include <set>

#include "system/command_line.h"

namespace morvalt {
namespace {

TEST(CodePageTest, EveryNonZeroByteComesBack) {
  // The UTF-8 page is left out because a lone byte from 80 up is not valid UTF-8 and could not
  // make the trip. Byte 0 is left out because every page refuses the zero character.
  for (const std::string& name : CodePage::Names()) {
    if (name == "utf-8") continue;
    const CodePage* page = CodePage::Find(name);
    ASSERT_NE(page, nullptr) << name;
    std::set<std::string> seen;
    for (int byte = 1; byte < 256; ++byte) {
      std::string bytes(1, static_cast<char>(byte)), utf8, back, why;
      // Both conversions stop the test on failure, since the next step works on their output.
      ASSERT_TRUE(page->ToUtf8(bytes, &utf8, &why)) << name << " " << byte;
      ASSERT_TRUE(page->FromUtf8(utf8, &back, &why)) << name << " " << byte;
      EXPECT_EQ(back, bytes) << name << " " << byte;
      seen.insert(utf8);
    }
    // The 255 bytes from 1 to 255 must give 255 different texts, so the mapping is one to one.
    EXPECT_EQ(seen.size(), 255u) << name << ": two bytes share a character";
  }
}

// A round trip would also succeed with a table whose entries were swapped, so single characters
// are pinned here. Bytes a page leaves undefined map to the code point of the same number, such as
// 81 to U+0081 in windows-1252 and DB to U+00DB in windows-874. A4 tells the two Latin pages
// apart: the currency sign in iso-8859-1, the euro in iso-8859-15.
TEST(CodePageTest, MapsToTheRightCharacters) {
  static const struct {
    const char* page;
    unsigned char byte;
    const char* utf8;
  } kCases[] = {
      {"windows-1252", 0x41, "A"},
      {"windows-1252", 0x80, "\u20ac"},
      {"windows-1252", 0x81, "\u0081"},  // the five undefined bytes
      {"windows-1252", 0x8D, "\u008d"},
      {"windows-1252", 0x8F, "\u008f"},
      {"windows-1252", 0x90, "\u0090"},
      {"windows-1252", 0x9D, "\u009d"},
      {"windows-1252", 0x8A, "\u0160"},
      {"windows-1252", 0x9F, "\u0178"},
      {"windows-1252", 0xA0, "\u00a0"},
      {"windows-1252", 0xE9, "\u00e9"},
      {"windows-1252", 0xFF, "\u00ff"},
      {"iso-8859-1", 0x80, "\u0080"},
      {"iso-8859-1", 0xA4, "\u00a4"},
      {"iso-8859-15", 0xA4, "\u20ac"},
      {"iso-8859-15", 0xBE, "\u0178"},
      {"iso-8859-15", 0xE9, "\u00e9"},
      // Central European: the letters Latin-1 lacks, and its undefined
      // bytes.
      {"windows-1250", 0x8A, "\u0160"},
      {"windows-1250", 0xA3, "\u0141"},
      {"windows-1250", 0xB9, "\u0105"},
      {"windows-1250", 0xEA, "\u0119"},
      {"windows-1250", 0xF8, "\u0159"},
      {"windows-1250", 0x81, "\u0081"},
      {"windows-1250", 0x98, "\u0098"},
      // Cyrillic: both ends of the alphabet, Yo apart from it, the euro.
      {"windows-1251", 0xC0, "\u0410"},
      {"windows-1251", 0xDF, "\u042f"},
      {"windows-1251", 0xE0, "\u0430"},
      {"windows-1251", 0xFF, "\u044f"},
      {"windows-1251", 0xA8, "\u0401"},
      {"windows-1251", 0xB8, "\u0451"},
      {"windows-1251", 0x88, "\u20ac"},
      {"windows-1251", 0x98, "\u0098"},
      {"windows-1253", 0xC1, "\u0391"},
      {"windows-1253", 0xA2, "\u0386"},
      {"windows-1253", 0xAA, "\u00aa"},  // undefined
      {"windows-1254", 0xF0, "\u011f"},
      {"windows-1254", 0xDD, "\u0130"},
      {"windows-1255", 0xE0, "\u05d0"},
      {"windows-1255", 0xA4, "\u20aa"},
      {"windows-1256", 0xC7, "\u0627"},
      {"windows-1256", 0x81, "\u067e"},
      {"windows-1257", 0xC0, "\u0104"},
      {"windows-1257", 0xFB, "\u016b"},
      {"windows-1258", 0xC3, "\u0102"},
      {"windows-1258", 0xFD, "\u01b0"},
      {"windows-874", 0xA1, "\u0e01"},
      {"windows-874", 0xFB, "\u0e5b"},
      {"windows-874", 0xDB, "\u00db"},  // undefined
  };
  for (const auto& c : kCases) {
    std::string utf8, why;
    ASSERT_TRUE(CodePage::Find(c.page)->ToUtf8(
        std::string(1, static_cast<char>(c.byte)), &utf8, &why));
    // The byte is widened to int so that a failure prints its number and not a raw character.
    EXPECT_EQ(utf8, c.utf8) << c.page << " byte " << int{c.byte};
  }
}

// The expected reason is looked for as a part of the message, so a row may give just the piece
// that matters. The byte position counts from 0 and points at the start of the bad sequence: 2 for
// the overlong form after "ab". U+0080 is refused by windows-1252 although U+0081 is accepted,
// because byte 80 is taken by the euro while 81 is undefined.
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
      {"windows-1251", "Caf\u00e9", "windows-1251 cannot hold (U+00E9)"},
      {"windows-1250", "\u0436", "windows-1250 cannot hold (U+0436)"},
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
    // The length 3 is given explicitly, since a string built from the literal alone would end at
    // the zero and hold just "a". The UTF-8 page is included in this loop.
    EXPECT_FALSE(
        CodePage::Find(name)->FromUtf8(std::string("a\0b", 3), &bytes, &why))
        << name;
    EXPECT_NE(why.find("zero character"), std::string::npos) << name;
  }
}

TEST(CodePageTest, Utf8PageChecksWhatItPassesThrough) {
  const CodePage* page = CodePage::Find("utf-8");
  std::string utf8, why;
  // The literal is split before the e because a hex escape takes every hex digit that follows, and
  // \x9fe would be read as one escape.
  EXPECT_TRUE(
      page->ToUtf8("Gr\xc3\xb6\xc3\x9f"
                   "e \xe2\x82\xac",
                   &utf8, &why));
  EXPECT_EQ(utf8,
            "Gr\xc3\xb6\xc3\x9f"
            "e \xe2\x82\xac");
  // E9 opens a three-byte sequence in UTF-8 and nothing follows it, as happens with a file that is
  // really in a single-byte page. The message has to mention --encoding, the option that selects
  // another page.
  EXPECT_FALSE(page->ToUtf8("Caf\xe9", &utf8, &why));
  EXPECT_NE(why.find("--encoding"), std::string::npos) << why;
}

// Letter case is ignored and an underscore passes for a hyphen, while name() returns the one
// canonical spelling whichever alias was asked for.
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
      {"cp1251", "windows-1251"},
      {"WINDOWS-1250", "windows-1250"},
      {"windows_874", "windows-874"},
      {"cp874", "windows-874"},
      {"Windows-1258", "windows-1258"},
  };
  for (const auto& c : kCases) {
    ASSERT_NE(CodePage::Find(c.name), nullptr) << c.name;
    EXPECT_EQ(CodePage::Find(c.name)->name(), c.found) << c.name;
  }
  // Being close to a known name is not enough: a bare number, a neighbouring page number, or cp
  // put before another page's name finds nothing.
  for (const char* unknown :
       {"", "ascii", "utf-16", "1252", "windows-1259", "cp932", "cpiso88591"}) {
    EXPECT_EQ(CodePage::Find(unknown), nullptr) << unknown;
  }
  EXPECT_EQ(CodePage::Find("windows-1251")->number(), 1251u);
  // Lookup by number is the way from a Windows code page identifier to a page; 65001 is the
  // identifier of UTF-8. Unsupported numbers give null, not a default.
  EXPECT_EQ(CodePage::FindNumber(1250)->name(), "windows-1250");
  EXPECT_EQ(CodePage::FindNumber(65001)->name(), "utf-8");
  EXPECT_EQ(CodePage::FindNumber(932), nullptr);
  EXPECT_EQ(CodePage::Names().front(), "windows-1252");
}

// The default follows the ANSI code page where there is one it knows.
TEST(CodePageTest, DefaultFollowsTheAnsiCodePage) {
  static const struct {
    unsigned ansi;
    const char* page;
    const char* note;
  } kCases[] = {
      {0, "windows-1252", "windows-1252"},  // not Windows
      {1252, "windows-1252", "windows-1252, the ANSI code page"},
      {1251, "windows-1251", "windows-1251, the ANSI code page"},
      {874, "windows-874", "windows-874, the ANSI code page"},
      {65001, "utf-8", "utf-8, the ANSI code page"},
      // Double-byte pages are not converted.
      {932, "windows-1252", "the ANSI code page 932 is not one the tool"},
      {936, "windows-1252", "the ANSI code page 936 is not one the tool"},
  };
  // DefaultFor returns a page for every number, falling back to windows-1252, and the note tells
  // the user whether that page was the system's or a fallback.
  for (const auto& c : kCases) {
    std::string note;
    EXPECT_EQ(CodePage::DefaultFor(c.ansi, &note).name(), c.page) << c.ansi;
    EXPECT_NE(note.find(c.note), std::string::npos) << c.ansi << ": " << note;
  }
  std::string note;
  // The addresses are compared, so Default must return the very same page object as DefaultFor.
  // Asking for the system's code page at run time keeps the check valid on any machine. The call
  // also fills `note`, which the next line needs.
  EXPECT_EQ(&CodePage::Default(), &CodePage::DefaultFor(AnsiCodePage(), &note));
  EXPECT_EQ(CodePage::DefaultNote(), note);
}

}  // namespace
}  // namespace morvalt
