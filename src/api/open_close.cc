// Exports that open and close configurations. A path that is open already
// is shared (one more reference); any other is opened from its file.

#include "api/guard.h"
#include "api/last_error.h"
#include "api/one_call_at_a_time.h"
#include "api/open_edits.h"
#include "api/save_beside_readers.h"
#include "morvalt.h"
#include "persist/open.h"
#include "store/registry.h"

namespace {

constexpr unsigned long kCannotOpen = 0;
constexpr unsigned long kWrongPassword = 1;

}  // namespace

unsigned long cfgOpenFile(char const* path, char const* password) try {
  morvalt::ExportLock one_call_at_a_time;
  if (path == nullptr) {
    morvalt::NoteFailure(morvalt::FailureKind::kNotFound, "", "no path given");
    return kCannotOpen;
  }
  const char* given = password != nullptr ? password : "";
  morvalt::Config* cfg = morvalt::FindOpenCfg(path);
  const bool shared = cfg != nullptr;
  morvalt::Status status = shared ? morvalt::ShareCfg(*cfg, given)
                                  : morvalt::OpenCfg(path, given, &cfg);
  morvalt::NoteStatus(status, morvalt::FailedStep::kRead, path);
  if (!status.ok()) {
    return status.code() == morvalt::Status::Code::kWrongPassword
               ? kWrongPassword
               : kCannotOpen;
  }
  const unsigned long handle = cfg->handle;
  if (shared) {
    // A second open sees what other processes wrote since the first. A file
    // that cannot be read now leaves the records as they are; the next
    // change reports it. A first open has just read the file. The refresh
    // waits for a save of this configuration by another thread to end; a
    // close by another thread meanwhile leaves the handle closed.
    try {
      (void)morvalt::RefreshInTurn(one_call_at_a_time, *cfg);
    } catch (...) {
      // An open that fails leaves no reference behind for the host to
      // close: the one just taken goes.
      morvalt::ReleaseCfg(handle);
      morvalt::ForgetTurnIfClosed(handle);
      throw;
    }
  }
  return handle;
} catch (...) {
  return morvalt::OnExportException(kCannotOpen);
}

void cfgClose(unsigned long handle) try {
  const morvalt::ExportLock one_call_at_a_time;
  morvalt::ReleaseCfg(handle);
  morvalt::ForgetTurnIfClosed(handle);
  // An edit of a configuration that closed is cancelled: its lock goes.
  morvalt::EndEditIfClosed(handle);
} catch (...) {
  morvalt::OnExportException();
}

void cfgCloseAll(void) try {
  const morvalt::ExportLock one_call_at_a_time;
  morvalt::ReleaseAllCfgs();
  morvalt::ForgetAllTurns();
  morvalt::EndAllEdits();
} catch (...) {
  morvalt::OnExportException();
}
