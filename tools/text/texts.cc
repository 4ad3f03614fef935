// Conversions and refusals, each failure as a ToolError naming the text.

#include "text/texts.h"

#include "system/tool_error.h"

namespace morvalt {

std::string ToFileText(const CodePage& page, const std::string& utf8,
                       const std::string& what) {
  std::string bytes, why;
  if (!page.FromUtf8(utf8, &bytes, &why)) {
    throw ToolError(ErrorKind::kRefused, what + " " + why);
  }
  return bytes;
}

std::string ToUtf8Text(const CodePage& page, const std::string& bytes,
                       const std::string& what) {
  std::string utf8, why;
  if (!page.ToUtf8(bytes, &utf8, &why)) {
    throw ToolError(ErrorKind::kRefused, what + " " + why);
  }
  return utf8;
}

void RequireFits(const Element& element, const std::string& bytes,
                 const std::string& what) {
  if (!FitsElement(element, bytes)) {
    throw ToolError(ErrorKind::kRefused, what + " contains \"" +
                                             std::string(element.close) +
                                             "\", which the file cannot hold");
  }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace morvalt
