// Case folding for names: the Windows-1252 rule as a constant table, and the
// comparisons over whichever table this system folds by.

#include "platform/nocase.h"

namespace morvalt {
namespace {

constexpr FoldTable BuildWindows1252Table() {
  FoldTable table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
  for (int c = 'A'; c <= 'Z'; ++c)
    table[c] = static_cast<unsigned char>(c + 32);
  // Windows-1252 letters: the Latin-1 block, minus the multiplication sign.
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7) table[c] = static_cast<unsigned char>(c + 0x20);
  }
  table[0x8A] = 0x9A;  // S caron
  table[0x8C] = 0x9C;  // OE ligature
  table[0x8E] = 0x9E;  // Z caron
  table[0x9F] = 0xFF;  // Y diaeresis
  return table;
}

constexpr FoldTable kWindows1252 = BuildWindows1252Table();

}  // namespace

const FoldTable& Windows1252Folding() { return kWindows1252; }

unsigned char FoldCase(unsigned char c) { return NameFolding()[c]; }

bool FoldedNamesMatch(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const FoldTable& fold = NameFolding();
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold[static_cast<unsigned char>(a[i])] !=
        fold[static_cast<unsigned char>(b[i])]) {
      return false;
    }
  }
  return true;
}

}  // namespace morvalt
