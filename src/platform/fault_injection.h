// A test seam in the file services: counts the operations that lock, read
// and replace a file and makes a chosen one fail or write short. Unused, it
// costs one test of a flag per operation; nothing here is exported from the
// library.

#ifndef MORVALT_PLATFORM_FAULT_INJECTION_H_
#define MORVALT_PLATFORM_FAULT_INJECTION_H_

#include <atomic>
#include <cstddef>
#include <vector>

namespace morvalt {

// The operations of a change: the lock and the refresh's read, then those of
// the file replacement. Replacing a file on POSIX makes them in the order
// create, chown, attributes, chmod, write, sync, close, rename; a new file
// gets its mode only once written: create, write, chmod, sync, close,
// rename. The enum lists them, not that order.
enum class FileOp {
  kLock,    // taking the exclusive lock of the file (or of its folder)
  kRead,    // reading the locked file before a change (FileLock::ReadUpTo)
  kCreate,  // the exclusive create of the temporary file
  kChown,   // giving the temporary file the old file's owner and group
  kChmod,   // giving the temporary file its final permission bits
  // Copying the old file's extended attributes: once for reading their list,
  // then once for each attribute set on the temporary file (POSIX).
  kAttributes,
  kWrite,   // one write call (a save may need several)
  kSync,    // fsync of the temporary file, then of its directory
  kClose,   // closing the temporary file
  kRename,  // putting the temporary file in place of the target
};

const char* FileOpName(FileOp op);

// Which operation fails, and how. Operations are counted from 1 after
// ArmFileFault.
struct FileFault {
  int nth = 0;    // 0: fail nothing, only count
  int error = 0;  // the errno the operation fails with
  // The nth operation, a write, writes only part of its bytes and succeeds;
  // `error` then applies to the operations after it when `sticky` is set.
  bool short_write = false;
  // Every operation from the nth on fails (a disk that stays full).
  bool sticky = false;
};

// Starts counting operations with `fault` armed, forgetting earlier counts.
void ArmFileFault(const FileFault& fault);

// Stops counting and failing; returns the operations seen since ArmFileFault,
// in order.
std::vector<FileOp> DisarmFileFault();

namespace fault_injection_internal {
// Atomic, and the count behind it under a mutex: saves write their files
// outside the library's lock, so two threads may reach the seam at once.
extern std::atomic<bool> armed;
int Next(FileOp op, size_t* length);
}  // namespace fault_injection_internal

// Called by the file services just before `op`. Returns 0 to go on, or the
// errno value the operation is to fail with without being made. For a write,
// `*length` is the byte count about to be passed, and may come back smaller.
inline int InjectedFileFault(FileOp op, size_t* length = nullptr) {
  if (!fault_injection_internal::armed.load(std::memory_order_relaxed)) {
    return 0;
  }
  return fault_injection_internal::Next(op, length);
}

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_FAULT_INJECTION_H_
