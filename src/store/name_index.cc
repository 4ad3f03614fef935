// Hashing and comparing names for the name index, eight bytes at a time.
// Bytes fold through the names' own folding table (ASCII by arithmetic where
// the table folds it plainly), so hashing never disagrees with NamesMatch.

#include "store/name_index.h"

#include <array>
#include <cstring>

#include "platform/nocase.h"

namespace morvalt {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The names' folding table and whether it folds ASCII exactly as A to Z
// to a to z, which the eight-bytes-at-once path below assumes: not every
// code page does (Turkish pairs "I" with the dotless i). NameFolding() is
// built on first use, never while a DLL is being loaded.
struct Folding {
  const FoldTable& table;
  bool ascii_folds_a_to_z;
};

bool FoldsAsciiAToZ(const FoldTable& table) {
  for (int c = 0; c < 0x80; ++c) {
    const int plain = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    if (table[c] != plain) return false;
  }
  return true;
}

inline const Folding& TheFolding() {
  static const Folding folding{NameFolding(), FoldsAsciiAToZ(NameFolding())};
  return folding;
}

inline uint64_t Load8(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

inline uint64_t Load4(const char* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

// The bytes of a name of 1 to 7 bytes in one word, read without touching a
// byte beyond it; every byte is in it, some twice. The same name always
// gives the same word, and every step below treats the eight bytes of a
// word alike, so byte order is no matter.
inline uint64_t LoadShort(const char* bytes, size_t length) {
  if (length >= 4) return Load4(bytes) | (Load4(bytes + length - 4) << 32);
  return static_cast<unsigned char>(bytes[0]) |
         static_cast<uint64_t>(static_cast<unsigned char>(bytes[length / 2]))
             << 8 |
         static_cast<uint64_t>(static_cast<unsigned char>(bytes[length - 1]))
             << 16;
}

// Every byte of `word` folded. Where ASCII folds only A to Z, a word of
// ASCII is folded eight bytes at once; any other byte takes the table.
inline uint64_t Folded(uint64_t word) {
  const Folding& folding = TheFolding();
  if ((word & kHighBits) == 0 && folding.ascii_folds_a_to_z) {
    const uint64_t above_z = word + 0x2525252525252525ull;  // byte > 'Z'
    const uint64_t from_a = word + 0x3F3F3F3F3F3F3F3Full;   // byte >= 'A'
    return word | ((from_a & ~above_z & kHighBits) >> 2);
  }
  uint64_t folded = 0;
  for (int shift = 56; shift >= 0; shift -= 8) {
    folded = (folded << 8) | folding.table[(word >> shift) & 0xFF];
  }
  return folded;
}

inline uint64_t Step(uint64_t hash, uint64_t word) {
  hash = (hash ^ Folded(word)) * 0xC2B2AE3D27D4EB4Full;
  return (hash << 31) | (hash >> 33);
}

inline uint64_t Mix(uint64_t value) {
  value ^= value >> 31;
  value *= 0x7FB5D329728EA185ull;
  value ^= value >> 27;
  value *= 0x81DADEF4BC2DD44Dull;
  return value ^ (value >> 33);
}

// True when the two names of `length` bytes are the same bytes.
inline bool SameBytes(const char* a, const char* b, size_t length) {
  if (length >= 8) {
    size_t at = 0;
    for (; at + 8 < length; at += 8) {
      if (Load8(a + at) != Load8(b + at)) return false;
    }
    // The last eight bytes, overlapping those already compared.
    return Load8(a + length - 8) == Load8(b + length - 8);
  }
  // For up to 7 bytes the word holds every byte.
  return length == 0 || LoadShort(a, length) == LoadShort(b, length);
}

// True when the names of `length` bytes differ under folding in their first
// or last eight bytes (or all of them): such names never match, and most
// names compared in a scan are told apart here, without a byte loop.
inline bool FoldedEndsDiffer(const char* a, const char* b, size_t length) {
  if (length >= 8) {
    return Folded(Load8(a)) != Folded(Load8(b)) ||
           Folded(Load8(a + length - 8)) != Folded(Load8(b + length - 8));
  }
  return length != 0 &&
         Folded(LoadShort(a, length)) != Folded(LoadShort(b, length));
}

}  // namespace

uint64_t FoldedNameHash(std::string_view name) {
  const char* bytes = name.data();
  const size_t length = name.size();
  uint64_t hash = 0x9E3779B97F4A7C15ull * (length + 1);
  if (length >= 8) {
    size_t at = 0;
    for (; at + 8 < length; at += 8) hash = Step(hash, Load8(bytes + at));
    // The last eight bytes, overlapping those already taken.
    hash = Step(hash, Load8(bytes + length - 8));
  } else if (length > 0) {
    hash = Step(hash, LoadShort(bytes, length));
  }
  return Mix(hash);
}

bool SameFoldedNameOfLength(const char* a, const char* b, size_t length) {
  if (SameBytes(a, b, length)) return true;
  return !FoldedEndsDiffer(a, b, length) &&
         FoldedNamesMatch(std::string_view(a, length),
                          std::string_view(b, length));
}

// NamesMatch never holds for names that differ under folding.
bool SameNameOfLength(const char* a, const char* b, size_t length) {
  if (SameBytes(a, b, length)) return true;
  return !FoldedEndsDiffer(a, b, length) &&
         NamesMatch(std::string_view(a, length), std::string_view(b, length));
}

}  // namespace morvalt
