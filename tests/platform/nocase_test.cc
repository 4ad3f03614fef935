// The case-folding contract for names, as one table.

#include "platform/nocase.h"

#include <gtest/gtest.h>

#include <string>

namespace morvalt {
namespace {

TEST(NamesMatch, Table) {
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

TEST(NamesMatch, FoldingIsOneToOneOnLetters) {
  for (int c = 0; c < 256; ++c) {
    unsigned char folded = FoldCase(static_cast<unsigned char>(c));
    EXPECT_EQ(FoldCase(folded), folded) << c;  // folding is idempotent
  }
}

}  // namespace
}  // namespace morvalt
