// Every export runs alone: one lock over the whole library, so that the
// registry, the records, the position tables and the files of a process are
// only ever changed by one thread at a time.

#ifndef MORVALT_API_ONE_CALL_AT_A_TIME_H_
#define MORVALT_API_ONE_CALL_AT_A_TIME_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace morvalt {

// The library's lock, handed over in order of arrival: a ticket lock, so a
// thread that calls in a loop cannot keep the others out. Most calls find it
// free and a walk makes one call per key, so taking and giving it back is
// one atomic addition each, inline; only a thread that finds it held goes to
// the mutex and condition variable to sleep.
//
// The word: the next ticket in the high 32 bits, the ticket served in bits 0
// to 30, and bit 31 a guard that catches the carry when the served count
// wraps (the thread whose unlock wrapped it clears it again), so it never
// reaches the tickets. Tickets are compared modulo 2^31.
class LibraryLock {
 public:
  static void Lock() {
    const std::uint64_t before =
        Word().fetch_add(kOneTicket, std::memory_order_acquire);
    if (Ticket(before) != Served(before)) LockContended(Ticket(before));
  }

  static void Unlock() {
    const std::uint64_t before = Word().fetch_add(1, std::memory_order_release);
    if (Served(before) == kMask) {
      Word().fetch_and(~kGuard, std::memory_order_relaxed);
    }
    // Anyone waiting holds a ticket past the one now served.
    if (Ticket(before) != ((Served(before) + 1) & kMask)) WakeAll();
  }

 private:
  static constexpr std::uint64_t kOneTicket = std::uint64_t{1} << 32;
  static constexpr std::uint64_t kMask = (std::uint64_t{1} << 31) - 1;
  static constexpr std::uint64_t kGuard = std::uint64_t{1} << 31;

  static std::uint64_t Ticket(std::uint64_t word) {
    return (word >> 32) & kMask;
  }
  static std::uint64_t Served(std::uint64_t word) { return word & kMask; }

  // Constant-initialised and never destroyed: a host may call in from its
  // own static destructors.
  static std::atomic<std::uint64_t>& Word() {
    static std::atomic<std::uint64_t> word{0};
    return word;
  }

  struct Sleepers {
    std::mutex mutex;
    std::condition_variable woken;
  };
  static Sleepers& TheSleepers() {
    static Sleepers* sleepers = new Sleepers;
    return *sleepers;
  }

  // Sleeps until `ticket` is served. The served count is read under the
  // sleepers' mutex, and an unlock that sees waiters takes that mutex before
  // it wakes them, so no wake-up falls between the look and the sleep.
  static void LockContended(std::uint64_t ticket) {
    Sleepers& sleepers = TheSleepers();
    std::unique_lock<std::mutex> hold(sleepers.mutex);
    while (Served(Word().load(std::memory_order_acquire)) != ticket) {
      sleepers.woken.wait(hold);
    }
  }

  // Each sleeper waits for its own ticket, so all of them are woken and the
  // one served goes on.
  static void WakeAll() {
    Sleepers& sleepers = TheSleepers();
    { const std::lock_guard<std::mutex> hold(sleepers.mutex); }
    sleepers.woken.notify_all();
  }
};

// Held for the whole of one export, but for the stretches in which a save
// compresses and writes the file (api/save_beside_readers.h), when other
// threads' calls go on. Exports never call each other while holding it (the
// lock is not recursive).
class [[nodiscard]] ExportLock {
 public:
  ExportLock() { LibraryLock::Lock(); }
  ~ExportLock() {
    if (held_) LibraryLock::Unlock();
  }
  ExportLock(const ExportLock&) = delete;
  ExportLock& operator=(const ExportLock&) = delete;

  void Release() {
    held_ = false;
    LibraryLock::Unlock();
  }
  void Retake() {
    LibraryLock::Lock();
    held_ = true;
  }

 private:
  bool held_ = true;
};

}  // namespace morvalt

#endif  // MORVALT_API_ONE_CALL_AT_A_TIME_H_
