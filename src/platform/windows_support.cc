// Windows errors as statuses, for the file services and the file locks.

#include "platform/windows_support.h"

#include <cstring>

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

}  // namespace morvalt
