// Opening the tool's inputs on Windows: a configuration must be a file on a
// disk (GetFileType) and no folder, checked before anything is read.

#include <windows.h>
// After windows.h, whose types they use.
#include <fcntl.h>
#include <io.h>

#include "files/input_file.h"
#include "platform/windows_support.h"
#include "system/tool_error.h"
#include "system/windows_text.h"

namespace morvalt {
namespace {

[[noreturn]] void ThrowSystem(const char* what, const std::string& shown,
                              DWORD error) {
  throw ToolError(ErrorKind::kCannotRead,
                  std::string("cannot ") + what + " " + shown + ": " +
                      Utf8FromNative(SystemMessage(error)));
}

}  // namespace

OpenedInput OpenInput(const std::string& native, const std::string& shown,
                      bool regular_only) {
  // Backup semantics open a folder too, so that it is named as one rather
  // than refused for access.
  ScopedHandle handle(CreateFileA(
      native.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) ThrowSystem("open", shown, GetLastError());
  const DWORD type = GetFileType(handle.get());
  BY_HANDLE_FILE_INFORMATION info = {};
  const bool disk = type == FILE_TYPE_DISK &&
                    GetFileInformationByHandle(handle.get(), &info) != 0;
  const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool regular = disk && !folder;
  if (regular_only && !regular) {
    throw ToolError(ErrorKind::kCannotRead,
                    "cannot read " + shown + ": not a regular file (" +
                        (folder                   ? "a folder"
                         : type == FILE_TYPE_PIPE ? "a pipe"
                         : type == FILE_TYPE_CHAR ? "a device"
                                                  : "a special file") +
                        ")");
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()),
                                 _O_RDONLY | _O_BINARY);
  if (fd < 0) ThrowSystem("read", shown, ERROR_TOO_MANY_OPEN_FILES);
  handle.Release();  // the descriptor owns it now
  OpenedInput input;
  input.file = _fdopen(fd, "rb");
  if (input.file == nullptr) {
    _close(fd);
    ThrowSystem("read", shown, ERROR_NOT_ENOUGH_MEMORY);
  }
  input.regular = regular;
  input.size = regular ? (static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                             info.nFileSizeLow
                       : 0;
  if (regular) {
    input.identity.exists = true;
    input.identity.device = info.dwVolumeSerialNumber;
    input.identity.file =
        (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  return input;
}

}  // namespace morvalt
