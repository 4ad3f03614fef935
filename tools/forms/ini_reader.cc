// Lines are read as the dialect's programs read them (forms/ini_dialect.h),
// and names, values and comments are then unescaped in its spelling. Comment
// lines become the memos of what follows them.

#include "forms/ini_reader.h"

#include "forms/ini_dialect.h"
#include "system/tool_error.h"
#include "text/code_page.h"
#include "text/texts.h"

namespace morvalt {
namespace {

using Continuation = IniRules::Continuation;
using Valueless = IniRules::Valueless;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the escapes ExportIni writes; false, with `*error` saying why, for
// text that no export writes.
bool UnescapeExport(const std::string& text, std::string* out,
                    std::string* error) {
  out->clear();
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\') {
      *out += text[at];
      continue;
    }
    if (++at == text.size()) {
      *error = "a backslash at the end of the line";
      return false;
    }
    switch (text[at]) {
      case '\\':
        *out += '\\';
        break;
      case 'n':
        *out += '\n';
        break;
      case 'r':
        *out += '\r';
        break;
      case 't':
        *out += '\t';
        break;
      case 'x': {
        int high = at + 2 < text.size() ? HexDigit(text[at + 1]) : -1;
        int low = at + 2 < text.size() ? HexDigit(text[at + 2]) : -1;
        if (high < 0 || low < 0) {
          *error = "\\x needs two hexadecimal digits";
          return false;
        }
        AppendUtf8(static_cast<uint32_t>(high * 16 + low), out);
        at += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + text[at];
        return false;
    }
  }
  return true;
}

// The escapes of desktop entries' values; any other backslash is text.
std::string UnescapeDesktop(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    char next = at + 1 < text.size() ? text[at + 1] : '\0';
    const char* meaning = nullptr;
    if (text[at] == '\\') {
      meaning = next == 's'    ? " "
                : next == 'n'  ? "\n"
                : next == 't'  ? "\t"
                : next == 'r'  ? "\r"
                : next == '\\' ? "\\"
                               : nullptr;
    }
    if (meaning == nullptr) {
      out += text[at];
    } else {
      out += meaning;
      ++at;
    }
  }
  return out;
}

bool IsComment(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos &&
         (line[first] == ';' || line[first] == '#');
}

// An odd number of backslashes at the end: the last one escapes nothing.
bool EndsInBackslash(const std::string& line) {
  size_t last = line.find_last_not_of('\\');
  size_t count = line.size() - (last == std::string::npos ? 0 : last + 1);
  return count % 2 == 1;
}

enum class Place { kName, kValue, kComment };

class IniReader {
 public:
  IniReader(const std::string& input, IniDialect dialect)
      : input_(input), dialect_(dialect), rules_(RulesOf(dialect)) {}

  IniRecords Read(const std::string& ini) {
    std::string joined;  // a line continued by backslashes, so far
    bool joining = false;
    size_t joined_line = 0, physical_line = 0;
    for (size_t start = 0; start < ini.size();) {
      size_t end = ini.find('\n', start);
      if (end == std::string::npos) end = ini.size();
      std::string line = ini.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The export's mark only says how the rest is written.
      if (++physical_line == 1 && IsIniExportMark(line)) continue;
      if (rules_.continuation == Continuation::kBackslash) {
        // As systemd joins them: the backslash stands for a blank, and a
        // comment line amid the continued lines is skipped.
        bool comment = IsComment(line);
        if (comment && joining) continue;
        if (!comment && EndsInBackslash(line)) {
          line.back() = ' ';
          if (!joining) joined_line = physical_line;
          joined += line;
          joining = true;
          continue;
        }
        if (joining) {
          ReadLine(joined + line, joined_line);
          joined.clear();
          joining = false;
          continue;
        }
      }
      ReadLine(line, physical_line);
    }
    if (joining) ReadLine(joined, joined_line);
    // Comments at the very end belong to nothing, unless the whole input is
    // a file memo.
    if (!seen_element_ && !memo_done_ && has_pending_) AddFileMemo();
    return std::move(records_);
  }

 private:
  void ReadLine(const std::string& line, size_t number) {
    line_ = number;
    size_t first = Skipped(line, 0);
    bool after_key = after_key_;
    after_key_ = false;
    if (first == line.size()) {
      if (open_key_) ++blank_lines_in_value_;
      // A blank line ends a comment block: the first one at the top is the
      // file memo, any other stands alone and is dropped.
      if (has_pending_ && !seen_element_ && !memo_done_) AddFileMemo();
      if (has_pending_) memo_done_ = true;
      ClearPending();
      return;
    }
    std::string text = line.substr(first);
    if (text[0] == ';' || text[0] == '#') {
      size_t from = text.size() > 1 && text[1] == ' ' ? 2 : 1;
      std::string memo_line = Decoded(text.substr(from), Place::kComment);
      if (!has_pending_) pending_line_ = line_;
      pending_ += has_pending_ ? "\n" + memo_line : memo_line;
      has_pending_ = true;
      return;
    }
    size_t indent = CodePoints(line, first);
    if (open_key_ && indent > key_indent_) {
      ContinueValue(text);
    } else if (text[0] == '[') {
      open_key_ = false;
      IniSectionRecord section;
      section.name = Decoded(SectionName(text), Place::kName);
      section.memo = Pending();
      section.line = line_;
      records_.sections.push_back(std::move(section));
    } else {
      open_key_ = false;
      ReadKey(text, first > 0 && after_key, indent);
    }
    seen_element_ = true;
    ClearPending();
  }

