// Name comparison on Windows: the folding contract, narrowed by lstrcmpiA
// under the user's locale, so that names match only where the system's own
// comparison agrees; with the Western code page the two are the same.

#include <windows.h>

#include <string>

#include "platform/nocase.h"

namespace morvalt {

bool NamesMatch(std::string_view a, std::string_view b) {
  // lstrcmpiA may narrow the folding (a locale that folds a letter
  // otherwise) but never widen it (different lengths, ligatures, soft
  // hyphens): a file's names then behave alike on every system, and the
  // folded hash of the name index holds for every pair that matches.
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
