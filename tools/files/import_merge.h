// import --merge: the input's sections, keys and memos are added to a
// configuration or overwrite their namesakes there; the rest stays.

#ifndef MORVALT_TOOLS_FILES_IMPORT_MERGE_H_
#define MORVALT_TOOLS_FILES_IMPORT_MERGE_H_

#include <string>

#include "store/records.h"

namespace morvalt {

struct MergeOptions {
  // Only the input's sections of this name (a file text, matched without
  // regard to letter case), and not the file memo; null: everything.
  const std::string* section = nullptr;
  // The input keeps no integer marks (INI): a key that has one keeps it
  // when its new value is an integer in the form the file keeps.
  bool keep_integer_marks = false;
};

// Namesakes match by occurrence, as in the file: the second input section
// whose name matches "a" goes into the second such section of `cfg`, and is
// appended when `cfg` has only one; keys likewise within their sections. A
// matched record keeps its name and position and takes the input's value
// and integer mark, and its memo unless the input's is empty. The file memo
// likewise.
void MergeImport(Config& cfg, const Config& input, const MergeOptions& options);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_FILES_IMPORT_MERGE_H_
