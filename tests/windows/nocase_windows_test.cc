// Names on Windows compare by lstrcmpiA within the folding contract: with
// the Western code page (1252, as the suite runs) every pair the folding
// matches still matches, and nothing else does.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/nocase.h"

namespace morvalt {
namespace {

TEST(WindowsNamesMatch, EveryByteMatchesAsTheFoldingSays) {
  if (GetACP() != 1252) GTEST_SKIP() << "code page " << GetACP();
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const std::string left(1, static_cast<char>(a));
      const std::string right(1, static_cast<char>(b));
      EXPECT_EQ(NamesMatch(left, right), FoldedNamesMatch(left, right))
          << a << " vs " << b;
    }
  }
}

// lstrcmpiA alone takes these as equal; they stay apart, as the folding
// contract has them on every system.
TEST(WindowsNamesMatch, TheLocaleNeverJoinsWhatTheFoldingKeepsApart) {
  static const struct {
    std::string a;
    std::string b;
    bool match;
  } kCases[] = {
      {"Stra\xDF"
       "e",
       "STRASSE", false},             // sharp s spelt out
      {"\xE6ther", "AEther", false},  // the ligature spelt out
      {"co\xADop", "coop", false},    // a soft hyphen
      {"\xAD"
       "ab",
       "ab\xAD", false},     // ... moved
      {"^", "\x88", false},  // circumflex and modifier letter
      {"Stra\xDF"
       "e",
       "STRA\xDF"
       "E",
       true},
      {"\xC4rger", "\xE4RGER", true},
      // A zero byte ends no comparison early.
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NamesMatch(c.a, c.b), c.match)
        << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(NamesMatch(c.b, c.a), c.match)
        << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

}  // namespace
}  // namespace morvalt
