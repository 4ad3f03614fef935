// Each refusal counts the line breaks before the byte at fault, so that the
// line it names is the one an editor shows.

#include "text/input_text.h"

#include <algorithm>
#include <cstdint>

#include "system/tool_error.h"

namespace morvalt {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";

[[noreturn]] void Refuse(const std::string& input, size_t line, size_t byte,
                         const std::string& what,
                         const std::string& hint = "") {
  throw ToolError(ErrorKind::kBadInput,
                  input + ": line " + std::to_string(line) + ": " + what +
                      " (byte " + std::to_string(byte) + ")" + hint);
}

// `looks_like_utf16`: the zero stands where UTF-16 without its byte order
// mark has them (every other byte), so the hint says what is missing.
[[noreturn]] void RefuseZero(const std::string& input, size_t line, size_t byte,
                             bool looks_like_utf16) {
  Refuse(input, line, byte, "a zero character, which no text can hold",
         looks_like_utf16 ? "; UTF-16 input needs a byte order mark" : "");
}

// UTF-16 of mostly ASCII text has a zero byte in every character.
bool ZeroAsInUtf16(std::string_view text, size_t zero) {
  auto zero_at = [&text](size_t at) {
    return at < text.size() && text[at] == '\0';
  };
  return zero < 2 || zero_at(zero + 2) || (zero >= 2 && zero_at(zero - 2));
}

// The code pages are many: import --help names them.
constexpr char kCodePageHint[] =
    "; 8-bit input needs its code page: --input-encoding NAME (windows-1252 "
    "or another of import --help)";

size_t LineAt(std::string_view bytes, size_t at) {
  return 1 + static_cast<size_t>(
                 std::count(bytes.begin(), bytes.begin() + at, '\n'));
}

// `bytes` starts after the mark, `offset` bytes into the input.
std::string FromUtf16(std::string_view bytes, bool big_endian,
                      const std::string& input, size_t offset) {
  std::string utf8;
  utf8.reserve(bytes.size());
  size_t line = 1;
  auto unit_at = [&](size_t at) -> uint32_t {
    auto first = static_cast<unsigned char>(bytes[at]);
    auto second = static_cast<unsigned char>(bytes[at + 1]);
    return big_endian ? (first << 8 | second) : (second << 8 | first);
  };
  for (size_t at = 0; at < bytes.size();) {
    size_t start = at;
    if (bytes.size() - at < 2) {
      Refuse(input, line, offset + start,
             "not valid UTF-16: an odd number of bytes");
    }
    uint32_t code_point = unit_at(at);
    at += 2;
    if (code_point >= 0xDC00 && code_point < 0xE000) {
      Refuse(input, line, offset + start,
             "not valid UTF-16: a low surrogate without a high one");
    }
    if (code_point >= 0xD800 && code_point < 0xDC00) {
      uint32_t low = bytes.size() - at >= 2 ? unit_at(at) : 0;
      if (low < 0xDC00 || low >= 0xE000) {
        Refuse(input, line, offset + start,
               "not valid UTF-16: a high surrogate without a low one");
      }
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
      at += 2;
    }
    if (code_point == 0) RefuseZero(input, line, offset + start, false);
    if (code_point == '\n') ++line;
    AppendUtf8(code_point, &utf8);
  }
  return utf8;
}

}  // namespace

std::string DecodeInput(std::string_view bytes, const std::string& input,
                        const CodePage& page) {
  if (bytes.substr(0, 2) == kUtf16LittleMark ||
      bytes.substr(0, 2) == kUtf16BigMark) {
    return FromUtf16(bytes.substr(2), bytes[0] == kUtf16BigMark[0], input, 2);
  }
  size_t offset = bytes.substr(0, 3) == kUtf8Mark ? 3 : 0;
  const CodePage& in = offset == 3 ? *CodePage::Find("utf-8") : page;
  std::string_view text = bytes.substr(offset);
  size_t zero = text.find('\0');
  bool utf8 = in.name() == "utf-8";
  for (size_t at = 0; utf8 && at < text.size();) {
    size_t start = at;
    uint32_t code_point;
    if (start == zero) break;
    if (!DecodeUtf8(text, &at, &code_point)) {
      Refuse(input, LineAt(text, start), offset + start, "not valid UTF-8",
             kCodePageHint);
    }
  }
  if (zero != std::string_view::npos) {
    RefuseZero(input, LineAt(text, zero), offset + zero,
               ZeroAsInUtf16(text, zero));
  }
  if (utf8) return std::string(text);
  std::string out, why;
  in.ToUtf8(text, &out, &why);  // an 8-bit page reads every byte
  return out;
}

}  // namespace morvalt
