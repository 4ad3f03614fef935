// The turns of the configurations and the save that gives the export lock up
// while it writes.

#include "api/save_beside_readers.h"

#include <memory>
#include <mutex>
#include <unordered_map>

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

}  // namespace

Status EditAndSaveBesideReaders(ExportLock& held, Config& cfg,
                                const std::function<bool()>& edit) {
  HeldTurn turn;
  if (!TakeTurn(held, cfg, &turn)) return Status::NotFound("closed");
  const unsigned long handle = cfg.handle;
  PendingSave pending;
  Status status =
      EditForSave(cfg, edit, /*edit_when_not_ready=*/true, &pending);
  if (!status.ok()) return status;
  held.Release();
  status = pending.Write();
  held.Retake();
  if (LookupCfg(handle) == &cfg) pending.Finish(cfg);
  return status;
}

Status RefreshInTurn(ExportLock& held, Config& cfg) {
  HeldTurn turn;
  if (!TakeTurn(held, cfg, &turn)) return Status::NotFound("closed");
  return RefreshFromFile(cfg);
}

void ForgetTurnIfClosed(unsigned long handle) {
  if (LookupCfg(handle) == nullptr) Turns().erase(handle);
}

void ForgetAllTurns() { Turns().clear(); }

}  // namespace morvalt
