// Import input as the UTF-8 text the forms read: byte order marks, UTF-16
// and 8-bit code pages, with the line of anything that cannot be read.

#ifndef MORVALT_TOOLS_TEXT_INPUT_TEXT_H_
#define MORVALT_TOOLS_TEXT_INPUT_TEXT_H_

#include <string>
#include <string_view>

#include "text/code_page.h"

namespace morvalt {

// The UTF-8 text of `bytes`, the input named `input` in messages. A UTF-8
// byte order mark is dropped, and one of UTF-16 (either byte order) makes
// the rest UTF-16; input without a mark is in `page` (utf-8, or one of the
// 8-bit pages). Throws ToolError (ErrorKind::kBadInput) naming the input, the
// line and the byte for a sequence that is not valid in the input's encoding
// and for a zero character, which no text can hold (UTF-16 without a mark is
// mostly zero bytes, so the message says how to mark it).
std::string DecodeInput(std::string_view bytes, const std::string& input,
                        const CodePage& page);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_TEXT_INPUT_TEXT_H_
