// The 8-bit code page of a file's texts, and the lossless conversion of
// those texts to and from the UTF-8 that the tool reads and prints.

#ifndef MORVALT_TOOLS_CODE_PAGE_H_
#define MORVALT_TOOLS_CODE_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvalt {

// One code page: windows-1252 (the default), iso-8859-1, iso-8859-15, or
// utf-8 for files whose texts are UTF-8 already. In the 8-bit pages every
// one of the 255 non-zero bytes has a character, so bytes -> UTF-8 -> bytes
// gives the bytes back; the five bytes windows-1252 leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) stand for U+0081 and so on.
class CodePage {
 public:
  // The page called `name` (letter case and the dash do not matter; "cp1252",
  // "latin1", "latin9" and "utf8" are accepted too), or null.
  static const CodePage* Find(std::string_view name);
  // The canonical names, for help texts.
  static std::vector<std::string> Names();
  static const CodePage& Default();

  const std::string& name() const { return name_; }

  // The UTF-8 form of `bytes`. False, with `*why` saying so, only for the
  // utf-8 page and bytes that are not valid UTF-8.
  bool ToUtf8(std::string_view bytes, std::string* utf8,
              std::string* why) const;

  // The bytes of `utf8` in this page. False, with `*why` naming the first
  // character at fault, for text that is not valid UTF-8, a character the
  // page lacks, or U+0000, which no file text can hold.
  bool FromUtf8(std::string_view utf8, std::string* bytes,
                std::string* why) const;

  // Code point of byte 0x80 + i for the 8-bit pages.
  using HighHalf = uint16_t[128];

 private:
  CodePage(std::string name, const HighHalf* high) : name_(name), high_(high) {}

  std::string name_;
  const HighHalf* high_;  // null for utf-8
};

// Reads one UTF-8 sequence of `text` at `*at` into `*code_point` and moves
// `*at` past it; false for an invalid, overlong or surrogate sequence.
bool DecodeUtf8(std::string_view text, size_t* at, uint32_t* code_point);

// Appends the UTF-8 form of `code_point`.
void AppendUtf8(uint32_t code_point, std::string* out);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_CODE_PAGE_H_
