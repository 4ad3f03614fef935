// Each dialect's rules are those of the programs that read its files: GLib's
// key files for desktop entries, systemd's unit parser, Python's
// configparser (with empty lines in values and strict=False).

#include "forms/ini_dialect.h"

#include <algorithm>
#include <iterator>

namespace morvalt {
namespace {

using Blanks = IniRules::Blanks;
using Continuation = IniRules::Continuation;
using Valueless = IniRules::Valueless;

// Initializers are positional in the field order of IniRules, so two bools swapped here would
// still compile.
constexpr IniRules kPlainRules{Blanks::kSpaceTab,
                               false,
                               false,
                               Continuation::kNone,
                               Valueless::kRefused,
                               IniDuplicates::kKeep,
                               false};
// Trailing blanks stay in the value: "a = b " reads as "b ", since only the leading ones are
// trimmed.
constexpr IniRules kDesktopRules{
    Blanks::kAscii,       true, false, Continuation::kNone, Valueless::kRefused,
    IniDuplicates::kLast, false};
// Lines are joined before they are parsed, so "a = b\" followed by "c" gives the value "b c".
constexpr IniRules kSystemdRules{Blanks::kSpaceTab,
                                 false,
                                 false,
                                 Continuation::kBackslash,
                                 Valueless::kSkipped,
                                 IniDuplicates::kLast,
                                 false};
// Ignoring case matters only when namesakes merge: "Path" then "path" become one key, spelled
// "Path" with the later value.
constexpr IniRules kPythonRules{
    Blanks::kUnicode,     false, true, Continuation::kIndent, Valueless::kEmpty,
    IniDuplicates::kLast, true};

// The sections of unit files; a file of these alone is a unit or a drop-in.
const char* const kUnitSections[] = {
    "Unit", "Install", "Service", "Socket", "Mount", "Automount",
    "Swap", "Timer",   "Path",    "Slice",  "Scope",
};

// The match is exact, letter case included.
bool IsUnitSection(const std::string& name) {
  return std::find(std::begin(kUnitSections), std::end(kUnitSections), name) !=
         std::end(kUnitSections);
}

}  // namespace

// kExport takes the plain rules through the default; its escapes are the reader's work. The
// reference is to a constant, so a reader may keep it.
const IniRules& RulesOf(IniDialect dialect) {
  switch (dialect) {
    case IniDialect::kDesktop:
      return kDesktopRules;
    case IniDialect::kSystemd:
      return kSystemdRules;
    case IniDialect::kPython:
      return kPythonRules;
    default:
      return kPlainRules;
  }
}

// The sets nest, each test adding to the one before. It takes a decoded code point, not a UTF-8
// byte.
bool IsIniBlank(uint32_t c, IniRules::Blanks blanks) {
  if (c == ' ' || c == '\t') return true;
  if (blanks == Blanks::kSpaceTab) return false;
  if (c == '\v' || c == '\f' || c == '\r') return true;
  if (blanks == Blanks::kAscii) return false;
  // The rest of what Python's str.isspace() takes.
  return c == '\n' || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsIniExportMark(const std::string& line) {
  size_t end = line.size();
  // '\r' counts because ChooseIniDialect splits at '\n' alone, leaving it on CRLF lines.
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' ||
                     line[end - 1] == '\r')) {
    --end;
  }
  return line.compare(0, end, kIniExportMark) == 0;
}

IniDialect ChooseIniDialect(const std::string& utf8) {
  bool has_sections = false, all_unit_sections = true;
  for (size_t start = 0; start < utf8.size();) {
    // Without a final '\n', find gives npos and min turns that into the text's size.
    size_t end = std::min(utf8.find('\n', start), utf8.size());
    std::string line = utf8.substr(start, end - start);
    if (start == 0 && IsIniExportMark(line)) return IniDialect::kExport;
    start = end + 1;
    size_t open = line.find_first_not_of(" \t");
    // A blank line makes `open` npos; find then gives npos too, and the test below checks `open`
    // before indexing.
    size_t close = line.find(']', open);
    if (open == std::string::npos || line[open] != '[' ||
        close == std::string::npos) {
      continue;
    }
    // "  [Unit]" has open 2 and close 7, so 4 characters are taken.
    std::string name = line.substr(open + 1, close - open - 1);
    // This wins even after unit sections, so the scan cannot settle on systemd before the end.
    if (name == "Desktop Entry") return IniDialect::kDesktop;
    has_sections = true;
    all_unit_sections = all_unit_sections && IsUnitSection(name);
  }
  // all_unit_sections starts true, so has_sections keeps a text without sections plain.
  return has_sections && all_unit_sections ? IniDialect::kSystemd
                                           : IniDialect::kPlain;
}

}  // namespace morvalt
