// Texts crossing the tool's edge: UTF-8 outside, the file's code page
// inside, and the refusal of texts that the file cannot hold.

#ifndef MORVALT_TOOLS_TEXT_TEXTS_H_
#define MORVALT_TOOLS_TEXT_TEXTS_H_

#include <string>

#include "persist/tags.h"
#include "text/code_page.h"

namespace morvalt {

// `utf8` in the file's code page. Throws ToolError (ErrorKind::kRefused) naming
// `what` ("the key name", "section 2 \"Main\": the memo") when it does not
// convert.
std::string ToFileText(const CodePage& page, const std::string& utf8,
                       const std::string& what);

// The UTF-8 form of a text of the file; throws as above.
std::string ToUtf8Text(const CodePage& page, const std::string& bytes,
                       const std::string& what);

// Throws ToolError (ErrorKind::kRefused) naming `what` when `bytes` contains
// the closing tag of `element`, which would end it early when read back.
void RequireFits(const Element& element, const std::string& bytes,
                 const std::string& what);

// `text` in double quotes, for messages.
std::string Quoted(const std::string& text);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_TEXT_TEXTS_H_
