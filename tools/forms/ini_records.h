// The records of an INI text as its lines give them, in UTF-8 and with the
// line each stands on: namesakes are merged here as the dialect's programs
// merge them, before anything is built.

#ifndef MORVALT_TOOLS_FORMS_INI_RECORDS_H_
#define MORVALT_TOOLS_FORMS_INI_RECORDS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "forms/exchange_forms.h"

namespace morvalt {

struct IniKeyRecord {
  std::string name, value, memo;
  size_t line = 0;
};

struct IniSectionRecord {
  std::string name, memo;
  size_t line = 0;
  std::vector<IniKeyRecord> keys;
};

struct IniRecords {
  bool has_memo = false;
  std::string memo;
  size_t memo_line = 0;
  std::vector<IniSectionRecord> sections;
  std::vector<size_t> skipped_lines;  // lines the dialect ignores
};

struct MergedNamesakes {
  size_t sections = 0, keys = 0;
};

// Folds each section into the first of its name (exact), and then each key
// into the first of its name in that section (exact, or ASCII letter case
// aside): the first keeps its place and name and takes the value of the
// last (kLast) or keeps its own (kFirst), and the memo of the one whose
// value it keeps, or its own when that one has none. kKeep changes nothing.
MergedNamesakes MergeNamesakes(IniDuplicates how, bool names_ignore_case,
                               IniRecords* records);

// Appends the records to `cfg`, which must be empty. Throws ToolError
// (ErrorKind::kRefused) for the first text the file cannot hold, naming
// `input` and the record's line; a character the code page lacks, which
// UTF-8 holds, points to --encoding utf-8.
void BuildIniRecords(const IniRecords& records, const std::string& input,
                     const CodePage& page, Config* cfg);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_FORMS_INI_RECORDS_H_
