// The INI form. The export's escapes keep every line one line and every name
// and value exactly as it was, so an INI export imports back to the same
// texts (only the integer mark is lost); INI written elsewhere is read in
// its own dialect, where a backslash is mostly just a backslash.

#include <cstdio>
#include <functional>
#include <vector>

#include "forms/exchange_forms.h"
#include "forms/record_builder.h"
#include "persist/tags.h"
#include "system/tool_error.h"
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

enum class Place { kName, kValue, kComment };

// One text given to the builder, with the element that will hold it.
struct BuiltText {
  const std::string* utf8;
  const Element* element;
};

class IniReader {
 public:
  IniReader(const std::string& input, IniDialect dialect, const CodePage& page,
            RecordBuilder& builder)
      : input_(input), dialect_(dialect), page_(page), builder_(builder) {}

  void Read(const std::string& ini) {
    size_t start = 0;
    while (start < ini.size()) {
      size_t end = ini.find('\n', start);
      if (end == std::string::npos) end = ini.size();
      std::string line = ini.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ++line_number_;
      // The export's mark only says how the rest is written.
      if (line_number_ == 1 && IsExportMark(line)) {
        if (dialect_ == IniDialect::kAuto) dialect_ = IniDialect::kExport;
      } else {
        if (dialect_ == IniDialect::kAuto) dialect_ = IniDialect::kPlain;
        ReadLine(line);
      }
      start = end + 1;
    }
    // Comments at the very end belong to nothing, unless the whole input is
    // a file memo.
    if (!seen_element_ && !memo_done_ && has_pending_) AddFileMemo();
  }

 private:
  static bool IsExportMark(std::string line) {
    while (!line.empty() && IsBlank(line.back())) line.pop_back();
    return line == kIniExportMark;
  }

  void ReadLine(const std::string& line) {
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    bool after_key = after_key_;
    after_key_ = false;
    if (first == line.size()) {
      // A blank line ends a comment block: the first one at the top is the
      // file memo, any other stands alone and is dropped.
      if (has_pending_ && !seen_element_ && !memo_done_) AddFileMemo();
      if (has_pending_) memo_done_ = true;
      pending_.clear();
      has_pending_ = false;
      return;
    }
    std::string text = line.substr(first);
    if (text[0] == ';' || text[0] == '#') {
      size_t from = text.size() > 1 && text[1] == ' ' ? 2 : 1;
      std::string memo_line = Decoded(text.substr(from), Place::kComment);
      if (!has_pending_) pending_line_ = line_number_;
      pending_ += has_pending_ ? "\n" + memo_line : memo_line;
      has_pending_ = true;
      return;
    }
    while (IsBlank(text.back())) text.pop_back();
    std::string memo = Pending();
    if (text[0] == '[') {
      std::string name = Decoded(SectionName(text), Place::kName);
      Build({{&name, &kSectionName}, {&memo, &kSectionMemo}},
            [&] { builder_.StartSection(name, memo); });
      in_section_ = true;
    } else {
      size_t equals = text.find('=');
      if (equals == std::string::npos && first > 0 && after_key) {
        Fail("an indented line without '=' after the key " + Quoted(last_key_) +
             " is a continuation line, which is not read; put the whole "
             "value on the key's line");
      }
      if (equals == std::string::npos) Fail("expected NAME = VALUE");
      // Keys before the first section belong to one without a name.
      if (!in_section_) {
        std::string none;
        Build({}, [&] { builder_.StartSection(none, none); });
        in_section_ = true;
      }
      std::string name = Decoded(Trimmed(text.substr(0, equals)), Place::kName);
      std::string value =
          Decoded(Trimmed(text.substr(equals + 1)), Place::kValue);
      Build({{&name, &kKeyName}, {&value, &kKeyValue}, {&memo, &kKeyMemo}},
            [&] { builder_.AppendKey(name, value, false, memo); });
      last_key_ = name;
      after_key_ = true;
    }
    seen_element_ = true;
    pending_.clear();
    has_pending_ = false;
  }

  // The text between '[' and the ']' after which only blanks or a comment
  // follow.
  std::string SectionName(const std::string& text) const {
    for (size_t close = text.find(']'); close != std::string::npos;
         close = text.find(']', close + 1)) {
      size_t next = close + 1;
      while (next < text.size() && IsBlank(text[next])) ++next;
      if (next == text.size() || text[next] == ';' || text[next] == '#') {
        return text.substr(1, close - 1);
      }
    }
    Fail("a section line must end with ']', or with a comment after it");
  }

  void AddFileMemo() {
    std::string memo = pending_;
    line_number_for_build_ = pending_line_;
    Build({{&memo, &kFileMemo}}, [&] { builder_.FileMemo(memo); });
  }

  std::string Pending() const { return has_pending_ ? pending_ : ""; }

  static std::string Trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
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

  // Runs `build`, naming the input and the line in what it refuses; when a
  // character the code page lacks is at fault, points to UTF-8 texts.
  void Build(const std::vector<BuiltText>& texts,
             const std::function<void()>& build) {
    size_t line =
        line_number_for_build_ != 0 ? line_number_for_build_ : line_number_;
    line_number_for_build_ = 0;
    try {
      build();
    } catch (const ToolError& error) {
      std::string hint =
          error.kind() == ErrorKind::kRefused && LacksCharacter(texts)
              ? "; a file whose texts are UTF-8 holds it "
                "(--encoding utf-8)"
              : "";
      throw ToolError(error.kind(), input_ + ": line " + std::to_string(line) +
                                        ": " + error.what() + hint);
    }
  }

  // Whether the first of `texts` that the file cannot hold is refused for
  // a character the code page lacks, as the builder checks them in order.
  bool LacksCharacter(const std::vector<BuiltText>& texts) const {
    const CodePage& utf8 = *CodePage::Find("utf-8");
    for (const BuiltText& text : texts) {
      std::string bytes, why;
      if (!page_.FromUtf8(*text.utf8, &bytes, &why)) {
        return &page_ != &utf8 && utf8.FromUtf8(*text.utf8, &bytes, &why);
      }
      if (!FitsElement(*text.element, bytes)) return false;
    }
    return false;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw ToolError(
        ErrorKind::kBadInput,
        input_ + ": line " + std::to_string(line_number_) + ": " + what);
  }

  const std::string& input_;
  IniDialect dialect_;
  const CodePage& page_;
  RecordBuilder& builder_;
  size_t line_number_ = 0;
  size_t line_number_for_build_ = 0;  // when not the current line
  std::string pending_;
  size_t pending_line_ = 0;  // of the first pending comment line
  bool has_pending_ = false;
  bool seen_element_ = false;
  bool memo_done_ = false;
  bool in_section_ = false;
  bool after_key_ = false;  // the line before was a key's
  std::string last_key_;
};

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

void ImportIni(const std::string& ini, const std::string& input,
               const CodePage& page, Config* cfg, IniDialect dialect) {
  std::string text = DecodeInput(ini, input, *CodePage::Find("utf-8"));
  RecordBuilder builder(page, cfg);
  IniReader(input, dialect, page, builder).Read(text);
}

}  // namespace morvalt
