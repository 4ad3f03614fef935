// Windows errors as statuses, for the file services and the file locks.

#include "platform/windows_support.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace morvalt {

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message;
  if (length != 0 && text != nullptr) message.assign(text, length);
  LocalFree(text);
  while (!message.empty() && std::strchr("\r\n .", message.back()) != nullptr) {
    message.pop_back();
  }
  const std::string code = "error " + std::to_string(error);
  return message.empty() ? code : message + " (" + code + ")";
}

Status WindowsStatus(const char* what, const std::string& path, DWORD error) {
  return Status::IoError(std::string("cannot ") + what + " " + path + ": " +
                         SystemMessage(error));
}

Status InjectedStatus(const char* what, const std::string& path, int error) {
  return Status::IoError(std::string("cannot ") + what + " " + path + ": " +
                         std::strerror(error));
}

// Trail bytes of a double-byte code page may equal '\\', so the path is
// walked character by character.
std::string FolderPrefixOf(const std::string& path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/' || (c == ':' && i == 1)) end = i + 1;
  }
  return path.substr(0, end);
}

Status ReadFromStart(HANDLE file, const std::string& path,
                     std::string* contents) {
  contents->clear();
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    return WindowsStatus("read", path, GetLastError());
  }
  const unsigned long long expected =
      static_cast<unsigned long long>(size.QuadPart);
  if (expected >= std::numeric_limits<size_t>::max() / 2) {
    return WindowsStatus("read", path, ERROR_NOT_ENOUGH_MEMORY);
  }

  std::string data;
  // One byte beyond the size the file reports shows its end without a
  // second, doubled buffer.
  data.resize(expected > 0 ? static_cast<size_t>(expected) + 1 : 4096);
  size_t filled = 0;
  for (;;) {
    if (filled == data.size()) data.resize(data.size() * 2);  // it grew
    const DWORD wanted = static_cast<DWORD>(
        std::min<size_t>(data.size() - filled, size_t{1} << 30));
    // Each read names its offset, so a handle read before is read whole.
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(filled);
    where.OffsetHigh =
        static_cast<DWORD>(static_cast<unsigned long long>(filled) >> 32);
    DWORD got = 0;
    if (!ReadFile(file, &data[filled], wanted, &got, &where)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return WindowsStatus("read", path, error);
    }
    if (got == 0) break;
    filled += got;
  }
  data.resize(filled);
  *contents = std::move(data);
  return Status::Ok();
}

}  // namespace morvalt
