// morvalt_changed and morvalt_wait_for_change: whether another process
// saved the file since this configuration last read or wrote it, and a wait
// for that with a watch of the file's folder.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "api/last_error.h"
#include "api/one_call_at_a_time.h"
#include "api/save_beside_readers.h"
#include "morvalt_ext.h"
#include "persist/save.h"
#include "platform/change_watch.h"
#include "platform/file_system.h"
#include "store/registry.h"

namespace morvalt {
namespace {

// Whether the file at cfg.path is another than the one `cfg` last read or
// wrote: its identity first, its bytes only when that differs (an identity
// can come back as it was, a chmod changes it alone). Bytes found unchanged
// give `cfg` the new identity, so the next look is a stat again.
bool FileChanged(Config& cfg) {
  FileIdentity now;
  if (!LookAtFile(cfg.path, &now).ok()) return false;
  if (now == cfg.file_identity) return false;
  if (!now.exists || !cfg.file_identity.exists) return true;
  std::string bytes;
  if (!ReadWholeFile(cfg.path, &bytes).ok()) return true;
  if (FileDigest(bytes) != cfg.file_digest) return true;
  cfg.file_identity = now;
  return false;
}

// The configuration of a call, with the failure noted when there is none.
Config* CfgOf(unsigned long handle) {
  Config* cfg = LookupCfg(handle);
  if (cfg == nullptr) {
    NoteFailure(FailureKind::kInvalidHandle, "", "invalid handle");
  }
  return cfg;
}

// How often a wait looks at the file where its folder cannot be watched.
constexpr std::chrono::milliseconds kLookEvery{50};

// The longest wait asked for, about 24 days: beyond that the deadline
// would not fit a clock.
constexpr unsigned long kLongestWaitMs = 0x7fffffffUL;

}  // namespace
}  // namespace morvalt

int morvalt_changed(unsigned long handle) try {
  const morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = morvalt::CfgOf(handle);
  if (cfg == nullptr) return 0;
  morvalt::NoteSuccess();
  return morvalt::FileChanged(*cfg) ? 1 : 0;
} catch (...) {
  morvalt::NoteException();
  return 0;
}

int morvalt_wait_for_change(unsigned long handle,
                            unsigned long timeout_ms) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = morvalt::CfgOf(handle);
  if (cfg == nullptr) return 0;
  const std::string path = cfg->path;
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::milliseconds(std::min(timeout_ms, morvalt::kLongestWaitMs));
  // The watch starts before the first look, so a save between the two
  // still wakes the wait.
  morvalt::FolderWatch watch;
  const bool watching = watch.Start(path).ok();
  for (;;) {
    if (morvalt::LookupCfg(handle) != cfg) {
      morvalt::NoteFailure(morvalt::FailureKind::kInvalidHandle, path,
                           "closed while waiting for a change");
      return 0;
    }
    if (morvalt::FileChanged(*cfg)) {
      const morvalt::Status status =
          morvalt::RefreshInTurn(one_call_at_a_time, *cfg);
      morvalt::NoteStatus(status, morvalt::FailedStep::kRead, path);
      return status.ok() ? 1 : 0;
    }
    // Rounded up: a wait cut to whole milliseconds would end before the
    // deadline and return early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      morvalt::NoteSuccess();
      return 0;
    }
    one_call_at_a_time.Release();
    if (watching) {
      (void)watch.Wait(left);
    } else {
      std::this_thread::sleep_for(std::min(left, morvalt::kLookEvery));
    }
    one_call_at_a_time.Retake();
  }
} catch (...) {
  morvalt::NoteException();
  return 0;
}
