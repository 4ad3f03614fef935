// Names on Windows fold by the process's ANSI code page and agree with
// lstrcmpiA. Run once per code page (tests.cmake: 1251, 1250 and 1252, the
// code page Wine takes from LANG and LC_ALL); MORVALT_EXPECTED_CODE_PAGE names
// the one the run is for, so a run that got another one fails.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/nocase.h"
#include "store/name_index.h"
#include "store/records.h"

namespace morvalt {
namespace {

std::string Byte(int c) { return std::string(1, static_cast<char>(c)); }

bool LstrcmpiEqual(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// The other case of byte `c` by the user32 conversions (an oracle of its own,
// apart from the library's LCMapStringW), `c` itself when there is none. A
// lead byte of a double-byte code page is no character by itself (user32
// would take it for "?").
int ByUser32(int c, bool upper) {
  if (IsDBCSLeadByte(static_cast<BYTE>(c))) return c;
  char text[2] = {static_cast<char>(c), '\0'};
  if (upper) {
    CharUpperBuffA(text, 1);
  } else {
    CharLowerBuffA(text, 1);
  }
  return static_cast<unsigned char>(text[0]);
}

TEST(WindowsCodePage, IsTheOneThisRunIsFor) {
  std::cout << "ANSI code page " << GetACP() << ", user locale 0x" << std::hex
            << GetUserDefaultLCID() << std::dec << std::endl;
  const char* expected = std::getenv("MORVALT_EXPECTED_CODE_PAGE");
  ASSERT_NE(expected, nullptr)
      << "MORVALT_EXPECTED_CODE_PAGE names the code page of the run";
  EXPECT_EQ(GetACP(), static_cast<UINT>(std::strtoul(expected, nullptr, 10)))
      << "Wine took another code page from the locale: is "
      << (std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "LC_ALL (unset)")
      << " generated (locale -a)?";
}

TEST(WindowsNamesMatch, EveryPairOfBytesAsLstrcmpiAndTheLetterCaseSay) {
  // Two one-byte names match exactly when they are one letter in either
  // case and lstrcmpiA takes them as equal; what lstrcmpiA joins besides
  // ("^" and 0x88 in 1252; in a double-byte code page a lone lead byte and
  // "?") stays apart.
  int joined = 0;
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const bool one_letter = ByUser32(a, false) == ByUser32(b, false) ||
                              ByUser32(a, true) == ByUser32(b, true) ||
                              ByUser32(a, false) == b || ByUser32(a, true) == b;
      const bool expected =
          a == b || (one_letter && LstrcmpiEqual(Byte(a), Byte(b)));
      ASSERT_EQ(FoldedNamesMatch(Byte(a), Byte(b)), expected)
          << std::hex << a << " vs " << b << " in code page " << std::dec
          << GetACP();
      ASSERT_EQ(NamesMatch(Byte(a), Byte(b)), expected) << a << " vs " << b;
      if (a < b && expected) ++joined;
    }
  }
  EXPECT_GE(joined, 26) << "not even ASCII folds";
}

TEST(WindowsNamesMatch, TheLettersOfEachCodePage) {
  // Words and letter pairs of the three code pages the suite runs in; each
  // case checks only in its own code page.
  static const struct {
    UINT code_page;
    std::string a;
    std::string b;
    bool match;
  } kCases[] = {
      // Cyrillic: YA, CHE, YO; "Privet"; DJE, GHE with upturn, YI, I.
      {1251, "\xDF\xD7\xA8", "\xFF\xF7\xB8", true},
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "\xEF\xD0\xC8\xC2\xC5\xD2", true},
      {1251, "\x80\xA5\xAF\xB2", "\x90\xB4\xBF\xB3", true},
      {1251, "\x8F", "\x9F", true},   // DZHE
      {1251, "\x9F", "\xFF", false},  // dzhe and ya, a pair in 1252
      {1251, "\xC0", "\xE0", true},
      {1251, "\xB9", "N", false},  // the numero sign
      // Central European: "Lodz", L and Z with strokes and accents.
      {1250, "\xA3\xF3\x64\x9F", "\xB3\xD3\x44\x8F", true},
      {1250, "\xA5\x8C\xAF\xBC", "\xB9\x9C\xBF\xBE", true},
      {1250, "\xDF", "\xFF", false},  // sharp s and the dot above
      {1250, "\x9F", "\xFF", false},  // z acute and the dot above
      {1250, "\xD7", "\xF7", false},  // multiplication and division signs
      // Western.
      {1252, "\x9F", "\xFF", true},
      {1252, "\xC4rger", "\xE4RGER", true},
      {1252, "\xDF", "\xFF", false},
  };
  for (const auto& c : kCases) {
    if (c.code_page != GetACP()) continue;
    EXPECT_EQ(NamesMatch(c.a, c.b), c.match)
        << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(NamesMatch(c.b, c.a), c.match)
        << '"' << c.b << "\" vs \"" << c.a << '"';
  }
  if (GetACP() == 1252) {
    EXPECT_TRUE(NameFolding() == Windows1252Folding())
        << "code page 1252 folds as Linux does";
  } else {
    EXPECT_FALSE(NameFolding() == Windows1252Folding());
  }
}

