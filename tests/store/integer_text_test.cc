// Integers held as text: reading by atol rules with a 32-bit long, the "%d"
// form, and which texts are exactly that form.

#include "store/integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace morvalt {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(ParseInteger, ReadsLikeAtolWithA32BitLong) {
  static const struct {
    std::string text;
    int32_t value;
  } kCases[] = {
      {"0", 0},
      {"42", 42},
      {" -42 apples", -42},
      {"+7", 7},
      {"3.9", 3},
      {"1e3", 1},
      {"12 34", 12},
      {"0x1F", 0},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"+", 0},
      {"- 5", 0},  // no space between sign and digits
      {"+-5", 0},  // one sign only
      {"--5", 0},
      {"\t\n\v\f\r 12", 12},
      {"\t\n\v\f\r -12", -12},
      {"\xA0"
       "5",
       0},  // a non-breaking space is no white space
      {"\x1C"
       "5",
       0},
      {"0000000000000000000000000042", 42},  // leading zeros never overflow
      {"-0", 0},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {"2147483648", kMax},
      {"-2147483649", kMin},
      {"4294967296", kMax},  // 2^32 must not wrap to 0
      {"4294967297", kMax},
      {"-4294967296", kMin},
      {"-4294967295", kMin},  // would wrap to 1 in 32 bits
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},   // past 64 bits as well
      {"18446744073709551617", kMax},  // 2^64 + 1 must not wrap to 1
      {"-18446744073709551617", kMin},
      {std::string(400, '9'), kMax},
      {"-" + std::string(400, '9'), kMin},
      {std::string("7\0"
                   "8",
                   3),
       7},  // stops at an embedded zero byte
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseInteger(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ParseInteger, StopsAtTheEndOfTheView) {
  const std::string text = "123456";
  EXPECT_EQ(ParseInteger(std::string_view(text.data(), 3)), 123);
  EXPECT_EQ(ParseInteger(std::string_view(text.data(), 0)), 0);
  const std::string spaces = "   9";
  EXPECT_EQ(ParseInteger(std::string_view(spaces.data(), 3)), 0);
}

TEST(FormatInteger, WritesThePercentDForm) {
  static const struct {
    int32_t value;
    const char* text;
  } kCases[] = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {100, "100"},
      {-100, "-100"},
      {kMax, "2147483647"},
      {kMin, "-2147483648"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FormatInteger(c.value), c.text) << c.value;
  }
}

TEST(IntegerText, FormattedValuesReadBackAndAreCanonical) {
  static const int32_t kValues[] = {0,     1,    -1,   9,        10,      -10,
                                    65535, kMax, kMin, kMax - 1, kMin + 1};
  for (int32_t value : kValues) {
    const std::string text = FormatInteger(value);
    EXPECT_EQ(ParseInteger(text), value) << text;
    EXPECT_TRUE(IsCanonicalInteger(text)) << text;
  }
}

TEST(IsCanonicalInteger, RefusesEveryOtherSpelling) {
  static const std::string kRefused[] = {
      "",
      "007",
      "00",
      "+1",
      " 1",
      "1 ",
      "\t1",
      "-0",
      "-",
      "+",
      "1.0",
      "0x1",
      "1e3",
      "abc",
      "2147483648",
      "-2147483649",
      "4294967296",
      "12345678901",
      "99999999999",
      "-99999999999",
      std::string(400, '9'),
      std::string("1\0", 2),
  };
  for (const auto& text : kRefused) {
    EXPECT_FALSE(IsCanonicalInteger(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace morvalt
