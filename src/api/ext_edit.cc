// morvalt_edit_begin, morvalt_edit_commit and morvalt_edit_cancel, and the
// table of open edits the other exports consult.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "api/last_error.h"
#include "api/open_edits.h"
#include "api/save_beside_readers.h"
#include "morvalt_ext.h"
#include "persist/locked_edit.h"
#include "store/registry.h"

namespace morvalt {
namespace {

struct OpenEdit {
  std::thread::id owner;
  HeldEdit edit;
};

// Handle -> its open edit. Never destroyed, like the export lock: a host may
// call in from its own static destructors.
std::unordered_map<unsigned long, OpenEdit>& Edits() {
  static auto* edits = new std::unordered_map<unsigned long, OpenEdit>;
  return *edits;
}

// Told each time an edit ends, for the calls of other threads that wait.
// The count is read and raised under the export lock as well as the mutex,
// so a waiter that saw an edit open cannot miss its end.
struct EditEnds {
  std::mutex mutex;
  std::condition_variable ended;
  std::uint64_t count = 0;
};
EditEnds& Ends() {
  static auto* ends = new EditEnds;
  return *ends;
}

void AnnounceEnd() {
  EditEnds& ends = Ends();
  {
    const std::lock_guard<std::mutex> hold(ends.mutex);
    ++ends.count;
  }
  ends.ended.notify_all();
}

void EndEdit(unsigned long handle) {
  if (Edits().erase(handle) != 0) AnnounceEnd();
}

// The configuration of an edit call, with its failure noted when the handle
// is invalid or the thread has no edit open on it.
Config* EditedCfg(unsigned long handle) {
  Config* cfg = LookupCfg(handle);
  if (cfg == nullptr) {
    NoteFailure(FailureKind::kInvalidHandle, "", "invalid handle");
  } else if (OwnEdit(handle) == nullptr) {
    NoteFailure(FailureKind::kNotFound, cfg->path,
                "no edit of this thread is open");
    cfg = nullptr;
  }
  return cfg;
}

}  // namespace

HeldEdit* OwnEdit(unsigned long handle) {
  auto found = Edits().find(handle);
  if (found == Edits().end()) return nullptr;
  return found->second.owner == std::this_thread::get_id() ? &found->second.edit
                                                           : nullptr;
}

bool OthersEditOpen(unsigned long handle) {
  auto found = Edits().find(handle);
  return found != Edits().end() &&
         found->second.owner != std::this_thread::get_id();
}

void WaitForOthersEdit(ExportLock& held, unsigned long handle) {
  EditEnds& ends = Ends();
  while (OthersEditOpen(handle)) {
    std::unique_lock<std::mutex> hold(ends.mutex);
    const std::uint64_t seen = ends.count;
    held.Release();
    ends.ended.wait(hold, [&] { return ends.count != seen; });
    hold.unlock();
    held.Retake();
  }
}

bool AnyEditOpen() { return !Edits().empty(); }

void EndEditIfClosed(unsigned long handle) {
  if (LookupCfg(handle) == nullptr) EndEdit(handle);
}

void EndAllEdits() {
  if (Edits().empty()) return;
  Edits().clear();
  AnnounceEnd();
}

}  // namespace morvalt

int morvalt_edit_begin(unsigned long handle) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = morvalt::LookupCfg(handle);
  if (cfg == nullptr) {
    morvalt::NoteFailure(morvalt::FailureKind::kInvalidHandle, "",
                         "invalid handle");
    return 0;
  }
  if (morvalt::OwnEdit(handle) != nullptr) {
    morvalt::NoteFailure(morvalt::FailureKind::kInvalidHandle, cfg->path,
                         "an edit of this thread is open already");
    return 0;
  }
  const std::string path = cfg->path;
  // In the configuration's turn, once other threads' edits have ended: no
  // save of this process is then under way, so the lock is the file's.
  bool waited_out = false;
  morvalt::Status status = morvalt::RunInTurn(one_call_at_a_time, *cfg, [&] {
    morvalt::OpenEdit& open = morvalt::Edits()[handle];
    morvalt::Status begun;
    try {
      begun = open.edit.Begin(*cfg, &waited_out);
    } catch (...) {
      morvalt::Edits().erase(handle);
      throw;
    }
    if (begun.ok()) {
      open.owner = std::this_thread::get_id();
    } else {
      morvalt::Edits().erase(handle);
    }
    return begun;
  });
  morvalt::NoteStatus(status, morvalt::FailedStep::kRead, path, waited_out);
  return status.ok() ? 1 : 0;
} catch (...) {
  morvalt::NoteException();
  return 0;
}

int morvalt_edit_commit(unsigned long handle) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = morvalt::EditedCfg(handle);
  if (cfg == nullptr) return 0;
  const std::string path = cfg->path;
  morvalt::Status status;
  try {
    status = morvalt::SaveBesideReaders(
        one_call_at_a_time, *cfg,
        [&](morvalt::PendingSave* pending) {
          morvalt::OwnEdit(handle)->PrepareCommit(*cfg, pending);
          return morvalt::Status::Ok();
        },
        [&](const morvalt::Status& written) {
          if (!written.ok()) morvalt::OwnEdit(handle)->Restore(*cfg);
        });
  } catch (...) {
    // Nothing was written: the records go back as at the begin.
    if (morvalt::LookupCfg(handle) == cfg) {
      morvalt::OwnEdit(handle)->Restore(*cfg);
    }
    morvalt::EndEdit(handle);
    throw;
  }
  morvalt::EndEdit(handle);
  morvalt::NoteStatus(status, morvalt::FailedStep::kWrite, path);
  return status.ok() ? 1 : 0;
} catch (...) {
  morvalt::NoteException();
  return 0;
}

int morvalt_edit_cancel(unsigned long handle) try {
  morvalt::ExportLock one_call_at_a_time;
  morvalt::Config* cfg = morvalt::EditedCfg(handle);
  if (cfg == nullptr) return 0;
  try {
    morvalt::OwnEdit(handle)->Restore(*cfg);
  } catch (...) {
    morvalt::EndEdit(handle);
    throw;
  }
  morvalt::EndEdit(handle);
  morvalt::NoteSuccess();
  return 1;
} catch (...) {
  morvalt::NoteException();
  return 0;
}
