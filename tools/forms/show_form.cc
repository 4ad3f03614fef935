// Rendering for `morvalt show`. A value or memo of several lines goes on
// with its later lines indented under its first.

#include "forms/show_form.h"

#include <cstdio>
#include <vector>

#include "text/texts.h"

namespace morvalt {
namespace {

constexpr char kBold[] = "\033[1m";
constexpr char kDim[] = "\033[2m";
constexpr char kCyan[] = "\033[36m";
constexpr char kReset[] = "\033[0m";

// The lines of `utf8` as shown: split at line breaks when `multiline` (a
// carriage return before a line feed goes with it), every other control
// character written as \xNN.
std::vector<std::string> Shown(const std::string& utf8, bool multiline) {
  std::vector<std::string> lines(1);
  for (size_t at = 0; at < utf8.size();) {
    size_t start = at;
    uint32_t code_point = 0;
    if (!DecodeUtf8(utf8, &at, &code_point)) at = start + 1;  // not reached
    bool breaks = code_point == '\n' ||
                  (code_point == '\r' && at < utf8.size() && utf8[at] == '\n');
    if (multiline && breaks) {
      if (code_point == '\n') lines.emplace_back();
      continue;
    }
    bool control = (code_point < 0x20 && code_point != '\t') ||
                   (code_point >= 0x7F && code_point < 0xA0);
    if (control) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x",
                    static_cast<unsigned>(code_point));
      lines.back() += escaped;
    } else {
      lines.back().append(utf8, start, at - start);
    }
  }
  return lines;
}

// Columns a UTF-8 text takes, one per character.
size_t Width(const std::string& text) {
  size_t width = 0;
  for (char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

class Renderer {
 public:
  Renderer(const CodePage& page, bool colour) : page_(page), colour_(colour) {}

  std::string Utf8(const std::string& bytes, const std::string& what) const {
    return ToUtf8Text(page_, bytes, what);
  }

  void SectionHeader(const std::string& name) {
    out_ += Styled(kBold, "[" + Shown(name, false)[0] + "]") + "\n";
  }

  // "name = value" with the integer mark after the value's last line.
  void Key(const std::string& name, const std::string& value, bool integer) {
    std::string head = "  " + Shown(name, false)[0] + " = ";
    std::string mark = integer ? "  " + Styled(kCyan, "(integer)") : "";
    Lines(head, Shown(value, true), nullptr, mark);
  }

  void Memo(size_t indent, const std::string& memo) {
    Lines(std::string(indent, ' ') + "memo: ", Shown(memo, true), kDim, "");
  }

  void Blank() { out_ += "\n"; }
  const std::string& out() const { return out_; }

 private:
  std::string Styled(const char* style, const std::string& text) const {
    if (!colour_ || style == nullptr || text.empty()) return text;
    return style + text + kReset;
  }

  void Lines(const std::string& head, const std::vector<std::string>& lines,
             const char* style, const std::string& tail) {
    std::string indent(Width(head), ' ');
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string line = (i == 0 ? head : indent) + lines[i];
      // The blanks that only lead up to an empty text are no use on a
      // screen.
      if (lines[i].empty()) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
      }
      out_ += Styled(style, line);
      if (i + 1 == lines.size()) out_ += tail;
      out_ += "\n";
    }
  }

  const CodePage& page_;
  bool colour_;
  std::string out_;
};

std::string Where(size_t section, size_t key = 0) {
  std::string where = "section " + std::to_string(section);
  if (key > 0) where += ", key " + std::to_string(key);
  return where;
}

}  // namespace

std::string RenderShow(const Config& cfg, const CodePage& page, bool colour,
                       const Section* only) {
  Renderer render(page, colour);
  bool first = true;
  if (!cfg.memo.empty() && only == nullptr) {
    render.Memo(0, render.Utf8(cfg.memo, "the file memo"));
    first = false;
  }
  size_t section_number = 0;
  for (const Section& section : cfg.sections) {
    std::string where = Where(++section_number);
    if (only != nullptr && &section != only) continue;
    if (!first) render.Blank();
    first = false;
    render.SectionHeader(render.Utf8(section.name, where + ": the name"));
    if (!section.memo.empty()) {
      render.Memo(2, render.Utf8(section.memo, where + ": the memo"));
    }
    size_t key_number = 0;
    for (const Key& key : section.keys) {
      where = Where(section_number, ++key_number);
      render.Key(render.Utf8(key.name, where + ": the name"),
                 render.Utf8(key.value, where + ": the value"),
                 key.attribute != 0);
      if (!key.memo.empty()) {
        render.Memo(4, render.Utf8(key.memo, where + ": the memo"));
      }
    }
  }
  return render.out();
}

}  // namespace morvalt
