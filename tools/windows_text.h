// UTF-8 to UTF-16 and back for the tool's Windows files: the console and
// the command line speak UTF-16, the tool UTF-8.

#ifndef MORVALT_TOOLS_WINDOWS_TEXT_H_
#define MORVALT_TOOLS_WINDOWS_TEXT_H_

#include <string>

namespace morvalt {

// Invalid sequences become U+FFFD.
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_WINDOWS_TEXT_H_
