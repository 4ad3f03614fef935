// The 8-bit code page of a file's texts, and the lossless conversion of
// those texts to and from the UTF-8 that the tool reads and prints.

#ifndef MORVALT_TOOLS_TEXT_CODE_PAGE_H_
#define MORVALT_TOOLS_TEXT_CODE_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvalt {

// One code page: the single-byte Windows pages windows-1252 (Western),
// windows-1250 (Central European), windows-1251 (Cyrillic), windows-1253
// (Greek), windows-1254 (Turkish), windows-1255 (Hebrew), windows-1256
// (Arabic), windows-1257 (Baltic), windows-1258 (Vietnamese) and
// windows-874 (Thai); iso-8859-1 and iso-8859-15; or utf-8 for files whose
// texts are UTF-8 already. In the single-byte pages every one of the 255
// non-zero bytes has a character, so bytes -> UTF-8 -> bytes gives the
// bytes back; a byte a page leaves undefined (0x81 in windows-1252, 0x98 in
// windows-1251) stands for the code point of its own value, U+0081 and so
// on.
class CodePage {
 public:
  // The page called `name` (letter case, the dash and the underscore do not
  // matter; "cp1251", "latin1", "latin9" and "utf8" are accepted too), or
  // null.
  static const CodePage* Find(std::string_view name);
  // The page of a Windows code page number (1251, 28591, 65001), or null.
  static const CodePage* FindNumber(unsigned number);
  // The canonical names, windows-1252 first, for help texts.
  static std::vector<std::string> Names();

  // The default for files: on Windows the process's ANSI code page when it
  // is one of these pages, else windows-1252, as on every other system.
  static const CodePage& Default();
  // What Default() is and why, for help texts: "windows-1251, the ANSI code
  // page", or which ANSI code page the tool does not know.
  static std::string DefaultNote();
  // Default() for an ANSI code page (0: none, as off Windows), with its
  // note in `*note` when that is not null.
  static const CodePage& DefaultFor(unsigned ansi_code_page,
                                    std::string* note = nullptr);

  const std::string& name() const { return name_; }
  // Its Windows code page number.
  unsigned number() const { return number_; }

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
  CodePage(std::string name, unsigned number, const HighHalf* high)
      : name_(std::move(name)), number_(number), high_(high) {}
  static const std::vector<CodePage>& All();

  std::string name_;
  unsigned number_;
  const HighHalf* high_;  // null for utf-8
};

// Reads one UTF-8 sequence of `text` at `*at` into `*code_point` and moves
// `*at` past it; false for an invalid, overlong or surrogate sequence.
bool DecodeUtf8(std::string_view text, size_t* at, uint32_t* code_point);

// Appends the UTF-8 form of `code_point`.
void AppendUtf8(uint32_t code_point, std::string* out);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_TEXT_CODE_PAGE_H_
