// Text between the tool, which speaks UTF-8, and Windows: UTF-16 for the
// console and the command line, the ANSI code page for file names. On POSIX
// file names are the tool's UTF-8 already, and the file-name pair is none.

#ifndef MORVALT_TOOLS_SYSTEM_WINDOWS_TEXT_H_
#define MORVALT_TOOLS_SYSTEM_WINDOWS_TEXT_H_

#include <string>

#include "system/tool_error.h"

namespace morvalt {

#ifdef _WIN32

// Invalid sequences become U+FFFD.
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);

// The file name `utf8`, as typed, in the form the library and the C runtime
// open files by: the ANSI code page, whose ...A functions they call. Throws
// ToolError(`status`) naming the file when the code page cannot hold the
// name exactly, rather than opening another file by a look-alike name.
std::string NativeFileName(const std::string& utf8, ErrorKind status);

// NativeFileName for a file that is opened, or made when it is missing: a
// name the code page cannot hold is refused as one that cannot be read
// when such a file exists, and as one that cannot be written
// (ErrorKind::kCannotWrite, "choose a name of its characters") when it does
// not.
std::string NativeFileNameToOpenOrMake(const std::string& utf8);

// Text in the ANSI code page, a native file name or a system message that
// names one, in UTF-8 for the tool's messages.
std::string Utf8FromNative(const std::string& native);

#else

inline std::string NativeFileName(const std::string& utf8, ErrorKind) {
  return utf8;
}
inline std::string NativeFileNameToOpenOrMake(const std::string& utf8) {
  return utf8;
}
inline std::string Utf8FromNative(const std::string& native) { return native; }

#endif

}  // namespace morvalt

#endif  // MORVALT_TOOLS_SYSTEM_WINDOWS_TEXT_H_
