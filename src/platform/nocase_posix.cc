// Name comparison on POSIX systems, which offer none of their own for the
// Windows code pages: the Windows-1252 rule of nocase.h, byte for byte.

#include "platform/nocase.h"

namespace morvalt {

const FoldTable& NameFolding() { return Windows1252Folding(); }

bool NamesMatch(std::string_view a, std::string_view b) {
  return FoldedNamesMatch(a, b);
}

}  // namespace morvalt
