// What sets the INI dialects apart beyond their escapes (where names and
// values end, which lines continue a value, what a line without '=' is), and
// the dialect that auto reads a text in.

#ifndef MORVALT_TOOLS_FORMS_INI_DIALECT_H_
#define MORVALT_TOOLS_FORMS_INI_DIALECT_H_

#include <cstdint>
#include <string>

#include "forms/exchange_forms.h"

namespace morvalt {

struct IniRules {
  // The white space trimmed around names and values, and before a line.
  enum class Blanks {
    kSpaceTab,  // ' ' and '\t'
    kAscii,     // also '\v', '\f' and '\r', as GLib's key files skip
    kUnicode    // every Unicode space (U+00A0, U+3000, ...), as Python's
                // str.strip() takes
  };
  enum class Continuation {
    kNone,       // an indented line without '=' after a key is refused
    kBackslash,  // an odd backslash at the end joins the next line (systemd)
    kIndent      // a line indented deeper than its key's goes on with the
                 // value, blank lines in between included (configparser)
  };
  enum class Valueless {
    kRefused,  // "expected NAME = VALUE"
    kEmpty,    // the key with the empty value
    kSkipped   // ignored, and told
  };

  Blanks blanks;
  bool keeps_trailing_blanks;  // a value's trailing blanks are text
  bool colon_delimits;         // ':' ends a name as '=' does
  Continuation continuation;
  Valueless valueless;
  IniDuplicates duplicates;  // what IniDuplicates::kDialect means
  bool names_ignore_case;    // namesakes by ASCII letter case aside
};

// The rules of `dialect`, which is not kAuto.
const IniRules& RulesOf(IniDialect dialect);

bool IsIniBlank(uint32_t code_point, IniRules::Blanks blanks);

// Whether `line` is kIniExportMark, blanks after it aside.
bool IsIniExportMark(const std::string& line);

// The dialect kAuto stands for in `utf8`: kExport when its first line is
// the export's mark, kDesktop when it has a [Desktop Entry] group,
// kSystemd when it has sections and all are a systemd unit's ([Unit],
// [Install], [Service], [Socket], [Timer], ...), else kPlain.
IniDialect ChooseIniDialect(const std::string& utf8);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_FORMS_INI_DIALECT_H_
