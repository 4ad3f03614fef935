// The single-byte Windows code pages as data: the character of each byte
// from 0x80 up, for code_page.cc.

#ifndef MORVALT_TOOLS_TEXT_CODE_PAGE_TABLES_H_
#define MORVALT_TOOLS_TEXT_CODE_PAGE_TABLES_H_

#include <cstddef>
#include <cstdint>

namespace morvalt {

struct WindowsCodePageTable {
  unsigned number;     // as GetACP() gives it
  const char* name;    // the tool's name for it, "windows-<number>"
  uint16_t high[128];  // code point of byte 0x80 + i
};

extern const WindowsCodePageTable kWindowsCodePages[];
extern const size_t kWindowsCodePageCount;

}  // namespace morvalt

#endif  // MORVALT_TOOLS_TEXT_CODE_PAGE_TABLES_H_
