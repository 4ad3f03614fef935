// The change watch on POSIX: the save's walk finds the file's folder, and
// inotify watches it for entries of the file's name.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/change_watch.h"
#include "platform/path_walk_posix.h"
#include "platform/posix_support.h"

namespace morvalt {
namespace {

// The folder part of a path the walk gave.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Status LookAtFile(const std::string& path, FileIdentity* id) {
  *id = FileIdentity();
  WalkedPath walked;
  Status status = WalkPath(path, "read", &walked);
  if (!status.ok() || !walked.found) return status;
  return IdentityOf(walked.path, id);
}

FolderWatch::~FolderWatch() {
  if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
}

Status FolderWatch::Start(const std::string& path) {
  WalkedPath walked;
  Status status = WalkPath(path, "watch", &walked);
  if (!status.ok()) return status;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return ErrnoStatus("watch", path, errno);
  handle_ = fd;
  name_ = walked.name;
  // A save renames its file in (IN_MOVED_TO); a tool or an editor may also
  // write in place, create, delete or move the file away.
  const uint32_t events = IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                          IN_CLOSE_WRITE | IN_ATTRIB;
  if (::inotify_add_watch(fd, FolderOf(walked.path).c_str(), events) < 0) {
    return ErrnoStatus("watch", path, errno);
  }
  return Status::Ok();
}

bool FolderWatch::Wait(std::chrono::milliseconds timeout) {
  if (handle_ == kNoHandle) return true;
  const int fd = static_cast<int>(handle_);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    struct pollfd ready = {fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return true;
    if (polled == 0) return false;
    alignas(struct inotify_event) char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* event =
          reinterpret_cast<const struct inotify_event*>(buffer + at);
      if ((event->mask & IN_Q_OVERFLOW) != 0) return true;
      if (event->len != 0 && name_ == event->name) return true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
}

}  // namespace morvalt
