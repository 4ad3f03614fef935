// The case folding of names: the Windows-1252 rule as one table of cases,
// and what every folding table must hold for the name index.

#include "platform/nocase.h"

#include <gtest/gtest.h>

#include <string>

namespace morvalt {
namespace {

TEST(NamesMatch, Windows1252Table) {
  // Windows folds by its ANSI code page (nocase_windows_test.cc); in 1252,
  // and on every POSIX system, by this rule.
  if (NameFolding() != Windows1252Folding()) {
    GTEST_SKIP() << "names fold by another code page here";
  }
  static const struct {
    std::string a;
    std::string b;
    bool match;
  } kCases[] = {
      {"", "", true},
      {"View", "VIEW", true},
      {"width", "WiDtH", true},
      {"Port", "Port ", false},  // no trimming
      {"Port", "Por", false},
      {"a_1", "A_1", true},
      {"[", "{", false},  // 0x5B and 0x7B are no letters
      {"@", "`", false},
      {"\xC0\xD6\xD8\xDE", "\xE0\xF6\xF8\xFE", true},  // Latin-1 letters
      {"\xD7", "\xF7", false},  // multiplication and division signs
      {"\xDF", "\xFF", false},  // sharp s has no capital here
      {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", true},
      {"\x8A", "\x8B", false},
      {"\x80", "\x80", true},
      {"\xC4rger", "\xE4RGER", true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NamesMatch(c.a, c.b), c.match)
        << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(NamesMatch(c.b, c.a), c.match)
        << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

TEST(NamesMatch, Windows1252RuleFoldsExactlyItsLetters) {
  // The rule itself, whatever this system folds by: 26 ASCII pairs, 30 of
  // the Latin-1 block and four more; every other byte alone.
  const FoldTable& fold = Windows1252Folding();
  int joined = 0;
  for (int c = 0; c < 256; ++c) {
    if (fold[c] != c) {
      ++joined;
      EXPECT_EQ(fold[fold[c]], fold[c]) << c;
    }
  }
  EXPECT_EQ(joined, 26 + 30 + 4);
  EXPECT_EQ(fold['Q'], 'q');
  EXPECT_EQ(fold[0xDE], 0xFE);
  EXPECT_EQ(fold[0x9F], 0xFF);
  EXPECT_EQ(fold[0xD7], 0xD7);
  EXPECT_EQ(fold[0xDF], 0xDF);
#ifndef _WIN32
  EXPECT_EQ(&NameFolding(), &Windows1252Folding());
#endif
}

TEST(NamesMatch, FoldingIsIdempotentAndAgreesWithTheMatch) {
  // The name index hashes folded bytes and groups by FoldedNamesMatch:
  // a folded byte folds to itself, and the match takes a byte and its
  // folding as one name.
  for (int c = 0; c < 256; ++c) {
    const unsigned char folded = FoldCase(static_cast<unsigned char>(c));
    EXPECT_EQ(FoldCase(folded), folded) << c;
    EXPECT_TRUE(FoldedNamesMatch(std::string(1, static_cast<char>(c)),
                                 std::string(1, static_cast<char>(folded))))
        << c;
  }
}

TEST(NamesMatch, FoldCaseJoinsTheLettersOfEveryCodePage) {
  // Whatever the code page, ASCII letters fold together and the bytes
  // beside them, which differ by the same bit, stay apart.
  for (unsigned char upper = 'A'; upper <= 'Z'; ++upper) {
    const unsigned char lower = static_cast<unsigned char>(upper + 32);
    EXPECT_EQ(FoldCase(upper), FoldCase(lower)) << upper;
    EXPECT_NE(FoldCase(upper), FoldCase('0')) << upper;
  }
  static const struct {
    unsigned char a;
    unsigned char b;
  } kApart[] = {{'@', '`'}, {'[', '{'},  {'\\', '|'}, {']', '}'},
                {'^', '~'}, {'_', 0x7F}, {'0', 0x10}, {'1', 0x11}};
  for (const auto& pair : kApart) {
    EXPECT_NE(FoldCase(pair.a), FoldCase(pair.b)) << pair.a << " " << pair.b;
  }
}

}  // namespace
}  // namespace morvalt
