// The line of waiters for a POSIX file lock: open file description (OFD)
// read locks on the folder that holds the file, far past any folder's size.
// The folder, not the file, because every save renames a new file over the
// path: a process that just saved comes back to the new file while the
// waiters still sit on the old one, and only the folder is the same for both.

#include "platform/lock_wait_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include "platform/lock_wait.h"
#include "platform/posix_support.h"

namespace morvalt {
namespace {

#if defined(__linux__) && defined(F_OFD_SETLK)
constexpr bool kHaveQueue = sizeof(off_t) >= 8;
#else
constexpr bool kHaveQueue = false;
#endif

// Where the places lie: 2^62 on, one stretch of kPlaces per file name of the
// folder (2^20 stretches, so two names of one folder share one only by a
// rare chance, and then merely take turns together).
constexpr std::uint64_t kFirstPlace = std::uint64_t{1} << 62;
constexpr std::uint64_t kStretches = std::uint64_t{1} << 20;

// File systems whose flock the kernel emulates with byte-range locks, or
// hands to a server: a read lock of ours there could stand in the way of
// the lock itself, so their waiters only poll.
bool SharedOverNetwork(int folder) {
#if defined(__linux__)
  struct statfs where;
  if (::fstatfs(folder, &where) != 0) return true;
  switch (static_cast<unsigned long>(where.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9p
    case 0x65735546:  // FUSE
    case 0x5346414F:  // AFS
    case 0x01161970:  // GFS2
    case 0x7461636F:  // OCFS2
    case 0x0BD00BD0:  // Lustre
      return true;
    default:
      return false;
  }
#else
  (void)folder;
  return true;
#endif
}

std::string_view FolderOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string_view NameOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A place kept for this thread's next wait. A waiter whose lock proves to
// be on a file renamed away since it opened it starts over on the new file
// with the same deadline (platform/file_lock.h), and keeps its place in
// between: else the process that just saved, coming back at once, would
// find nobody waiting and take the new file first. The next wait takes it
// up, or gives it up when it is for another path or deadline; one never
// taken up lapses with its deadline (WaitInTurn passes such places over).
struct KeptPlace {
  ScopedFd folder;
  std::string path;
  std::uint64_t place = 0;
};
thread_local KeptPlace kept_place;

class FlockQueue : public LockQueue {
 public:
  FlockQueue(int fd, const std::string& path, std::uint64_t place)
      : fd_(fd), path_(path), place_(place) {
    if (!kHaveQueue) return;
    stretch_ =
        kFirstPlace +
        (std::hash<std::string_view>()(NameOf(path)) % kStretches) * kPlaces;
    if (kept_place.folder.get() >= 0 && kept_place.path == path &&
        kept_place.place == place) {
      folder_.Reset(kept_place.folder.Release());
      announced_ = true;
      return;
    }
    kept_place.folder.Reset(-1);
    folder_.Reset(OpenRetrying(std::string(FolderOf(path)),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_.get() >= 0 && SharedOverNetwork(folder_.get()))
      folder_.Reset(-1);
  }

  bool usable() const override { return folder_.get() >= 0; }

  bool WaiterIn(std::uint64_t from, std::uint64_t to) override {
#if defined(F_OFD_GETLK)
    if (from >= to) return false;
    struct flock probe = Range(F_WRLCK, stretch_ + from, to - from);
    if (::fcntl(folder_.get(), F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
#else
    (void)from;
    (void)to;
    return false;
#endif
  }

  bool Announce(std::uint64_t place) override {
#if defined(F_OFD_SETLK)
    struct flock mine = Range(F_RDLCK, stretch_ + place, 1);
    if (::fcntl(folder_.get(), F_OFD_SETLK, &mine) != 0) return false;
    announced_ = true;
    return true;
#else
    (void)place;
    return false;
#endif
  }

  long TryLock() override {
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return kTaken;
      if (errno != EINTR) return errno;
    }
  }

  long busy_code() const override { return EWOULDBLOCK; }

  // Once the lock is taken: keeps the place announced for the next wait
  // when the path no longer names what was locked, a file renamed away or
  // removed, or (for a file that was missing) the folder, now that the file
  // is there.
  void KeepPlaceIfRenamedAway() {
    if (!announced_) return;
    struct stat locked;
    struct stat named;
    if (::fstat(fd_, &locked) != 0) return;
    const bool found =
        ::fstatat(folder_.get(), std::string(NameOf(path_)).c_str(), &named,
                  0) == 0;
    const bool same = S_ISDIR(locked.st_mode)
                          ? !found
                          : found && named.st_dev == locked.st_dev &&
                                named.st_ino == locked.st_ino;
    if (same) return;
    kept_place.folder.Reset(folder_.Release());
    kept_place.path = path_;
    kept_place.place = place_;
  }

 private:
  static struct flock Range(short type, std::uint64_t start,
                            std::uint64_t length) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(start);
    range.l_len = static_cast<off_t>(length);
    range.l_pid = 0;  // as OFD locks require
    return range;
  }

  int fd_;
  const std::string& path_;
  std::uint64_t place_;
  ScopedFd folder_;  // closing it gives up the place announced
  std::uint64_t stretch_ = 0;
  bool announced_ = false;
};

}  // namespace

int FlockInTurn(int fd, const std::string& path,
                LockClock::time_point deadline) {
  FlockQueue queue(fd, path, PlaceInLine(deadline));
  const long result = WaitInTurn(queue, deadline);
  if (result == LockQueue::kTaken) queue.KeepPlaceIfRenamedAway();
  return static_cast<int>(result);
}

}  // namespace morvalt
