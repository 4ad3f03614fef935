// Hashing and comparing names for the name index, eight bytes at a time.
// Bytes fold through the names' own folding table (ASCII by arithmetic where
// the table folds it plainly), so hashing never disagrees with NamesMatch;
// the hash is SipHash-1-3 of the folded bytes under a key drawn per process,
// so a file cannot bring names that all fall into one slot.

#include "store/name_index.h"

#include <array>
#include <cstring>

#include "platform/nocase.h"
#include "platform/random_key.h"
#include "store/sip_hash.h"

namespace morvalt {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The names' folding table and whether it folds ASCII exactly as A to Z
// to a to z, which the eight-bytes-at-once path below assumes: not every
// code page does (Turkish pairs "I" with the dotless i). NameFolding() is
// built on first use, never while a DLL is being loaded; so is the key of
// this process's name hashes, drawn beside it (the first lookup of an
// indexed list, or a merge, draws both).
struct Folding {
  const FoldTable& table;
  bool ascii_folds_a_to_z;
  RandomKey hash_key;
};

bool FoldsAsciiAToZ(const FoldTable& table) {
  for (int c = 0; c < 0x80; ++c) {
    const int plain = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    if (table[c] != plain) return false;
  }
  return true;
}

inline const Folding& TheFolding() {
  static const Folding folding{NameFolding(), FoldsAsciiAToZ(NameFolding()),
                               DrawRandomKey()};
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
inline uint64_t Folded(uint64_t word, const Folding& folding) {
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

// The 0 to 7 bytes of a name's last, partial word, little-endian as
// SipHash reads them, the bytes above them zero; read without touching a
// byte beyond the name. Every byte sits at its own place, so folding the
// word folds each of them (a zero byte folds to itself).
inline uint64_t TailWord(const char* bytes, size_t length, size_t tail) {
  if (tail == 0) return 0;
  if (length >= 8) return Load8(bytes + length - 8) >> (8 * (8 - tail));
  const char* at = bytes + length - tail;
  if (tail >= 4) {
    return Load4(at) | Load4(at + tail - 4) << (8 * (tail - 4));
  }
  const auto byte = [at](size_t i) {
    return static_cast<uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
  };
  return byte(0) | byte(tail / 2) | byte(tail - 1);
}

inline uint64_t Folded(uint64_t word) { return Folded(word, TheFolding()); }

// SipHash-1-3 of the name's bytes folded under `folding`.
inline uint64_t FoldedHash(std::string_view name, const Folding& folding,
                           uint64_t k0, uint64_t k1) {
  const char* bytes = name.data();
  const size_t length = name.size();
  SipHash13 hash(k0, k1);
  size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    hash.Absorb(Folded(Load8(bytes + at), folding));
  }
  const uint64_t tail = TailWord(bytes, length, length - at);
  return hash.Finish(SipHash13::LastWord(Folded(tail, folding), length));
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

uint64_t FoldedNameHashWithKey(std::string_view name, uint64_t k0,
                               uint64_t k1) {
  return FoldedHash(name, TheFolding(), k0, k1);
}

uint64_t FoldedNameHash(std::string_view name) {
  const Folding& folding = TheFolding();
  return FoldedHash(name, folding, folding.hash_key.k0, folding.hash_key.k1);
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
