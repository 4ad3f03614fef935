// Decimal text to 32-bit integer and back.

#include "store/integer_text.h"

#include <limits>

namespace morvalt {

int32_t ParseInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate the magnitude in 64 bits and stop growing once it is beyond
  // every 32-bit value, so any number of digits saturates.
  const int64_t kBeyond = int64_t{1} << 32;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (magnitude < kBeyond) magnitude = magnitude * 10 + (text[i] - '0');
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  if (value > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

std::string FormatInteger(int32_t value) { return std::to_string(value); }

bool IsCanonicalInteger(std::string_view text) {
  // Checked in place, as every integer key of a file being opened is: an
  // optional minus, then digits without a leading zero, within range.
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > 10) return false;
  if (digits[0] == '0') return digits.size() == 1 && !negative;
  uint64_t magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
  }
  return magnitude <= (negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1);
}

}  // namespace morvalt
