// The readable text that `morvalt show` prints: the whole configuration in
// file order, memos under what they belong to, integer keys marked.

#ifndef MORVALT_TOOLS_FORMS_SHOW_FORM_H_
#define MORVALT_TOOLS_FORMS_SHOW_FORM_H_

#include <string>

#include "store/records.h"
#include "text/code_page.h"

namespace morvalt {

// The text of `cfg` in UTF-8, with terminal colours when `colour` is true.
// Control characters other than tab and line breaks are shown as \xNN, so
// that a file cannot send commands to the terminal. Throws ToolError when a
// text does not convert from `page`. With `only`, a section of `cfg`, that
// section alone.
std::string RenderShow(const Config& cfg, const CodePage& page, bool colour,
                       const Section* only = nullptr);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_FORMS_SHOW_FORM_H_
