// The two forms a configuration is exported to and imported from: JSON,
// which keeps everything exactly, and INI, a readable view.

#ifndef MORVALT_TOOLS_FORMS_EXCHANGE_FORMS_H_
#define MORVALT_TOOLS_FORMS_EXCHANGE_FORMS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "store/records.h"
#include "text/code_page.h"

namespace morvalt {

// JSON: {"memo": …, "sections": [{"name", "memo", "keys": [{"name",
// "value", "integer", "memo"}]}]}, in file order, duplicates kept, texts in
// UTF-8. Throws ToolError when a text does not convert from `page`.
std::string ExportJson(const Config& cfg, const CodePage& page);

// INI: kIniExportMark on the first line, then memos as "; " comment lines
// above what they belong to (the file memo first), "[section]" and "name =
// value" lines, blank lines between these blocks. Line breaks, backslashes,
// control characters and the characters that would change a line's meaning
// are written as escapes (\n, \r, \t, \\, \xNN). The integer mark is not
// kept. Throws as above.
std::string ExportIni(const Config& cfg, const CodePage& page);

// The first line of an INI export: input that starts with it is read with
// the export's escapes.
extern const char kIniExportMark[];

// How INI input writes its texts, and the rules of the programs that read
// it (docs/tool.md, "INI dialects").
enum class IniDialect {
  kAuto,     // kExport when the first line is kIniExportMark, kDesktop with a
             // [Desktop Entry] group, kSystemd when every section is one of a
             // systemd unit's, else kPlain
  kPlain,    // every character stands for itself, a backslash too
  kExport,   // the escapes of ExportIni, in names, values and comments
  kDesktop,  // desktop entries: \s \n \t \r \\ in values; others are text;
             // blanks at a value's end are kept
  kSystemd,  // units: a trailing backslash continues the line; a line
             // without '=' is skipped
  kPython    // configparser: ':' delimits too, indented lines continue the
             // value, a name alone has the empty value
};

// What becomes of keys of the same name in one section, and of sections
// of the same name, in INI input.
enum class IniDuplicates {
  kDialect,  // what the dialect's programs do: kKeep for plain and export,
             // kLast for the others
  kKeep,     // all kept, in order
  kLast,     // one key, in the first one's place, with the last one's value;
             // a repeated section continues the first
  kFirst     // as kLast, with the first one's value
};

// What an INI import did beyond reading the lines as written, to be told.
struct IniImportReport {
  IniDialect dialect = IniDialect::kPlain;  // the one read, never kAuto
  size_t merged_keys = 0;      // keys folded into an earlier namesake
  size_t merged_sections = 0;  // sections folded into an earlier namesake
  std::vector<size_t> skipped_lines;  // lines the dialect ignores
};

// Fill `cfg`, which must be empty, from an exported text. `input` names the
// input in messages. Throws ToolError: ErrorKind::kBadInput for text that is
// not of the form (in JSON also a member given twice or a number beyond the
// range of a double), ErrorKind::kRefused for the first text the file cannot
// hold (a closing tag, a character the code page lacks, a zero character, an
// integer key whose value is not an integer).
void ImportJson(const std::string& json, const std::string& input,
                const CodePage& page, Config* cfg);

// INI in UTF-8 (a byte order mark and UTF-16 are read too: input_text.h).
// Comment lines (";" or "#") directly above a section or key are its memo,
// those at the top up to a blank line the file memo; a comment may follow
// a section's ']'. Keys before the first section go to a section with the
// empty name. Where the dialect has no continuation lines, an indented line
// without '=' right after a key is refused as one. Every refusal names
// `input` and the line; a character the code page lacks points to
// --encoding utf-8. Every line is read before the first record is built, so
// a line not of the form is refused before a text the file cannot hold.
IniImportReport ImportIni(const std::string& ini, const std::string& input,
                          const CodePage& page, Config* cfg,
                          IniDialect dialect = IniDialect::kAuto,
                          IniDuplicates duplicates = IniDuplicates::kDialect);

// One key for `get --json`, its texts in UTF-8.
struct KeyJson {
  std::string section, key, value, memo;
  bool integer = false;
};

// {"section": …, "key": …, "value": …, "integer": …, "memo": …} and a line
// break.
std::string RenderKeyJson(const KeyJson& entry);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_FORMS_EXCHANGE_FORMS_H_
