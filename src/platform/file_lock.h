// The exclusive lock a save runs under, and the identity of a file on disk
// that tells whether another process rewrote it; one implementation per
// operating system (file_lock_posix.cc; the Windows one sits beside it).

#ifndef MORVALT_PLATFORM_FILE_LOCK_H_
#define MORVALT_PLATFORM_FILE_LOCK_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "platform/status.h"

namespace morvalt {

// What a file on disk is, as far as telling one version of it from another
// goes. Every save renames a new file in, so the file number alone tells a
// save by another process; size and the change times tell a rewrite in
// place. POSIX: st_dev, st_ino, st_size, st_mtim and st_ctim in
// nanoseconds. Windows: volume serial number, file index, size and the
// last-write time (100-nanosecond ticks) of GetFileInformationByHandle;
// `changed` stays 0 there.
struct FileIdentity {
  bool exists = false;  // false: nothing is there, and the rest is 0
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;

  bool operator==(const FileIdentity& other) const {
    return exists == other.exists && device == other.device &&
           file == other.file && size == other.size &&
           modified == other.modified && changed == other.changed;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// An exclusive lock taken by LockFileAt, held until the object is
// destroyed, released or assigned over. The operating system drops it when
// the process dies, so it never outlives its holder, and it leaves no file
// behind. It belongs to its own open of the file: a second LockFileAt of the
// same file waits for this one even in the same process. A process forked
// while it is held shares it until the child closes its copy of the
// descriptor (exec closes it).
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(FileLock&& other) noexcept { *this = std::move(other); }
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      Release();
      handle_ = other.handle_;
      on_file_ = other.on_file_;
      locked_identity_ = other.locked_identity_;
      path_ = std::move(other.path_);
      other.handle_ = kNoHandle;
      other.locked_identity_ = FileIdentity();
    }
    return *this;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // True while a file, or the folder of a missing one, is locked.
  bool held() const { return handle_ != kNoHandle; }
  // The locked file as it is now; `exists` is false when no file is locked
  // (the path named nothing, and its folder is locked, or nothing is).
  FileIdentity identity() const;
  // What identity() answered as LockFileAt took the lock, kept from the look
  // that checked the path still names the locked file: an opener reads it
  // without asking the system again.
  const FileIdentity& identity_when_locked() const { return locked_identity_; }
  // The whole content of the locked file, read through the lock's own open
  // of it, so that it is the very file the path was checked to name.
  Status ReadAll(std::string* contents) const {
    contents->clear();
    return ReadUpTo(std::numeric_limits<size_t>::max(), contents);
  }
  // Reads on through the lock's own open of the file from the end of
  // `*contents`, which holds the file's first bytes (none, to start), until
  // the file ends or `*contents` holds `most` bytes; so a reader that knows
  // how long the file may be never reads, nor allocates, more than that.
  Status ReadUpTo(size_t most, std::string* contents) const;
  void Release();

 private:
  friend Status LockFileAt(const std::string& path,
                           std::chrono::milliseconds timeout, FileLock* lock);
  // A file descriptor on POSIX, a HANDLE on Windows; -1 is neither a valid
  // descriptor nor a valid handle.
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;
  bool on_file_ = false;  // false: the handle is the folder's
  FileIdentity locked_identity_;
  std::string path_;  // for messages
};

// Locks the file `path` names, waiting up to `timeout` for another holder to
// let go; `*lock` is released first. When
// another process renames a new file over the path while this one waits, the
// new file is locked instead, so a held lock is always on the file the path
// names.
//
// POSIX: the path is reached as a save reaches it (platform/path_walk_posix.h):
// a symbolic link is followed only by the save's link rule, and the path must
// name a regular file (or nothing); the file is opened without following a
// link, in the folder the walk reached, and under the lock the same walk
// checks that the path still names it. A path the save would refuse fails
// here with the same kind of message, so neither an open nor a refresh ever
// reads a file the save would not write; a path through a folder that is
// not there fails as the save would, "cannot write PATH: No such file or
// directory". Windows: the path is opened as the system resolves it,
// reparse points included.
//
// A path that names nothing locks the folder that is to hold the file, which
// serialises its creation: once the file appears the next LockFileAt locks
// the file. Where the folder cannot be opened for reading (on POSIX a folder
// without read permission) no lock is held for the creation, and `held()`
// says so. A folder on Windows cannot take a lock of this kind: there a
// missing path first waits (up to a second) while a save of it is under way
// — a replace there moves the old file aside before the new one lands, and a
// temporary file of the target shows it is under way — and is then taken as
// missing without a lock, so two processes creating one new path at once
// are not serialised.
//
// Past the timeout the status is an I/O error saying the path is locked by
// another process.
Status LockFileAt(const std::string& path, std::chrono::milliseconds timeout,
                  FileLock* lock);

// The identity of the file `path` names now (following symbolic links), to
// remember after a save; `exists` is false when nothing is there.
Status IdentityOf(const std::string& path, FileIdentity* id);

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_FILE_LOCK_H_
