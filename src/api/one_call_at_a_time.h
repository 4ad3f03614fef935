// Every export runs alone: one lock over the whole library, so that the
// registry, the records, the position tables and the files of a process are
// only ever changed by one thread at a time.

#ifndef MORVALT_API_ONE_CALL_AT_A_TIME_H_
#define MORVALT_API_ONE_CALL_AT_A_TIME_H_

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace morvalt {

// The library's lock. Most calls find it free and a walk makes one call per
// key, so taking and giving it back is one atomic exchange each, inline;
// only a thread that finds it held goes to the mutex and condition variable
// to sleep. The word: 0 free, 1 held, 2 held and a thread may be asleep.
class LibraryLock {
 public:
  static void Lock() {
    int expected = 0;
    if (!Word().compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
      LockContended();
    }
  }

  static void Unlock() {
    if (Word().exchange(0, std::memory_order_release) != 1) WakeOne();
  }

 private:
  // Constant-initialised and never destroyed: a host may call in from its
  // own static destructors.
  static std::atomic<int>& Word() {
    static std::atomic<int> word{0};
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

  // Marks the word 2 under the sleepers' mutex before each sleep, so the
  // holder's Unlock sees it and wakes one sleeper, and it cannot wake before
  // the sleeper waits: it takes the same mutex first.
  static void LockContended() {
    Sleepers& sleepers = TheSleepers();
    std::unique_lock<std::mutex> hold(sleepers.mutex);
    while (Word().exchange(2, std::memory_order_acquire) != 0) {
      sleepers.woken.wait(hold);
    }
  }

  static void WakeOne() {
    Sleepers& sleepers = TheSleepers();
    { const std::lock_guard<std::mutex> hold(sleepers.mutex); }
    sleepers.woken.notify_one();
  }
};

// Held for the whole of one export. Exports never call each other while
// holding it (the lock is not recursive).
class [[nodiscard]] ExportLock {
 public:
  ExportLock() { LibraryLock::Lock(); }
  ~ExportLock() { LibraryLock::Unlock(); }
  ExportLock(const ExportLock&) = delete;
  ExportLock& operator=(const ExportLock&) = delete;
};

}  // namespace morvalt

#endif  // MORVALT_API_ONE_CALL_AT_A_TIME_H_
