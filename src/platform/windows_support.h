// Pieces the Windows file services and file locks share: handles closed on
// every way out, and Windows errors turned into statuses.

#ifndef MORVALT_PLATFORM_WINDOWS_SUPPORT_H_
#define MORVALT_PLATFORM_WINDOWS_SUPPORT_H_

#include <windows.h>

#include <string>
#include <utility>

#include "platform/status.h"

namespace morvalt {

// Sharing that lets a save by another process replace a file while a
// handle holds it.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's text for `error`, with its number.
std::string SystemMessage(DWORD error);

// The one place a Windows error code becomes a status.
Status WindowsStatus(const char* what, const std::string& path, DWORD error);

// A failure the test seam made up; it speaks in errno values.
Status InjectedStatus(const char* what, const std::string& path, int error);

// The folder part of `path` with its last separator ("" for a bare name,
// "C:" for a name relative to a drive).
std::string FolderPrefixOf(const std::string& path);

// Reads the whole file `file` from its first byte, whatever its position,
// into `*contents`; `path` names it in messages.
Status ReadFromStart(HANDLE file, const std::string& path,
                     std::string* contents);

// Closes a handle on every path out of a function, unless released.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // Closes now and reports the result: network file systems report write
  // errors only here.
  bool Close() {
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_WINDOWS_SUPPORT_H_
