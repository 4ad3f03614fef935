// The INI form. The export's escapes keep every line one line and every name
// and value exactly as it was, so an INI export imports back to the same
// texts (only the integer mark is lost); INI written elsewhere is read as its
// own programs read it (forms/ini_dialect.h).

#include <cstdio>

#include "forms/exchange_forms.h"
#include "forms/ini_dialect.h"
#include "forms/ini_reader.h"
#include "forms/ini_records.h"
#include "text/input_text.h"
#include "text/texts.h"

namespace morvalt {
namespace {

enum class Part { kSectionName, kKeyName, kValue, kMemoLine };

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", value);
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Escapes one UTF-8 text (a memo one line at a time) for its place in a
// line, so that reading the line gives the text back.
std::string Escape(const std::string& utf8, Part part) {
  std::string out;
  size_t first = 0, last = utf8.size();
  if (part != Part::kMemoLine) {
    // Blanks at either end would be trimmed away when read.
    while (first < last && IsBlank(utf8[first])) ++first;
    while (last > first && IsBlank(utf8[last - 1])) --last;
  }
  for (size_t at = 0; at < utf8.size();) {
    size_t start = at;
    uint32_t code_point = 0;
    if (!DecodeUtf8(utf8, &at, &code_point)) at = start + 1;  // not reached
    char c = utf8[start];
    bool at_edge = start < first || start >= last;
    if (at_edge) {
      out += Hex(static_cast<unsigned char>(c));
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t' && part != Part::kMemoLine) {
      out += "\\t";
    } else if ((code_point < 0x20 && c != '\t') ||
               (code_point >= 0x7F && code_point < 0xA0) ||
               (part == Part::kKeyName && c == '=') ||
               (part == Part::kKeyName && start == first &&
                (c == '[' || c == ';' || c == '#')) ||
               (part == Part::kSectionName && c == ']')) {
      out += Hex(code_point);
    } else {
      out.append(utf8, start, at - start);
    }
  }
  return out;
}

void AppendMemo(const std::string& memo, std::string* out) {
  size_t start = 0;
  for (;;) {
    size_t end = memo.find('\n', start);
    std::string line = Escape(memo.substr(start, end - start), Part::kMemoLine);
    *out += line.empty() ? ";\n" : "; " + line + "\n";
    if (end == std::string::npos) return;
    start = end + 1;
  }
}

}  // namespace

const char kIniExportMark[] = "; morvalt INI export 1";

std::string ExportIni(const Config& cfg, const CodePage& page) {
  // Blank lines keep the mark, the file memo and each section apart.
  std::string out = std::string(kIniExportMark) + "\n";
  if (!cfg.memo.empty()) {
    out += "\n";
    AppendMemo(ToUtf8Text(page, cfg.memo, "the file memo"), &out);
  }
  size_t section_number = 0;
  for (const Section& section : cfg.sections) {
    std::string where = "section " + std::to_string(++section_number);
    out += "\n";
    if (!section.memo.empty()) {
      AppendMemo(ToUtf8Text(page, section.memo, where + ": the memo"), &out);
    }
    out += "[" +
           Escape(ToUtf8Text(page, section.name, where + ": the name"),
                  Part::kSectionName) +
           "]\n";
    size_t key_number = 0;
    for (const Key& key : section.keys) {
      std::string key_where = where + ", key " + std::to_string(++key_number);
      if (!key.memo.empty()) {
        AppendMemo(ToUtf8Text(page, key.memo, key_where + ": the memo"), &out);
      }
      std::string value = Escape(
          ToUtf8Text(page, key.value, key_where + ": the value"), Part::kValue);
      out += Escape(ToUtf8Text(page, key.name, key_where + ": the name"),
                    Part::kKeyName) +
             (value.empty() ? " =" : " = " + value) + "\n";
    }
  }
  return out;
}

IniImportReport ImportIni(const std::string& ini, const std::string& input,
                          const CodePage& page, Config* cfg, IniDialect dialect,
                          IniDuplicates duplicates) {
  std::string text = DecodeInput(ini, input, *CodePage::Find("utf-8"));
  IniImportReport report;
  report.dialect =
      dialect == IniDialect::kAuto ? ChooseIniDialect(text) : dialect;
  IniRecords records = ReadIniRecords(text, input, report.dialect);
  const IniRules& rules = RulesOf(report.dialect);
  MergedNamesakes merged = MergeNamesakes(
      duplicates == IniDuplicates::kDialect ? rules.duplicates : duplicates,
      rules.names_ignore_case, &records);
  BuildIniRecords(records, input, page, cfg);
  report.merged_keys = merged.keys;
  report.merged_sections = merged.sections;
  report.skipped_lines = std::move(records.skipped_lines);
  return report;
}

}  // namespace morvalt
