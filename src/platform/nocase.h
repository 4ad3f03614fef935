// Case-insensitive comparison of 8-bit section and key names.
//
// Contract: ASCII letters and the letters of Windows-1252 (0xC0-0xD6 with
// 0xE0-0xF6, 0xD8-0xDE with 0xF8-0xFE, 0x8A/0x9A, 0x8C/0x9C, 0x8E/0x9E,
// 0x9F/0xFF) match their other case. Every other byte, 0xD7, 0xF7 and 0xDF
// included, matches only itself. The same on every operating system.

#ifndef MORVALT_PLATFORM_NOCASE_H_
#define MORVALT_PLATFORM_NOCASE_H_

#include <string_view>

namespace morvalt {

// The lower-case form of one byte under the contract above.
unsigned char FoldCase(unsigned char c);

// True when `a` and `b` are equal under the contract above. Folding maps one
// byte to one byte, so texts of different lengths never match.
bool NamesMatch(std::string_view a, std::string_view b);

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_NOCASE_H_
