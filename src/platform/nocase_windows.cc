// Name comparison on Windows: the folding table of the process's ANSI code
// page, each letter joined with its other case only where lstrcmpiA agrees,
// and lstrcmpiA asked again for whole names.

#include <windows.h>

#include <string>

#include "platform/nocase.h"

namespace morvalt {
namespace {

// lstrcmpiA's word on two one-byte texts.
bool EqualToLstrcmpi(unsigned char a, unsigned char b) {
  const char left[2] = {static_cast<char>(a), '\0'};
  const char right[2] = {static_cast<char>(b), '\0'};
  return lstrcmpiA(left, right) == 0;
}

// The character byte `c` is by itself in the ANSI code page, or false: a
// lead byte of a double-byte code page is none, nor is any byte >= 0x80 when
// the code page is UTF-8.
bool Decode(unsigned char c, wchar_t& character) {
  const char byte = static_cast<char>(c);
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, &character,
                             1) == 1;
}

// The one byte that is `character` in the ANSI code page, or false. Only an
// exact round trip counts: a best-fit stand-in ('M' for a Greek capital mu)
// is no letter's other case.
bool Encode(wchar_t character, unsigned char& c) {
  char byte = 0;
  if (WideCharToMultiByte(CP_ACP, 0, &character, 1, &byte, 1, nullptr,
                          nullptr) != 1) {
    return false;
  }
  wchar_t back = 0;
  if (!Decode(static_cast<unsigned char>(byte), back) || back != character) {
    return false;
  }
  c = static_cast<unsigned char>(byte);
  return true;
}

// `c` mapped by LCMapStringW (`how` is LCMAP_LOWERCASE or LCMAP_UPPERCASE),
// or `c` itself where the other case is no single byte of the code page.
unsigned char MapCase(unsigned char c, DWORD how) {
  wchar_t character = 0;
  wchar_t mapped = 0;
  unsigned char out = c;
  if (Decode(c, character) &&
      LCMapStringW(LOCALE_USER_DEFAULT, how, &character, 1, &mapped, 1) == 1 &&
      Encode(mapped, out)) {
    return out;
  }
  return c;
}

unsigned char Root(FoldTable& parent, unsigned char c) {
  while (parent[c] != c) c = parent[c] = parent[parent[c]];
  return c;
}

FoldTable BuildCodePageTable() {
  FoldTable lower{};
  FoldTable parent{};
  for (int c = 0; c < 256; ++c) {
    parent[c] = static_cast<unsigned char>(c);
    lower[c] = MapCase(static_cast<unsigned char>(c), LCMAP_LOWERCASE);
  }
  // Each byte joins its lower and its upper case where lstrcmpiA takes the
  // two as equal. Byte 0 stays alone: it ends lstrcmpiA's texts.
  for (int c = 1; c < 256; ++c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    for (unsigned char other : {lower[c], MapCase(byte, LCMAP_UPPERCASE)}) {
      if (other != 0 && other != byte && EqualToLstrcmpi(byte, other)) {
        parent[Root(parent, byte)] = Root(parent, other);
      }
    }
  }
  // Each group folds to its first member that is its own lower case (to
  // one of them when none is). A member goes on its own unless lstrcmpiA
  // finds it equal to every member kept before it, so that no two bytes
  // fold alike that lstrcmpiA tells apart, should its equality not chain.
  // Nothing here allocates: the table may be built inside any export.
  FoldTable table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
  for (int root = 0; root < 256; ++root) {
    if (parent[root] != root) continue;
    int head = -1;
    for (int c = 0; c < 256 && head < 0; ++c) {
      if (Root(parent, static_cast<unsigned char>(c)) == root &&
          lower[c] == c) {
        head = c;
      }
    }
    if (head < 0) head = root;  // the members fold to no member: keep one
    FoldTable kept{};
    size_t kept_count = 0;
    kept[kept_count++] = static_cast<unsigned char>(head);
    for (int c = 0; c < 256; ++c) {
      if (c == head || Root(parent, static_cast<unsigned char>(c)) != root) {
        continue;
      }
      bool joins = true;
      for (size_t i = 0; i < kept_count && joins; ++i) {
        joins = EqualToLstrcmpi(static_cast<unsigned char>(c), kept[i]);
      }
      if (joins) {
        table[c] = static_cast<unsigned char>(head);
        kept[kept_count++] = static_cast<unsigned char>(c);
      }
    }
  }
  return table;
}

}  // namespace

const FoldTable& NameFolding() {
  // Built once, on first use; the code page is the process's for its life.
  static const FoldTable table = BuildCodePageTable();
  return table;
}

bool NamesMatch(std::string_view a, std::string_view b) {
  // lstrcmpiA may narrow the folding (a locale that compares a longer text
  // otherwise) but never widen it (different lengths, ligatures, soft
  // hyphens): the folded hash of the name index holds for every pair that
  // matches.
  if (!FoldedNamesMatch(a, b)) return false;
  if (a == b) return true;
  // lstrcmpiA stops at a zero byte, so such texts keep the folding's word.
  if (a.find('\0') != std::string_view::npos) return true;
  // lstrcmpiA wants terminated texts; short names stay in the strings' own
  // buffers.
  const std::string left(a);
  const std::string right(b);
  return lstrcmpiA(left.c_str(), right.c_str()) == 0;
}

}  // namespace morvalt
