// Case-insensitive comparison of 8-bit section and key names.
//
// Names fold byte by byte through one 256-entry table, NameFolding(): each
// byte goes to the lower-case form of its letter, or stays itself. Folding
// maps one byte to one byte, so texts of different lengths never match, and
// it is idempotent, so names equal under folding have equal folded forms
// (the name index groups and hashes by them).
//
// The Windows-1252 rule, Windows1252Folding(): ASCII letters and the letters
// of Windows-1252 (0xC0-0xD6 with 0xE0-0xF6, 0xD8-0xDE with 0xF8-0xFE,
// 0x8A/0x9A, 0x8C/0x9C, 0x8E/0x9E, 0x9F/0xFF) match their other case; every
// other byte, 0xD7, 0xF7 and 0xDF included, matches only itself. POSIX
// systems, which have no Windows code pages of their own, fold by it
// (nocase_posix.cc).
//
// On Windows (nocase_windows.cc) the table comes from the process's ANSI code
// page: each byte that is a character by itself folds to its lower case
// there, where lstrcmpiA agrees that the two are equal, so in code page 1252
// it is the Windows-1252 rule. Two names then match when they match under the
// table and lstrcmpiA, under the user's locale, finds them equal too.
// lstrcmpiA alone would also take texts of other bytes as equal ("\xDF" and
// "ss", "\xE6" and "ae", a soft hyphen 0xAD counts for nothing, "^" and
// 0x88); those stay apart, as on every system. In a double-byte code page
// only single-byte characters fold (ASCII), and the two bytes of any other
// character must be equal.

#ifndef MORVALT_PLATFORM_NOCASE_H_
#define MORVALT_PLATFORM_NOCASE_H_

#include <array>
#include <string_view>

namespace morvalt {

// The folded form of every byte value.
using FoldTable = std::array<unsigned char, 256>;

// The Windows-1252 rule (see above), on every operating system.
const FoldTable& Windows1252Folding();

// The table names fold by on this system: the Windows-1252 rule on POSIX,
// the ANSI code page's on Windows, built on first use. Never changes while
// the process runs.
const FoldTable& NameFolding();

// The folded form of one byte: NameFolding()[c].
unsigned char FoldCase(unsigned char c);

// True when `a` and `b` are equal under NameFolding(). Texts of different
// lengths never match.
bool FoldedNamesMatch(std::string_view a, std::string_view b);

// True when `a` and `b` name the same section or key on this operating
// system (see above). Equal texts always match; texts that differ under
// folding never do.
bool NamesMatch(std::string_view a, std::string_view b);

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_NOCASE_H_
