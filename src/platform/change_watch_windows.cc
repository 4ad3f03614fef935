// The change watch on Windows: a change notification of the file's folder
// (FindFirstChangeNotificationA), woken by names, sizes and write times.

#include <windows.h>

#include <string>

#include "platform/change_watch.h"

namespace morvalt {
namespace {

// The folder part of a path, either separator.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash + 1);
}

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

Status LookAtFile(const std::string& path, FileIdentity* id) {
  return IdentityOf(path, id);
}

FolderWatch::~FolderWatch() {
  if (handle_ != kNoHandle) ::FindCloseChangeNotification(AsHandle(handle_));
}

Status FolderWatch::Start(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  HANDLE watch = ::FindFirstChangeNotificationA(
      FolderOf(path).c_str(), FALSE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
          FILE_NOTIFY_CHANGE_LAST_WRITE);
  if (watch == INVALID_HANDLE_VALUE) {
    return Status::IoError("cannot watch " + path);
  }
  handle_ = reinterpret_cast<std::intptr_t>(watch);
  return Status::Ok();
}

bool FolderWatch::Wait(std::chrono::milliseconds timeout) {
  if (handle_ == kNoHandle) return true;
  const DWORD waited = ::WaitForSingleObject(
      AsHandle(handle_), static_cast<DWORD>(timeout.count()));
  if (waited == WAIT_TIMEOUT) return false;
  // The next wait needs the notification re-armed; a wake on another name
  // costs the caller one look at the file.
  ::FindNextChangeNotification(AsHandle(handle_));
  return true;
}

}  // namespace morvalt
