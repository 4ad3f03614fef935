// The turns of the configurations and the save that gives the export lock up
// while it writes.

#include "api/save_beside_readers.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "api/last_error.h"
#include "api/open_edits.h"
#include "persist/locked_edit.h"
#include "store/registry.h"

namespace morvalt {
namespace {

using Turn = std::shared_ptr<std::mutex>;

// Handle -> turn, under the export lock. A close forgets the turn of its
// configuration at once, even while a save holds it or another change waits
// for it: those keep the mutex alive by their share. Never destroyed, as
// the export lock.
std::unordered_map<unsigned long, Turn>& Turns() {
  static auto* turns = new std::unordered_map<unsigned long, Turn>;
  return *turns;
}

// A turn held, or about to be: the share is declared first so that the
// mutex is unlocked before the share is given back.
struct HeldTurn {
  Turn turn;
  std::unique_lock<std::mutex> lock;
};

// Takes the turn of `cfg` into `*mine`; without waiting when it is free,
// else with the export lock given up while it waits. False when `cfg` was
// closed meanwhile (and must not be touched).
bool TakeTurn(ExportLock& held, Config& cfg, HeldTurn* mine) {
  const unsigned long handle = cfg.handle;
  Turn& entry = Turns()[handle];
  if (!entry) entry = std::make_shared<std::mutex>();
  mine->turn = entry;
  mine->lock = std::unique_lock<std::mutex>(*mine->turn, std::try_to_lock);
  if (mine->lock.owns_lock()) return true;
  held.Release();
  mine->lock.lock();
  held.Retake();
  return LookupCfg(handle) == &cfg;
}

// TakeTurn once no other thread's edit of `cfg` is open. An edit may begin
// while the turn is awaited: its turn is then given back and the edit
// awaited in turn.
bool TakeTurnAfterEdits(ExportLock& held, Config& cfg, HeldTurn* mine) {
  const unsigned long handle = cfg.handle;
  for (;;) {
    WaitForOthersEdit(held, handle);
    if (LookupCfg(handle) != &cfg || !TakeTurn(held, cfg, mine)) return false;
    if (!OthersEditOpen(handle)) return true;
    mine->lock.unlock();
    mine->turn.reset();
  }
}

}  // namespace

Status EditAndSaveBesideReaders(ExportLock& held, Config& cfg,
                                const std::function<bool()>& edit) {
  const unsigned long handle = cfg.handle;
  if (OwnEdit(handle) != nullptr) {
    Status taken =
        edit() ? Status::Ok() : Status::NotFound("nothing to change");
    NoteStatus(taken, FailedStep::kRead, cfg.path);
    return taken;
  }
  bool prepared = false;
  bool waited_out = false;
  Status status = SaveBesideReaders(
      held, cfg,
      [&](PendingSave* pending) {
        const auto start = std::chrono::steady_clock::now();
        Status ready =
            EditForSave(cfg, edit, /*edit_when_not_ready=*/true, pending);
        prepared = ready.ok();
        waited_out =
            !prepared && std::chrono::steady_clock::now() - start >= LockWait();
        return ready;
      },
      [](const Status&) {});
  // The configuration may have been closed while its file was written.
  NoteStatus(status, prepared ? FailedStep::kWrite : FailedStep::kRead,
             LookupCfg(handle) == &cfg ? std::string_view(cfg.path) : "",
             waited_out);
  return status;
}

Status SaveBesideReaders(ExportLock& held, Config& cfg,
                         const std::function<Status(PendingSave*)>& prepare,
                         const std::function<void(const Status&)>& after) {
  HeldTurn turn;
  if (!TakeTurnAfterEdits(held, cfg, &turn)) {
    return Status::NotFound("closed");
  }
  const unsigned long handle = cfg.handle;
  PendingSave pending;
  Status status = prepare(&pending);
  if (!status.ok()) return status;
  held.Release();
  status = pending.Write();
  held.Retake();
  if (LookupCfg(handle) == &cfg) {
    pending.Finish(cfg);
    after(status);
  }
  return status;
}

Status RunInTurn(ExportLock& held, Config& cfg,
                 const std::function<Status()>& step) {
  HeldTurn turn;
  if (!TakeTurnAfterEdits(held, cfg, &turn)) {
    return Status::NotFound("closed");
  }
  return step();
}

Status RefreshInTurn(ExportLock& held, Config& cfg) {
  if (OwnEdit(cfg.handle) != nullptr) return Status::Ok();
  return RunInTurn(held, cfg, [&] { return RefreshFromFile(cfg); });
}

void ForgetTurnIfClosed(unsigned long handle) {
  if (LookupCfg(handle) == nullptr) Turns().erase(handle);
}

void ForgetAllTurns() { Turns().clear(); }

}  // namespace morvalt
