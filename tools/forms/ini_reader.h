// Reads INI text, line by line, into records by one dialect's rules and
// spelling; nothing is built or merged yet.

#ifndef MORVALT_TOOLS_FORMS_INI_READER_H_
#define MORVALT_TOOLS_FORMS_INI_READER_H_

#include <string>

#include "forms/exchange_forms.h"
#include "forms/ini_records.h"

namespace morvalt {

// `utf8` read in `dialect`, which is not kAuto. Throws ToolError
// (ErrorKind::kBadInput) naming `input` and the line for a line the dialect
// does not read.
IniRecords ReadIniRecords(const std::string& utf8, const std::string& input,
                          IniDialect dialect);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_FORMS_INI_READER_H_
