// EditAndSave, HeldEdit and RefreshFromFile: the lock, the refresh from
// another process's file, the changes and their one save.

#include "persist/locked_edit.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "persist/body_text.h"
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
  // Deleted by another process: the save writes it again from the records.
  if (!identity.exists) return Status::Ok();
  // The identity alone can repeat (inode numbers are reused at once, times
  // may be coarse), so the bytes are read and their digest compared too;
  // reading costs little beside compressing the whole text for the save.
  std::string file;
  Status status = ReadLockedCfgFile(lock, cfg.path, &file);
  if (!status.ok()) return status;
  const uint64_t digest = FileDigest(file);
  // Unchanged bytes are the file this configuration knows, whatever its
  // identity says: a chmod, a touch or a new hard link changes the identity
  // alone, and taking the file's records then would drop the changes a save
  // could not write yet.
  if (digest == cfg.file_digest) {
    cfg.file_identity = identity;
    return Status::Ok();
  }
  std::unique_ptr<Config> disk;
  status = ReadCfgImage(&file, cfg.path, cfg.file_password, &disk);
  if (!status.ok()) return status;
  MergeRecords(cfg, std::move(*disk));
  // What the last save kept describes this process's file, not the one
  // just merged: the next save starts afresh from the merged records.
  ForgetSaveMemory(cfg);
  cfg.file_identity = identity;
  cfg.file_digest = digest;
  return Status::Ok();
}

// EditAndSave and EditAndSaveWhenReady: whether `edit` runs when the file
// could not be locked or read.
Status Edit(Config& cfg, const std::function<bool()>& edit,
            bool edit_when_not_ready) {
  PendingSave pending;
  Status status = EditForSave(cfg, edit, edit_when_not_ready, &pending);
  if (!status.ok()) return status;
  status = pending.Write();
  pending.Finish(cfg);
  return status;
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

Status EditForSave(Config& cfg, const std::function<bool()>& edit,
                   bool edit_when_not_ready, PendingSave* pending) {
  FileLock& lock = pending->lock_;
  Status ready = LockFileAt(cfg.path, LockWait(), &lock);
  if (ready.ok()) ready = RefreshUnderLock(cfg, lock);
  if (!ready.ok() && !edit_when_not_ready) return ready;
  if (!edit()) return Status::NotFound("nothing to change");
  if (!ready.ok()) return ready;
  TakeSaveSnapshot(cfg, /*remove_leftovers=*/!cfg.leftovers_removed,
                   &pending->snapshot_);
  pending->ready_ = true;
  return Status::Ok();
}

Status PendingSave::Write() {
  if (!ready_) return Status::NotFound("nothing to save");
  Status status = WriteSaveSnapshot(&snapshot_);
  // What was written is known: nothing here needs the lock any more, and a
  // thread of this process waiting for it need not wait for the records.
  lock_.Release();
  written_ = status.ok();
  return status;
}

void PendingSave::Finish(Config& cfg) noexcept {
  if (!ready_) return;
  EndSave(cfg, snapshot_);
  ready_ = false;
  if (!written_) return;
  // The password the snapshot was written with: the next change reads the
  // new file with it.
  cfg.leftovers_removed = true;
  cfg.file_password.swap(snapshot_.password);
  cfg.file_identity = snapshot_.written;
  cfg.file_digest = snapshot_.digest;
}

Status HeldEdit::Begin(Config& cfg, bool* waited_out) {
  const auto start = std::chrono::steady_clock::now();
  Status status = LockFileAt(cfg.path, LockWait(), &lock_);
  *waited_out =
      !status.ok() && std::chrono::steady_clock::now() - start >= LockWait();
  if (status.ok()) status = RefreshUnderLock(cfg, lock_);
  if (status.ok()) {
    text_ = BuildBodyText(cfg);
    password_ = cfg.password;
  }
  if (!status.ok()) lock_.Release();
  return status;
}

void HeldEdit::PrepareCommit(Config& cfg, PendingSave* pending) {
  pending->lock_ = std::move(lock_);
  TakeSaveSnapshot(cfg, /*remove_leftovers=*/!cfg.leftovers_removed,
                   &pending->snapshot_);
  pending->ready_ = true;
}

void HeldEdit::Restore(Config& cfg) {
  lock_.Release();
  std::unique_ptr<Config> before = NewCfg(cfg.path, password_, cfg.version);
  // The text was built from sound records, so it parses back.
  (void)ParseBodyText(text_, *before);
  MergeRecords(cfg, std::move(*before));
  cfg.password = password_;
}

Status RefreshFromFile(Config& cfg) {
  FileLock lock;
  Status status = LockFileAt(cfg.path, LockWait(), &lock);
  if (!status.ok()) return status;
  return RefreshUnderLock(cfg, lock);
}

}  // namespace morvalt
