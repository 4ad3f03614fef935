// Integers held as decimal text: reading by the rules of the C run-time's
// atol with a 32-bit long, and writing in the "%d" form.

#ifndef MORVALT_STORE_INTEGER_TEXT_H_
#define MORVALT_STORE_INTEGER_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace morvalt {

// Skips leading white space (space, \t, \n, \v, \f, \r), takes one optional
// sign and the decimal digits after it; the rest is ignored. No digits give
// 0; a number beyond the 32-bit range saturates at INT32_MIN or INT32_MAX.
int32_t ParseInteger(std::string_view text);

// The "%d" form: a minus sign for negatives, digits without leading zeros.
std::string FormatInteger(int32_t value);

// True when `text` is exactly FormatInteger of some 32-bit integer.
bool IsCanonicalInteger(std::string_view text);

}  // namespace morvalt

#endif  // MORVALT_STORE_INTEGER_TEXT_H_