  void ReadKey(const std::string& text, bool indented_after_key,
               size_t indent) {
    size_t delimiter = text.find_first_of(rules_.colon_delimits ? "=:" : "=");
    if (delimiter == std::string::npos) {
      if (rules_.continuation == Continuation::kNone && indented_after_key) {
        Fail("an indented line without '=' after the key " + Quoted(last_key_) +
             " is a continuation line, which is not read; put the whole "
             "value on the key's line");
      }
      if (rules_.valueless == Valueless::kRefused) {
        Fail("expected NAME = VALUE");
      }
      if (rules_.valueless == Valueless::kSkipped) {
        records_.skipped_lines.push_back(line_);
        return;
      }
    }
    // Keys before the first section belong to one without a name.
    if (records_.sections.empty()) {
      records_.sections.emplace_back();
      records_.sections.back().line = line_;
    }
    IniKeyRecord key;
    key.name = Decoded(Trimmed(text.substr(0, delimiter), true), Place::kName);
    if (delimiter != std::string::npos) {
      key.value = Decoded(
          Trimmed(text.substr(delimiter + 1), !rules_.keeps_trailing_blanks),
          Place::kValue);
    }
    key.memo = Pending();
    key.line = line_;
    last_key_ = key.name;
    after_key_ = true;
    records_.sections.back().keys.push_back(std::move(key));
    if (rules_.continuation == Continuation::kIndent) {
      open_key_ = true;
      key_indent_ = indent;
      blank_lines_in_value_ = 0;
    }
  }

  // A deeper indented line goes on with the value, one line break for it
  // and one for each blank line before it; comments amid it are dropped.
  void ContinueValue(const std::string& text) {
    IniKeyRecord& key = records_.sections.back().keys.back();
    key.value += std::string(blank_lines_in_value_ + 1, '\n') +
                 Decoded(Trimmed(text, true), Place::kValue);
    blank_lines_in_value_ = 0;
    after_key_ = true;
  }

  // The text between '[' and the ']' after which only blanks or a comment
  // follow.
  std::string SectionName(const std::string& text) const {
    if (text.find(']') == std::string::npos) {
      Fail("a section line must end with ']', and this one has no ']'");
    }
    for (size_t close = text.find(']'); close != std::string::npos;
         close = text.find(']', close + 1)) {
      size_t next = close + 1;
      while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
        ++next;
      }
      if (next == text.size() || text[next] == ';' || text[next] == '#') {
        return text.substr(1, close - 1);
      }
    }
    Fail("a section line must end with ']', or with a comment after it");
  }

  // Where the first character at or after `at` that is no blank stands.
  size_t Skipped(const std::string& text, size_t at) const {
    while (at < text.size()) {
      size_t next = at;
      uint32_t code_point = 0;
      if (!DecodeUtf8(text, &next, &code_point) ||
          !IsIniBlank(code_point, rules_.blanks)) {
        return at;
      }
      at = next;
    }
    return at;
  }

  static size_t CodePoints(const std::string& text, size_t end) {
    size_t count = 0;
    for (size_t at = 0; at < end; ++at) {
      if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ++count;
    }
    return count;
  }

  // `text` without the blanks at its start, and at its end too if `trail`.
  std::string Trimmed(const std::string& text, bool trail) const {
    size_t first = Skipped(text, 0);
    size_t end = first;  // after the last character that is no blank
    for (size_t at = first; at < text.size();) {
      size_t start = at;
      uint32_t code_point = 0;
      bool decoded = DecodeUtf8(text, &at, &code_point);
      if (!decoded) at = start + 1;
      if (!decoded || !IsIniBlank(code_point, rules_.blanks)) end = at;
    }
    return text.substr(first, (trail ? end : text.size()) - first);
  }

  void AddFileMemo() {
    records_.has_memo = true;
    records_.memo = pending_;
    records_.memo_line = pending_line_;
  }

  std::string Pending() const { return has_pending_ ? pending_ : ""; }

  void ClearPending() {
    pending_.clear();
    has_pending_ = false;
  }

  // `text` as the dialect spells it. A comment line never fails: one that
  // an export would not write is taken as it stands.
  std::string Decoded(const std::string& text, Place place) const {
    switch (dialect_) {
      case IniDialect::kExport: {
        std::string out, error;
        if (UnescapeExport(text, &out, &error)) return out;
        if (place == Place::kComment) return text;
        Fail(error);
      }
      case IniDialect::kDesktop:
        return place == Place::kValue ? UnescapeDesktop(text) : text;
      default:
        return text;
    }
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw ToolError(ErrorKind::kBadInput,
                    input_ + ": line " + std::to_string(line_) + ": " + what);
  }

  const std::string& input_;
  IniDialect dialect_;
  const IniRules& rules_;
  IniRecords records_;
  size_t line_ = 0;  // where the line being read starts
  std::string pending_;
  size_t pending_line_ = 0;  // of the first pending comment line
  bool has_pending_ = false;
  bool seen_element_ = false;
  bool memo_done_ = false;
  bool after_key_ = false;  // the line before was a key's
  std::string last_key_;
  // Where values go on over indented lines: whether the last key's value
  // may, the indent of its line and the blank lines since.
  bool open_key_ = false;
  size_t key_indent_ = 0;
  size_t blank_lines_in_value_ = 0;
};

}  // namespace

IniRecords ReadIniRecords(const std::string& utf8, const std::string& input,
                          IniDialect dialect) {
  return IniReader(input, dialect).Read(utf8);
}

}  // namespace morvalt
