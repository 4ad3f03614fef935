// Word of another process's save of a file: a look at what the path names
// now, and a watch of the file's folder (every save renames a new file in,
// so a watch of the file itself would see only the first).

#ifndef MORVALT_PLATFORM_CHANGE_WATCH_H_
#define MORVALT_PLATFORM_CHANGE_WATCH_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/file_lock.h"
#include "platform/status.h"

namespace morvalt {

// The identity of the file `path` names now, reached as the save reaches it
// (POSIX: by the save's walk, so by its link rule); `exists` is false when
// nothing is there.
Status LookAtFile(const std::string& path, FileIdentity* id);

// A watch of the folder that holds the file `path` names, for what happens
// to entries of the file's name there (POSIX: inotify; Windows: a change
// notification of the folder, which does not tell names apart, so a caller
// always looks at the file again after a wake).
class FolderWatch {
 public:
  FolderWatch() = default;
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  Status Start(const std::string& path);
  // Waits up to `timeout` for such an event. True when one came, and also
  // when the watch cannot wait (the caller then looks again, as after a
  // wake); false when the time ran out.
  bool Wait(std::chrono::milliseconds timeout);

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;  // an inotify descriptor, or a HANDLE
  std::string name_;                  // the file's name in its folder
};

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_CHANGE_WATCH_H_
