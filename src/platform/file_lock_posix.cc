// POSIX file locks: flock on the configuration file itself, or on its folder
// while the file does not exist, both reached by the save's walk of the path
// and waited for in turn until a deadline; and the identity of a file from
// stat.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "platform/fault_injection.h"
#include "platform/file_lock.h"
#include "platform/lock_wait_posix.h"
#include "platform/path_walk_posix.h"
#include "platform/posix_support.h"

namespace morvalt {
namespace {

using Clock = std::chrono::steady_clock;

Status Busy(const std::string& path) {
  return Status::IoError("cannot lock " + path + ": locked by another process");
}

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity IdentityFrom(const struct stat& info) {
  FileIdentity id;
  id.exists = true;
  id.device = static_cast<std::uint64_t>(info.st_dev);
  id.file = static_cast<std::uint64_t>(info.st_ino);
  id.size = static_cast<std::uint64_t>(info.st_size);
  id.modified = Nanoseconds(info.st_mtim);
  id.changed = Nanoseconds(info.st_ctim);
  return id;
}

// Walks `path` for the lock as a save walks it. A folder of the path that is
// not there leaves nothing to lock and nowhere to make the file, so the
// status says what the caller was to do: write the file.
Status WalkForLock(const std::string& path, WalkedPath* walked) {
  Status status = WalkPath(path, "lock", walked);
  if (!status.ok() && walked->folder_missing) {
    return ErrnoStatus("write", path, ENOENT);
  }
  return status;
}

// Takes flock on `fd` in turn with the other processes that want it
// (platform/lock_wait.h); `path` is the file the lock is for.
int FlockUntil(int fd, const std::string& path, Clock::time_point deadline) {
  return FlockInTurn(fd, path, deadline);
}

}  // namespace

FileIdentity FileLock::identity() const {
  struct stat info;
  if (!on_file_ || ::fstat(static_cast<int>(handle_), &info) != 0) return {};
  return IdentityFrom(info);
}

Status FileLock::ReadUpTo(size_t most, std::string* contents) const {
  if (!on_file_) return Status::NotFound("no file is locked at " + path_);
  size_t filled = contents->size();
  if (filled >= most) return Status::Ok();
  if (filled == 0) {  // a read resumed is part of the same read
    const int injected = InjectedFileFault(FileOp::kRead);
    if (injected != 0) return ErrnoStatus("read", path_, injected);
  }
  // Room for the size the lock saw and a byte more, which shows where the
  // file ends; doubled should it have grown since, but never past `most`.
  const std::uint64_t seen = locked_identity_.size;
  contents->resize(static_cast<size_t>(std::min<std::uint64_t>(
      most, std::max<std::uint64_t>(seen, filled) + 1)));
  while (filled < contents->size()) {
    const size_t wanted = contents->size() - filled;
    const ssize_t got = ::pread(static_cast<int>(handle_), &(*contents)[filled],
                                wanted, static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      contents->clear();
      return ErrnoStatus("read", path_, error);
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
    // A regular file's read stops short only at its end.
    if (filled == seen && static_cast<size_t>(got) < wanted) break;
    if (filled == contents->size() && filled < most) {
      contents->resize(std::min(most, filled * 2));
    }
  }
  contents->resize(filled);
  return Status::Ok();
}

void FileLock::Release() {
  // Closing the only descriptor of the open file description drops its
  // flock.
  if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
  handle_ = kNoHandle;
  on_file_ = false;
  locked_identity_ = FileIdentity();
  path_.clear();
}

Status LockFileAt(const std::string& path, std::chrono::milliseconds timeout,
                  FileLock* lock) {
  lock->Release();
  const int injected = InjectedFileFault(FileOp::kLock);
  if (injected != 0) return ErrnoStatus("lock", path, injected);
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // The path is walked as a save walks it, so the lock (and the refresh
    // that reads through it) never opens a file the save would refuse: a
    // link swapped in towards another user's file stops both alike.
    WalkedPath walked;
    Status status = WalkForLock(path, &walked);
    if (!status.ok()) return status;
    if (walked.found) {
      // Read-only is enough for flock, and the refresh reads through it.
      ScopedFd file;
      struct stat locked;
      const int opened = OpenWalkedFile(walked, O_RDONLY, &file, &locked);
      if (opened != 0) {
        // Replaced or removed since the walk: walk again.
        const bool changed =
            opened == ENOENT || opened == ESTALE || opened == ELOOP;
        if (!changed || Clock::now() >= deadline) {
          return ErrnoStatus("lock", path, opened);
        }
        continue;
      }
      const int error = FlockUntil(file.get(), path, deadline);
      if (error == EWOULDBLOCK) return Busy(path);
      if (error != 0) return ErrnoStatus("lock", path, error);
      // A save by another process may have renamed a new file over the path
      // (or removed it) while this one waited: the lock is then on a file
      // nobody reads any more, and it starts over. The same walk tells, so a
      // link swapped in meanwhile is judged by the rule too. Otherwise this
      // look, taken under the lock, is the locked file's identity.
      WalkedPath named;
      status = WalkForLock(path, &named);
      if (!status.ok()) return status;
      if (named.found && SameFile(named.info, locked)) {
        lock->handle_ = file.Release();
        lock->on_file_ = true;
        lock->locked_identity_ = IdentityFrom(named.info);
        lock->path_ = path;
        RecordFileOp(RecordedOp::kLock, -1, path);
        return Status::Ok();
      }
      if (Clock::now() >= deadline) return Busy(path);
      continue;
    }

    // Nothing there: the folder's lock serialises the creation of the file.
    ScopedFd folder(OpenWalkedFolder(walked));
    if (folder.get() < 0) {
      // A folder that cannot be read cannot be locked: the creation goes on
      // without a lock.
      lock->path_ = path;
      return Status::Ok();
    }
    const int error = FlockUntil(folder.get(), path, deadline);
    if (error == EWOULDBLOCK) return Busy(path);
    if (error != 0) return ErrnoStatus("lock", path, error);
    WalkedPath named;
    status = WalkForLock(path, &named);
    if (!status.ok()) return status;
    struct stat locked_folder;
    struct stat named_folder;
    if (!named.found && ::fstat(folder.get(), &locked_folder) == 0 &&
        ::fstat(named.folder.get(), &named_folder) == 0 &&
        SameFile(locked_folder, named_folder)) {
      lock->handle_ = folder.Release();
      lock->on_file_ = false;
      lock->path_ = path;
      RecordFileOp(RecordedOp::kLock, -1, path);
      return Status::Ok();
    }
    // Another process created the file while this one waited (or the path
    // now leads to another folder): lock that.
    if (Clock::now() >= deadline) return Busy(path);
  }
}

Status IdentityOf(const std::string& path, FileIdentity* id) {
  *id = FileIdentity();
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return ErrnoStatus("look at", path, errno);
  }
  *id = IdentityFrom(info);
  return Status::Ok();
}

}  // namespace morvalt
