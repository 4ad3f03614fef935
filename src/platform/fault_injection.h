// A test seam in the file services: counts the operations that lock, read
// and replace a file and makes a chosen one fail or write short, or records
// them with their arguments and data. Unused, it costs one test of a flag
// per operation; nothing here is exported from the library.

#ifndef MORVALT_PLATFORM_FAULT_INJECTION_H_
#define MORVALT_PLATFORM_FAULT_INJECTION_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

// ---------------------------------------------------------------------------
// The recorder: what a change asked of the file system, in the order it was
// done, for building the states a power cut could leave. An operation is
// recorded once it has succeeded, so the recording is what the disk was
// asked to keep. Names are those within the target's folder; a write, sync
// or permission change of a descriptor carries the name it was created
// under.
struct RecordedOp {
  enum Kind {
    kLock,        // the exclusive lock of `name` (a whole path)
    kCreate,      // the exclusive create of `name`, with `mode`
    kWrite,       // `data` written to `name` at `offset`
    kSyncFile,    // fsync of `name`
    kRename,      // `name` renamed to `to`, replacing it
    kUnlink,      // `name` removed
    kSyncFolder,  // fsync of the folder
    kChown,       // `name` given owner `offset` and group `mode`
    kChmod,       // `name` given `mode`
    kAttributes,  // the extended attribute `to` set on `name`
  };
  Kind kind = kLock;
  std::string name;
  std::string to;
  std::string data;
  uint64_t offset = 0;
  uint32_t mode = 0;
};

// Planted faults of the recording, for checking the checker: the disk is
// told less than the save asked of it.
struct RecordingOptions {
  bool drop_file_sync = false;    // file syncs are left out
  bool drop_folder_sync = false;  // folder syncs are left out
};

// Starts recording, forgetting an earlier recording.
void StartRecording(const RecordingOptions& options = RecordingOptions());

// Stops recording; returns what was recorded since StartRecording.
std::vector<RecordedOp> StopRecording();

const char* RecordedOpName(RecordedOp::Kind kind);

namespace fault_injection_internal {
extern std::atomic<bool> recording;
void Record(RecordedOp::Kind kind, int fd, std::string_view name,
            std::string_view to, std::string_view data, uint64_t offset,
            uint32_t mode);
}  // namespace fault_injection_internal

// Called by the file services just after an operation succeeded; `fd` is
// the descriptor it was made on (-1 for none), which a create ties to its
// name.
inline void RecordFileOp(RecordedOp::Kind kind, int fd,
                         std::string_view name = {}, std::string_view to = {},
                         std::string_view data = {}, uint64_t offset = 0,
                         uint32_t mode = 0) {
  if (!fault_injection_internal::recording.load(std::memory_order_relaxed)) {
    return;
  }
  fault_injection_internal::Record(kind, fd, name, to, data, offset, mode);
}

// The key a Windows handle is recorded under in place of a descriptor: only
// the low 32 bits of a handle are significant (32- and 64-bit processes
// share them), so it fits an int.
inline int RecordedHandle(const void* handle) {
  return static_cast<int>(reinterpret_cast<std::uintptr_t>(handle));
}

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_FAULT_INJECTION_H_
