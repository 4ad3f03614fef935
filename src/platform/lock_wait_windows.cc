// The line of waiters for a Windows file lock: shared range locks on the
// file itself, at 2^62 on, well before the locked byte. A folder takes no
// range lock, so a process that just saved meets the waiters only once they
// have moved to the new file; the line still keeps the waiters of one file
// in order and away from each other.

#include "platform/lock_wait_windows.h"

#include <windows.h>

namespace morvalt {
namespace {

constexpr DWORD kFirstPlaceHigh = 0x40000000;  // 2^62

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

DWORD Low(std::uint64_t n) { return static_cast<DWORD>(n & 0xFFFFFFFF); }
DWORD High(std::uint64_t n) { return static_cast<DWORD>(n >> 32); }

class RangeQueue : public LockQueue {
 public:
  RangeQueue(HANDLE file, DWORD lock_offset_high)
      : file_(file), lock_offset_high_(lock_offset_high) {}
  ~RangeQueue() override {
    if (announced_) {
      OVERLAPPED where = At(kFirst + place_);
      UnlockFileEx(file_, 0, 1, 0, &where);
    }
  }

  bool usable() const override { return true; }

  // An exclusive lock of those places, given back at once, is the question
  // whether anyone holds one.
  bool WaiterIn(std::uint64_t from, std::uint64_t to) override {
    if (from >= to) return false;
    const std::uint64_t length = to - from;
    OVERLAPPED where = At(kFirst + from);
    if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                   0, Low(length), High(length), &where)) {
      UnlockFileEx(file_, 0, Low(length), High(length), &where);
      return false;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION;
  }

  bool Announce(std::uint64_t place) override {
    OVERLAPPED where = At(kFirst + place);
    if (!LockFileEx(file_, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
      return false;
    }
    announced_ = true;
    place_ = place;
    return true;
  }

  long TryLock() override {
    OVERLAPPED where = {};
    where.OffsetHigh = lock_offset_high_;
    if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                   0, 1, 0, &where)) {
      return kTaken;
    }
    return static_cast<long>(GetLastError());
  }

  long busy_code() const override { return ERROR_LOCK_VIOLATION; }

 private:
  static constexpr std::uint64_t kFirst = std::uint64_t{kFirstPlaceHigh} << 32;
  HANDLE file_;
  DWORD lock_offset_high_;
  bool announced_ = false;
  std::uint64_t place_ = 0;
};

}  // namespace

unsigned long LockByteInTurn(void* file, unsigned long lock_offset_high,
                             LockClock::time_point deadline) {
  RangeQueue queue(static_cast<HANDLE>(file),
                   static_cast<DWORD>(lock_offset_high));
  return static_cast<unsigned long>(WaitInTurn(queue, deadline));
}

}  // namespace morvalt
