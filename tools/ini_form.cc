// The INI form. Escapes keep every line one line and every name and value
// exactly as it was, so an INI export imports back to the same texts; only
// the integer mark is lost.

#include <cstdio>
#include <vector>

#include "exchange_forms.h"
#include "record_builder.h"
#include "texts.h"
#include "tool_error.h"

namespace morvalt {
namespace {

// Writes a configuration as INI text and reads such text back through a RecordBuilder. On export
// each text is converted to UTF-8 and escaped for its place in the line. On import IniReader goes
// line by line, gathers comment lines as a pending memo and hands it to the section or key that
// follows. Escape and the reader must stay in step: what the reader trims or takes as syntax has
// to be escaped by the writer. Blank lines matter too, since one of them separates the file memo
// from the first section's memo.
enum class Part { kSectionName, kKeyName, kValue, kMemoLine };

// Callers pass values below 0xA0, so the result has exactly two digits, the number Unescape reads.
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
  // The range from first to last is what trimming would leave; blanks outside it are written as
  // hex. The value " a b " has first 1 and last 4 and becomes "\x20a b\x20", its inner blank
  // untouched.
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
      // This is the code point, not a byte: U+0085 takes two bytes in UTF-8 but is written \x85,
      // and Unescape encodes it again.
      out += Hex(code_point);
    } else {
      out.append(utf8, start, at - start);
    }
  }
  return out;
}

// An empty memo line becomes a bare semicolon, because a blank line would end the block when read.
// The memo "a\n" gives "; a" and ";", which read back as "a\n".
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class IniReader {
 public:
  IniReader(const std::string& input, RecordBuilder& builder)
      : input_(input), builder_(builder) {}

  // A line break at the end of the input starts no further line. One carriage return before the
  // break is dropped; those that belong to a text were exported as \r.
  void Read(const std::string& ini) {
    size_t start = 0;
    while (start < ini.size()) {
      size_t end = ini.find('\n', start);
      if (end == std::string::npos) end = ini.size();
      std::string line = ini.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ++line_number_;
      ReadLine(line);
      start = end + 1;
    }
    // Comments at the very end belong to nothing, unless the whole input is
    // a file memo.
    if (!seen_element_ && !memo_done_ && has_pending_)
      builder_.FileMemo(Pending());
  }

 private:
  void ReadLine(const std::string& line) {
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size()) {
      // A blank line ends a comment block: the first one at the top is the
      // file memo, any other stands alone and is dropped.
      if (has_pending_ && !seen_element_ && !memo_done_) {
        builder_.FileMemo(Pending());
      }
      if (has_pending_) memo_done_ = true;
      pending_.clear();
      has_pending_ = false;
      return;
    }
    // The text starts with a character that is not blank, so text[0] exists and the trimming
    // further down stops before the text is empty.
    std::string text = line.substr(first);
    if (text[0] == ';' || text[0] == '#') {
      // One space after the mark is the separator that AppendMemo writes; further blanks belong to
      // the memo, so ";  a" gives " a".
      size_t from = text.size() > 1 && text[1] == ' ' ? 2 : 1;
      std::string memo_line = Unescape(text.substr(from));
      // The flag, not an empty pending_, tells whether a line came before: after a bare semicolon
      // pending_ is still empty, yet the next line needs its break.
      pending_ += has_pending_ ? "\n" + memo_line : memo_line;
      has_pending_ = true;
      return;
    }
    while (IsBlank(text.back())) text.pop_back();
    if (text[0] == '[') {
      if (text.back() != ']') Fail("a section line must end with ']'");
      builder_.StartSection(Unescape(text.substr(1, text.size() - 2)),
                            Pending());
      in_section_ = true;
    } else {
      if (!in_section_) Fail("a key before the first section");
      size_t equals = text.find('=');
      if (equals == std::string::npos) Fail("expected NAME = VALUE");
      // Trimming comes before unescaping, so that blanks written as \x20 survive. Only the first
      // equals sign splits: "a=b=c" is the name "a" with the value "b=c".
      builder_.AppendKey(Unescape(Trimmed(text.substr(0, equals))),
                         Unescape(Trimmed(text.substr(equals + 1))), false,
                         Pending());
    }
    seen_element_ = true;
    // Cleared once handed over, or the next section or key would get the same memo.
    pending_.clear();
    has_pending_ = false;
  }

  std::string Pending() const { return has_pending_ ? pending_ : ""; }

  static std::string Trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
  }

  std::string Unescape(const std::string& text) const {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
      if (text[at] != '\\') {
        out += text[at];
        continue;
      }
      if (++at == text.size()) Fail("a backslash at the end of the line");
      switch (text[at]) {
        case '\\':
          out += '\\';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'x': {
          // Here at is on the x, so both digits exist only if at + 2 is still inside the text.
          int high = at + 2 < text.size() ? HexDigit(text[at + 1]) : -1;
          int low = at + 2 < text.size() ? HexDigit(text[at + 2]) : -1;
          if (high < 0 || low < 0) Fail("\\x needs two hexadecimal digits");
          AppendUtf8(static_cast<uint32_t>(high * 16 + low), &out);
          at += 2;
          break;
        }
        default:
          Fail(std::string("unknown escape \\") + text[at]);
      }
    }
    return out;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw ToolError(
        kExitBadInput,
        input_ + ": line " + std::to_string(line_number_) + ": " + what);
  }

  const std::string& input_;
  RecordBuilder& builder_;
  size_t line_number_ = 0;
  std::string pending_;
  bool has_pending_ = false;
  bool seen_element_ = false;
  // Set by the first blank line that follows a comment block, so that a later block before the
  // first section cannot replace the file memo.
  bool memo_done_ = false;
  bool in_section_ = false;
};

}  // namespace

std::string ExportIni(const Config& cfg, const CodePage& page) {
  std::string out;
  if (!cfg.memo.empty()) {
    AppendMemo(ToUtf8Text(page, cfg.memo, "the file memo"), &out);
  }
  size_t section_number = 0;
  for (const Section& section : cfg.sections) {
    std::string where = "section " + std::to_string(++section_number);
    // This blank line ends the file memo; without it the memo would run into the first section's.
    // When there is no file memo nothing is written here, so the first section's memo stays
    // attached to it.
    if (!out.empty()) out += "\n";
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

void ImportIni(const std::string& ini, const std::string& input,
               const CodePage& page, Config* cfg) {
  // The whole input is checked before anything is built, so invalid UTF-8 leaves cfg untouched.
  // The byte in the message counts from 0.
  for (size_t at = 0; at < ini.size();) {
    size_t start = at;
    uint32_t code_point;
    if (!DecodeUtf8(ini, &at, &code_point)) {
      throw ToolError(kExitBadInput, input + ": not valid UTF-8 (byte " +
                                         std::to_string(start) + ")");
    }
  }
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::string_view text = ini;
  // If the mark stayed, a first line "[Main]" would not begin with a bracket and would be refused
  // as a key before the first section.
  if (text.substr(0, 3) == kByteOrderMark) text.remove_prefix(3);
  RecordBuilder builder(page, cfg);
  IniReader(input, builder).Read(std::string(text));
}

}  // namespace morvalt
