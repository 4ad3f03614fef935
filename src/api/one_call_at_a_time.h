// Every export runs alone: one lock over the whole library, so that the
// registry, the records, the position tables and the files of a process are
// only ever changed by one thread at a time.

#ifndef MORVALT_API_ONE_CALL_AT_A_TIME_H_
#define MORVALT_API_ONE_CALL_AT_A_TIME_H_

#include <mutex>

namespace morvalt {

// Never destroyed: a host may call in from its own static destructors.
inline std::mutex& LibraryMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Held for the whole of one export. Exports never call each other while
// holding it (the lock is not recursive).
class [[nodiscard]] ExportLock {
 public:
  ExportLock() : hold_(LibraryMutex()) {}
  ExportLock(const ExportLock&) = delete;
  ExportLock& operator=(const ExportLock&) = delete;

 private:
  std::lock_guard<std::mutex> hold_;
};

}  // namespace morvalt

#endif  // MORVALT_API_ONE_CALL_AT_A_TIME_H_
