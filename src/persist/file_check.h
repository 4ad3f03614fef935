// A complete verification of a file image, for tools that inspect files:
// every part is measured and each defect described, where opening only
// accepts or refuses. Bytes in memory only, no paths.

#ifndef MORVALT_PERSIST_FILE_CHECK_H_
#define MORVALT_PERSIST_FILE_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "store/format_version.h"

namespace morvalt {

// What a file holds, as far as the checks got.
struct FileFacts {
  bool header_read = false;
  FormatVersion version = FormatVersion::kVersion20;  // once header_read
  size_t file_size = 0;
  int64_t text_length = 0;  // L as the header states it
  int64_t body_length = 0;  // B as the header states it (version 2.0)
  size_t body_size = 0;     // bytes a reader takes as the body
  size_t block_size = 0;    // bytes a reader takes as the password block
  bool has_password = false;
  // The header's body length reaches past the end of the file: the file
  // was most likely cut short.
  bool body_past_end = false;
  size_t inflated_size = 0;  // what the body inflates to
  size_t sections = 0;
  size_t keys = 0;
};

struct FileProblem {
  std::string what;
  // True when opening refuses the file for this defect; false when it opens
  // the file all the same, although no save writes such a file.
  bool refused = false;
};

struct FileCheck {
  FileFacts facts;
  std::vector<FileProblem> problems;  // none: the file is sound
  std::vector<std::string> notes;     // remarks that are no defect
};

// The first stage, which needs no password: the header, the lengths and the
// password block. Returns false when a problem stops the check there (the
// header cannot be read, the file is longer than its header allows, or the
// password block does not inflate), so that there is nothing a password
// could decode.
bool CheckFileParts(std::string_view file, FileCheck* check);

// The second stage, once CheckFileParts returned true for the same `file`:
// inflates and unscrambles the body with `password`, checks the text and
// counts sections and keys. A body that does not inflate in a file whose
// body length reaches past its end is one defect, the file cut short, that
// opening refuses. Returns kWrongPassword, adding nothing, when a
// version 2.0 file stores another password, and reading's own refusal for a
// file that CheckFileParts stopped at; OK otherwise, the defects being in
// `check`.
Status CheckFileText(std::string_view file, std::string_view password,
                     FileCheck* check);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_FILE_CHECK_H_
