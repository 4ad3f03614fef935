// Case-insensitive comparison of 8-bit section and key names.
//
// The folding contract: ASCII letters and the letters of Windows-1252
// (0xC0-0xD6 with 0xE0-0xF6, 0xD8-0xDE with 0xF8-0xFE, 0x8A/0x9A, 0x8C/0x9C,
// 0x8E/0x9E, 0x9F/0xFF) match their other case. Every other byte, 0xD7, 0xF7
// and 0xDF included, matches only itself. FoldCase and FoldedNamesMatch
// follow it on every operating system.
//
// NamesMatch is the comparison the records use. On POSIX systems it is
// FoldedNamesMatch (nocase_posix.cc). On Windows (nocase_windows.cc) two
// names match when they match under the folding contract and lstrcmpiA,
// under the user's locale, finds them equal too. With the Western code page
// that is the folding contract exactly. lstrcmpiA alone would also take
// texts of other bytes as equal ("\xDF" and "ss", "\xE6" and "ae", a soft
// hyphen 0xAD counts for nothing); those stay apart, as on every system.

#ifndef MORVALT_PLATFORM_NOCASE_H_
#define MORVALT_PLATFORM_NOCASE_H_

#include <string_view>

namespace morvalt {

// The lower-case form of one byte under the folding contract.
unsigned char FoldCase(unsigned char c);

// True when `a` and `b` are equal under the folding contract. Folding maps
// one byte to one byte, so texts of different lengths never match.
bool FoldedNamesMatch(std::string_view a, std::string_view b);

// True when `a` and `b` name the same section or key on this operating
// system (see above). Equal texts always match.
bool NamesMatch(std::string_view a, std::string_view b);

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_NOCASE_H_
