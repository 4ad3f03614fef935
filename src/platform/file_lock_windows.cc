// Windows file locks: LockFileEx on one byte far beyond the end of the
// configuration file, waited for in turn until a deadline; and the identity of
// a file from GetFileInformationByHandle.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>

#include "platform/fault_injection.h"
#include "platform/file_lock.h"
#include "platform/lock_wait_windows.h"
#include "platform/temporary_name.h"
#include "platform/windows_support.h"

namespace morvalt {
namespace {

using Clock = std::chrono::steady_clock;

// The longest pause between two attempts: short enough that a waiter gets
// the lock soon after a save ends, long enough not to spin.
constexpr std::chrono::milliseconds kLongestPause(20);

// How long a temporary file beside a missing target counts as a save under
// way; one that stays longer is a killed save's leftover, and the path is
// taken to name nothing.
constexpr std::chrono::milliseconds kLongestGap(1000);

// The locked byte: a range lock on Windows keeps other handles from reading
// the bytes it covers, so it lies where no file reaches (offset 2^63 - 2^32)
// and readers of the content never notice it.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

Status Busy(const std::string& path) {
  return Status::IoError("cannot lock " + path + ": locked by another process");
}

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

std::uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity id;
  id.exists = true;
  id.device = info.dwVolumeSerialNumber;
  id.file = Join(info.nFileIndexHigh, info.nFileIndexLow);
  id.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  id.modified = static_cast<std::int64_t>(Join(
      info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  return id;
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Takes the lock on `file` in turn with the other processes that want it
// (platform/lock_wait.h). Returns ERROR_SUCCESS, ERROR_LOCK_VIOLATION once
// the deadline has passed, or the error of a lock that cannot be taken.
DWORD LockUntil(HANDLE file, Clock::time_point deadline) {
  return static_cast<DWORD>(LockByteInTurn(file, kLockOffsetHigh, deadline));
}

// ASCII letters folded to lower case: how Windows compares the names the
// library itself makes.
std::string Folded(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// True when the folder of `path` holds a temporary file of a save of it.
// Where ReplaceFileA moves the old file away before it moves the new one in
// (Wine), the path names nothing for a moment while such a file is there; a
// killed save leaves one behind too.
bool SaveUnderWay(const std::string& path) {
  const std::string folder = FolderPrefixOf(path);
  const std::string name = Folded(path.substr(folder.size()));
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + ".*.morvalt-tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool under_way = false;
  do {
    under_way = IsTemporaryNameFor(Folded(found.cFileName), name);
  } while (!under_way && FindNextFileA(search, &found));
  FindClose(search);
  return under_way;
}

// Opens what `path` names now, only to look at it.
HANDLE OpenToLookAt(const std::string& path) {
  return CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

FileIdentity FileLock::identity() const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!on_file_ || !GetFileInformationByHandle(AsHandle(handle_), &info)) {
    return {};
  }
  return IdentityFrom(info);
}

Status FileLock::ReadUpTo(size_t most, std::string* contents) const {
  if (!on_file_) return Status::NotFound("no file is locked at " + path_);
  size_t filled = contents->size();
  if (filled >= most) return Status::Ok();
  if (filled == 0) {  // a read resumed is part of the same read
    const int injected = InjectedFileFault(FileOp::kRead);
    if (injected != 0) return InjectedStatus("read", path_, injected);
  }
  // As on POSIX: the size the lock saw and a byte more, never past `most`.
  const std::uint64_t seen = locked_identity_.size;
  contents->resize(static_cast<size_t>(std::min<std::uint64_t>(
      most, std::max<std::uint64_t>(seen, filled) + 1)));
  while (filled < contents->size()) {
    const DWORD wanted = static_cast<DWORD>(
        std::min<size_t>(contents->size() - filled, size_t{1} << 30));
    // Each read names its offset, so a handle read before is read again.
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(filled);
    where.OffsetHigh =
        static_cast<DWORD>(static_cast<unsigned long long>(filled) >> 32);
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle_), &(*contents)[filled], wanted, &got,
                  &where)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      contents->clear();
      return WindowsStatus("read", path_, error);
    }
    if (got == 0) break;
    filled += got;
    if (filled == contents->size() && filled < most) {
      contents->resize(std::min(most, filled * 2));
    }
  }
  contents->resize(filled);
  return Status::Ok();
}

void FileLock::Release() {
  if (handle_ != kNoHandle) {
    const HANDLE handle = AsHandle(handle_);
    if (on_file_) {
      // Closing drops the lock too, but only when the system gets to it;
      // unlocking first hands it to a waiter at once.
      OVERLAPPED where = {};
      where.OffsetHigh = kLockOffsetHigh;
      UnlockFileEx(handle, 0, 1, 0, &where);
    }
    CloseHandle(handle);
  }
  handle_ = kNoHandle;
  on_file_ = false;
  locked_identity_ = FileIdentity();
  path_.clear();
}

Status LockFileAt(const std::string& path, std::chrono::milliseconds timeout,
                  FileLock* lock) {
  lock->Release();
  const int injected = InjectedFileFault(FileOp::kLock);
  if (injected != 0) return InjectedStatus("lock", path, injected);
  const Clock::time_point deadline = Clock::now() + timeout;
  std::chrono::milliseconds pause(1);
  bool looked_again = false;   // after seeing the path name nothing
  Clock::time_point saw_save;  // when a save of the missing file was seen
  for (;;) {
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, kShareAll,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file.valid()) {
      const DWORD error = GetLastError();
      if (IsMissing(error)) {
        // Between the two moves of another process's save the path names
        // nothing: wait for the new file instead of writing over it. Once no
        // save is seen, the path is looked at once more, in case the save
        // ended between the two looks.
        const bool under_way = SaveUnderWay(path);
        const Clock::time_point now = Clock::now();
        if (!under_way && !looked_again) {
          looked_again = true;
          continue;
        }
        if (under_way && saw_save == Clock::time_point()) saw_save = now;
        if (!under_way || now >= std::min(deadline, saw_save + kLongestGap)) {
          // A folder takes no lock of this kind, so the creation of a new
          // file is not serialised here; the first save's lock is on the
          // file.
          lock->path_ = path;
          RecordFileOp(RecordedOp::kLock, -1, path);
          return Status::Ok();
        }
        looked_again = false;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
        continue;
      }
      looked_again = false;
      // Another opener holding the file without sharing (a scanner, an
      // indexer) lets go soon: wait for it like for a lock.
      if (error != ERROR_SHARING_VIOLATION) {
        return WindowsStatus("lock", path, error);
      }
      const Clock::time_point now = Clock::now();
      if (now >= deadline) return Busy(path);
      std::this_thread::sleep_for(
          std::min<Clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, kLongestPause);
      continue;
    }
    looked_again = false;
    // A console, pipe or device is no file to lock or read.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
      return WindowsStatus("lock", path, ERROR_INVALID_FUNCTION);
    }
    BY_HANDLE_FILE_INFORMATION locked;
    if (!GetFileInformationByHandle(file.get(), &locked)) {
      return WindowsStatus("lock", path, GetLastError());
    }
    const DWORD error = LockUntil(file.get(), deadline);
    if (error == ERROR_LOCK_VIOLATION) return Busy(path);
    if (error != ERROR_SUCCESS) return WindowsStatus("lock", path, error);
    // A save by another process may have replaced the file (or removed it)
    // while this one waited: the lock is then on a file nobody reads any
    // more, and it starts over.
    ScopedHandle named(OpenToLookAt(path));
    BY_HANDLE_FILE_INFORMATION now;
    if (named.valid() && GetFileInformationByHandle(named.get(), &now) &&
        now.dwVolumeSerialNumber == locked.dwVolumeSerialNumber &&
        now.nFileIndexHigh == locked.nFileIndexHigh &&
        now.nFileIndexLow == locked.nFileIndexLow) {
      lock->handle_ = reinterpret_cast<std::intptr_t>(file.Release());
      lock->on_file_ = true;
      // The same file, looked at under the lock.
      lock->locked_identity_ = IdentityFrom(now);
      lock->path_ = path;
      RecordFileOp(RecordedOp::kLock, -1, path);
      return Status::Ok();
    }
    OVERLAPPED where = {};
    where.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(file.get(), 0, 1, 0, &where);
    if (Clock::now() >= deadline) return Busy(path);
  }
}

Status IdentityOf(const std::string& path, FileIdentity* id) {
  *id = FileIdentity();
  ScopedHandle file(OpenToLookAt(path));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (IsMissing(error)) return Status::Ok();
    return WindowsStatus("look at", path, error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) {
    return WindowsStatus("look at", path, GetLastError());
  }
  *id = IdentityFrom(info);
  return Status::Ok();
}

}  // namespace morvalt
