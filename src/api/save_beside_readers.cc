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

// Handle -> turn, under the export lock. A save holds its turn by a share of
// it, so a close during the save frees nothing the save still uses. Never
// destroyed, as the export lock.
std::unordered_map<unsigned long, Turn>& Turns() {
  static auto* turns = new std::unordered_map<unsigned long, Turn>;
  return *turns;
}

// Takes the turn of `cfg` into `*mine`; without waiting when it is free,
// else with the export lock given up while it waits. False when `cfg` was
// closed meanwhile (and must not be touched).
bool TakeTurn(ExportLock& held, Config& cfg,
              std::unique_lock<std::mutex>* mine) {
  const unsigned long handle = cfg.handle;
  Turn& entry = Turns()[handle];
  if (!entry) entry = std::make_shared<std::mutex>();
  const Turn turn = entry;
  *mine = std::unique_lock<std::mutex>(*turn, std::try_to_lock);
  if (mine->owns_lock()) return true;
  held.Release();
  mine->lock();
  held.Retake();
  return LookupCfg(handle) == &cfg;
}

}  // namespace

Status EditAndSaveBesideReaders(ExportLock& held, Config& cfg,
                                const std::function<bool()>& edit) {
  std::unique_lock<std::mutex> turn;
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
  std::unique_lock<std::mutex> turn;
  if (!TakeTurn(held, cfg, &turn)) return Status::NotFound("closed");
  return RefreshFromFile(cfg);
}

void ForgetTurnIfClosed(unsigned long handle) {
  if (LookupCfg(handle) == nullptr) Turns().erase(handle);
}

void ForgetAllTurns() { Turns().clear(); }

}  // namespace morvalt
