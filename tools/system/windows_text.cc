// Through MultiByteToWideChar and WideCharToMultiByte, with CP_UTF8 for the
// tool's own text and CP_ACP for file names.

#include "system/windows_text.h"

#include <windows.h>

namespace morvalt {
namespace {

std::wstring WideFrom(UINT code_page, const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  int size = MultiByteToWideChar(code_page, 0, bytes.data(),
                                 static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(),
                      static_cast<int>(bytes.size()), wide.data(), size);
  return wide;
}

}  // namespace

std::wstring WideFromUtf8(const std::string& utf8) {
  return WideFrom(CP_UTF8, utf8);
}

std::string Utf8FromWide(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(),
                                 static_cast<int>(wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                      utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::string NativeFileName(const std::string& utf8, ErrorKind status) {
  // A system whose ANSI code page is UTF-8 takes the name as it is.
  if (utf8.empty() || GetACP() == CP_UTF8) return utf8;
  const std::wstring wide = WideFromUtf8(utf8);
  const int length = static_cast<int>(wide.size());
  // No best fit, and no default character either: "ł" must not turn into
  // "l" or "?", the name of another file or of none.
  BOOL defaulted = FALSE;
  int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                 length, nullptr, 0, nullptr, &defaulted);
  std::string native(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length,
                        native.data(), size, nullptr, &defaulted);
  }
  if (size <= 0 || defaulted || WideFrom(CP_ACP, native) != wide) {
    const bool writing = status == ErrorKind::kCannotWrite;
    throw ToolError(
        status, std::string(writing ? "cannot write " : "cannot open ") + utf8 +
                    ": the name does not fit the ANSI code page (" +
                    std::to_string(GetACP()) + ") that files are opened in; " +
                    (writing ? "choose a name of its characters"
                             : "rename the file, or give its short name "
                               "(dir /x shows it)"));
  }
  return native;
}

std::string NativeFileNameToOpenOrMake(const std::string& utf8) {
  const bool exists =
      GetFileAttributesW(WideFromUtf8(utf8).c_str()) != INVALID_FILE_ATTRIBUTES;
  return NativeFileName(
      utf8, exists ? ErrorKind::kCannotRead : ErrorKind::kCannotWrite);
}

std::string Utf8FromNative(const std::string& native) {
  if (GetACP() == CP_UTF8) return native;
  return Utf8FromWide(WideFrom(CP_ACP, native));
}

}  // namespace morvalt
