// One change of a configuration's file, safe beside other processes: under
// the file's lock the records are first brought up to date with what
// another process wrote, then changed, then saved once.

#ifndef MORVALT_PERSIST_LOCKED_EDIT_H_
#define MORVALT_PERSIST_LOCKED_EDIT_H_

#include <chrono>
#include <functional>
#include <string>

#include "persist/save.h"
#include "platform/file_lock.h"
#include "platform/status.h"
#include "store/records.h"

namespace morvalt {

// How long a change waits for another process to let go of the file: five
// seconds, unless a test shortens it.
std::chrono::milliseconds LockWait();
void SetLockWaitForTesting(std::chrono::milliseconds wait);

// Runs one change of `cfg`:
//  1. takes the lock of the file at cfg.path (LockWait() at most);
//  2. when the file is not the one `cfg` last read or wrote, reads it with
//     cfg.password and merges it into the records (store/record_merge.h),
//     so that other processes' changes are kept;
//  3. calls `edit`, which changes the records in memory and returns whether
//     there is anything to save;
//  4. saves once and remembers the file written.
// `edit` runs even when step 1 or 2 failed, so the change stays in memory;
// the save is then not made and the status says why: a file that cannot be
// locked in time, or one that changed and cannot be read as this
// configuration (damaged, another password), is never overwritten. When
// `edit` returns false nothing is saved and the result is kNotFound.
// Exceptions from `edit` leave through this function, the lock released.
Status EditAndSave(Config& cfg, const std::function<bool()>& edit);

// The same, except that `edit` does not run when the file cannot be locked
// or read: for callers whose records die with the failure (the tool).
Status EditAndSaveWhenReady(Config& cfg, const std::function<bool()>& edit);

// EditAndSave with the compression and the write left for later, for a
// caller that lets other threads read the records meanwhile (the exports).
// EditForSave runs steps 1 to 3 and takes what the save needs from the
// records; on success `*pending` holds the lock and that snapshot, and its
// Write compresses and writes without reading the records, then lets go of
// the lock. Finish tells the records what was written; it must follow Write
// unless the configuration is gone. One pending save per configuration at a
// time.
class PendingSave {
 public:
  PendingSave() = default;
  PendingSave(const PendingSave&) = delete;
  PendingSave& operator=(const PendingSave&) = delete;

  Status Write();
  void Finish(Config& cfg) noexcept;

 private:
  friend Status EditForSave(Config& cfg, const std::function<bool()>& edit,
                            bool edit_when_not_ready, PendingSave* pending);
  friend class HeldEdit;
  FileLock lock_;
  SaveSnapshot snapshot_;
  bool ready_ = false;    // a snapshot waits to be written
  bool written_ = false;  // and was
};
Status EditForSave(Config& cfg, const std::function<bool()>& edit,
                   bool edit_when_not_ready, PendingSave* pending);

// An edit of many changes with one save: Begin takes the lock and refreshes
// as steps 1 and 2 above and keeps what the records are then; the caller
// changes the records as it pleases, the lock held all along, so no other
// process can write the file meanwhile; PrepareCommit takes the save's
// snapshot into `*pending` with the lock (its Write and Finish follow as
// above), and Restore puts the records back as they were at the begin (a
// cancel, or a commit whose write failed; the file is then untouched).
// The records are kept as their body text: a restore merges it back
// (store/record_merge.h), so records that stayed stay the same objects and
// positions held on them stay valid.
class HeldEdit {
 public:
  // `*waited_out` tells a lock not had within the whole bound.
  Status Begin(Config& cfg, bool* waited_out);
  void PrepareCommit(Config& cfg, PendingSave* pending);
  void Restore(Config& cfg);

 private:
  FileLock lock_;
  std::string text_;      // the records at the begin
  std::string password_;  // and the password
};

// Steps 1 and 2 alone: brings `cfg` up to date with its file when another
// process rewrote it.
Status RefreshFromFile(Config& cfg);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_LOCKED_EDIT_H_
