// Waiting in turn for a file lock that other processes want too: waiters
// announce themselves and the one whose deadline comes first takes the lock
// next, so no process starves and one that just let go cannot take it back.

#ifndef MORVALT_PLATFORM_LOCK_WAIT_H_
#define MORVALT_PLATFORM_LOCK_WAIT_H_

#include <chrono>
#include <cstdint>

namespace morvalt {

using LockClock = std::chrono::steady_clock;

// Where the waiters of one lock meet, as one operating system keeps it: each
// waiter holds a shared byte-range lock at an offset that is its place in
// the line (its deadline), so a place is given up when the process dies and
// never goes stale. A queue that cannot announce anything (a network file
// system, a system without such locks) says so, and its waiters only poll.
class LockQueue {
 public:
  virtual ~LockQueue() = default;
  // Whether the waiters can meet here at all.
  virtual bool usable() const = 0;
  // Whether another waiter holds a place from `from` up to, not including,
  // `to` (none when `from` is not below `to`).
  virtual bool WaiterIn(std::uint64_t from, std::uint64_t to) = 0;
  // Holds `place` until the queue is destroyed; false when it cannot now.
  virtual bool Announce(std::uint64_t place) = 0;
  // One attempt at the lock itself, without waiting: `kTaken`, `busy_code()`
  // while another holder has it, or the system's error.
  virtual long TryLock() = 0;
  virtual long busy_code() const = 0;
  static constexpr long kTaken = 0;
};

// The place in line of a waiter giving up at `deadline`: its microseconds on
// the steady clock, which every process of the machine shares, in the range
// a queue offers (`kPlaces`). Waiters with the same timeout thus go in order
// of arrival, and one that has less time left goes before them. A waiter that
// starts over on a file renamed over its path keeps its deadline, and with it
// its place (on POSIX it holds the place meanwhile, lock_wait_posix.cc).
constexpr std::uint64_t kPlaces = std::uint64_t{1} << 40;  // about 12 days
std::uint64_t PlaceInLine(LockClock::time_point deadline);

// Takes the lock through `queue` by `deadline`: at once when nobody waits
// before this waiter; otherwise it announces its place and tries again about
// every millisecond (with jitter, so waiters do not beat in step) once it is
// first in line. Past half its time a waiter stops giving way to earlier
// ones, so a waiter that is stopped (a debugger) delays the others but
// cannot keep them out; and a place whose deadline has passed, whose waiter
// is giving up or has gone, holds nobody up. Returns what the last attempt
// returned: kTaken, busy_code() once the deadline has passed, or an error.
long WaitInTurn(LockQueue& queue, LockClock::time_point deadline);

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_LOCK_WAIT_H_