TEST(WindowsNamesMatch, TheLocaleNeverJoinsWhatTheFoldingKeepsApart) {
  // lstrcmpiA alone takes these as equal; they stay apart, as on every
  // system. A code page of 0 holds in all three.
  static const struct {
    UINT code_page;
    std::string a;
    std::string b;
    bool match;
  } kCases[] = {
      {1252,
       "Stra\xDF"
       "e",
       "STRASSE", false},                   // sharp s spelt out
      {1252, "\xE6ther", "AEther", false},  // the ligature spelt out
      {1252, "^", "\x88", false},           // circumflex and modifier letter
      {1252,
       "Stra\xDF"
       "e",
       "STRA\xDF"
       "E",
       true},
      {0, "co\xADop", "coop", false},  // a soft hyphen
      {0,
       "\xAD"
       "ab",
       "ab\xAD", false},  // ... moved
      // A zero byte ends no comparison early.
      {0, std::string("a\0b", 3), std::string("a\0c", 3), false},
      {0, std::string("a\0b", 3), std::string("A\0B", 3), true},
  };
  for (const auto& c : kCases) {
    if (c.code_page != 0 && c.code_page != GetACP()) continue;
    EXPECT_EQ(NamesMatch(c.a, c.b), c.match)
        << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(NamesMatch(c.b, c.a), c.match)
        << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

TEST(WindowsNamesMatch, TheNameIndexFindsEveryLetterInItsOtherCase) {
  // The index hashes ASCII words without the table, folding A to Z only:
  // every code page must fold ASCII so.
  for (int c = 0; c < 0x80; ++c) {
    ASSERT_EQ(FoldCase(static_cast<unsigned char>(c)),
              c >= 'A' && c <= 'Z' ? c + 32 : c)
        << c;
  }
  // A list long enough to be indexed, one section per byte that folds to
  // another: each is found under every byte of its letter, at both ends of
  // names of lengths the hash reads differently, and nothing else is.
  for (const std::string& frame : {std::string("x"), std::string("0123456")}) {
    std::unique_ptr<Config> cfg =
        NewCfg("index.cfg", "", FormatVersion::kVersion20);
    std::vector<Section*> sections(256, nullptr);
    for (int c = 1; c < 256; ++c) {
      if (FoldCase(static_cast<unsigned char>(c)) != c) {
        sections[c] = AddSection(*cfg, Byte(c) + frame + Byte(c));
      }
    }
    ASSERT_GE(cfg->sections.size(), kIndexedListSize);
    for (int c = 1; c < 256; ++c) {
      if (sections[c] == nullptr) continue;
      for (int other = 1; other < 256; ++other) {
        const std::string asked = Byte(other) + frame + Byte(other);
        const bool same_letter = FoldCase(static_cast<unsigned char>(other)) ==
                                 FoldCase(static_cast<unsigned char>(c));
        Section* found = FindSection(*cfg, asked);
        if (same_letter) {
          ASSERT_NE(found, nullptr) << std::hex << c << " as " << other;
          EXPECT_TRUE(NamesMatch(found->name, sections[c]->name))
              << std::hex << c << " as " << other;
          EXPECT_EQ(FoldedNameHash(asked), FoldedNameHash(sections[c]->name))
              << std::hex << c << " as " << other;
        } else if (found != nullptr) {
          EXPECT_TRUE(NamesMatch(found->name, asked))
              << std::hex << c << " as " << other;
        }
      }
    }
  }
}

}  // namespace
}  // namespace morvalt
