// EditAndSave and RefreshFromFile: the lock, the refresh from another
// process's file, the change and its one save.

#include "persist/locked_edit.h"

#include <atomic>
#include <memory>
#include <string>

#include "persist/open.h"
#include "persist/save.h"
#include "platform/file_lock.h"
#include "store/record_merge.h"

namespace morvalt {
namespace {

std::atomic<long long> lock_wait_ms{5000};

// Brings `cfg` up to date with the file `lock` holds, when it is not the
// file `cfg` last read or wrote. The file is read with the password it was
// last known under: a changed password that is not saved yet is not the
// file's.
Status RefreshUnderLock(Config& cfg, const FileLock& lock) {
  const FileIdentity identity = lock.identity();
  if (identity == cfg.file_identity) return Status::Ok();
  // Deleted by another process: the save writes it again from the records.
  if (!identity.exists) return Status::Ok();
  std::string file;
  Status status = lock.ReadAll(&file);
  if (!status.ok()) return status;
  std::unique_ptr<Config> disk;
  status = ReadCfgImage(&file, cfg.path, cfg.file_password, &disk);
  if (!status.ok()) return status;
  MergeRecords(cfg, std::move(*disk));
  cfg.file_identity = identity;
  return Status::Ok();
}

// EditAndSave and EditAndSaveWhenReady: whether `edit` runs when the file
// could not be locked or read.
Status Edit(Config& cfg, const std::function<bool()>& edit,
            bool edit_when_not_ready) {
  FileLock lock;
  Status ready = LockFileAt(cfg.path, LockWait(), &lock);
  if (ready.ok()) ready = RefreshUnderLock(cfg, lock);
  if (!ready.ok() && !edit_when_not_ready) return ready;
  if (!edit()) return Status::NotFound("nothing to change");
  if (!ready.ok()) return ready;
  FileIdentity written;
  Status saved =
      SaveCfg(cfg, /*remove_leftovers=*/!cfg.leftovers_removed, &written);
  if (!saved.ok()) return saved;
  cfg.leftovers_removed = true;
  cfg.file_password = cfg.password;
  cfg.file_identity = written;
  return Status::Ok();
}

}  // namespace

std::chrono::milliseconds LockWait() {
  return std::chrono::milliseconds(lock_wait_ms.load());
}

void SetLockWaitForTesting(std::chrono::milliseconds wait) {
  lock_wait_ms.store(wait.count());
}

Status EditAndSave(Config& cfg, const std::function<bool()>& edit) {
  return Edit(cfg, edit, /*edit_when_not_ready=*/true);
}

Status EditAndSaveWhenReady(Config& cfg, const std::function<bool()>& edit) {
  return Edit(cfg, edit, /*edit_when_not_ready=*/false);
}

Status RefreshFromFile(Config& cfg) {
  FileLock lock;
  Status status = LockFileAt(cfg.path, LockWait(), &lock);
  if (!status.ok()) return status;
  return RefreshUnderLock(cfg, lock);
}

}  // namespace morvalt
