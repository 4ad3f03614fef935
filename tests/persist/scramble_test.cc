// The XOR scramble of the body text with the password.

#include "persist/scramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "persist/persist_test_util.h"

namespace morvalt {
namespace {

using morvalt_test::Escaped;

// Byte i of the text is XORed with password byte i modulo the password length. In "abcde" with
// "\x01\x02", 'c' (0x63) is at index 2, meets 0x01 again and becomes 0x62.
TEST(ScrambleBodyText, XorsEachByteWithThePasswordByteItMeets) {
  static const struct {
    std::string text;
    std::string password;
    std::string scrambled;
  } kCases[] = {
      {"abc", "\x01", "\x60\x63\x62"},
      {"abcde", "\x01\x02", "\x60\x60\x62\x66\x64"},  // the password repeats
      {"ab", "\x01\x02\x04\x08", "\x60\x60"},         // longer than the text
      {"\xFF\x80", "\x0F", "\xF0\x8F"},
      {"", "pw", ""},
  };
  for (const auto& c : kCases) {
    // The scramble works in place, so each case runs on a copy of its table entry.
    std::string text = c.text;
    ScrambleBodyText(&text[0], text.size(), c.password);
    EXPECT_EQ(Escaped(text), Escaped(c.scrambled)) << Escaped(c.text);
  }
}

TEST(ScrambleBodyText, IsItsOwnInverse) {
  const std::string original = morvalt_test::NoiseBytes(1000, 1);
  // Most of these lengths do not divide 1000, so the last repetition is cut short: with 7, only 6
  // password bytes are used at the end.
  for (size_t n : {1, 2, 3, 7, 245, 255}) {
    const std::string password = morvalt_test::NoiseBytes(n, 2);
    std::string text = original;
    ScrambleBodyText(&text[0], text.size(), password);
    // Without this check a scramble that did nothing would pass as its own inverse.
    EXPECT_NE(text, original) << n;
    ScrambleBodyText(&text[0], text.size(), password);
    EXPECT_EQ(text, original) << n;
  }
}

TEST(ScrambleBodyText, EmptyPasswordLeavesTheText) {
  std::string text = "<cfg:mem></cfg:mem>";
  ScrambleBodyText(&text[0], text.size(), "");
  EXPECT_EQ(text, "<cfg:mem></cfg:mem>");
}

TEST(ScrambleBodyText, ByteEqualToItsPasswordByteBecomesZero) {
  // The text is counted, not zero-terminated: the bytes after a zero are
  // scrambled too, and unscrambling gives them all back.
  std::string text = "axcxe";
  ScrambleBodyText(&text[0], text.size(), "x");
  // 'a' ^ 'x' is 0x61 ^ 0x78 = 0x19. The explicit length 5 keeps the literal from ending at its
  // first zero.
  EXPECT_EQ(text, std::string("\x19\0\x1b\0\x1d", 5));
  ScrambleBodyText(&text[0], text.size(), "x");
  EXPECT_EQ(text, "axcxe");
}

TEST(ScrambleBodyText, InPiecesAsInOneGo) {
  const std::string password = "abcdefg";
  std::string whole = "The quick brown fox jumps over the lazy dog, twice.";
  std::string pieces = whole;
  ScrambleBodyText(&whole[0], whole.size(), password);
  for (size_t at = 0; at < pieces.size(); at += 5) {
    const size_t size = std::min<size_t>(5, pieces.size() - at);
    // The last argument is the piece's offset in the whole text. The second piece starts at 5 and
    // so must meet 'f'; without the offset it would start over at 'a'.
    ScrambleBodyText(&pieces[at], size, password, at);
  }
  EXPECT_EQ(pieces, whole);
}

}  // namespace
}  // namespace morvalt
