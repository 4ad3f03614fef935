// Changes whose save lets the other threads' calls go on: the export lock is
// given up while the file is compressed, written and synced, and a turn per
// configuration keeps its saves (and its refreshes) one at a time.

#ifndef MORVALT_API_SAVE_BESIDE_READERS_H_
#define MORVALT_API_SAVE_BESIDE_READERS_H_

#include <functional>

#include "api/one_call_at_a_time.h"
#include "persist/locked_edit.h"
#include "platform/status.h"
#include "store/records.h"

namespace morvalt {

// EditAndSave (persist/locked_edit.h) of `cfg` for an export holding
// `held`. The lock, the refresh, `edit` and the reading of the records for
// the save run under `held`; the compression, the write and the sync do
// not, and other threads' calls run meanwhile. A second change of `cfg`
// waits for its turn without the export lock: the lock order is the
// configuration's turn first, then the export lock. `cfg` may be closed by
// another thread while its turn or its write is awaited: the change then
// ends as not made (kNotFound), or, once written, the file keeps it.
Status EditAndSaveBesideReaders(ExportLock& held, Config& cfg,
                                const std::function<bool()>& edit);

// Inside an edit this thread began (morvalt_edit_begin) the change is made
// to the records only: the result is OK when `edit` took it, else
// kNotFound. An edit another thread began is waited for first.
//
// The same save with its first and last steps given: `prepare` fills the
// pending save under `held`, then it is written without it, then `after`
// is told how the write went, under `held` and only when `cfg` is still
// open. EditAndSaveBesideReaders is this with EditForSave as `prepare`.
Status SaveBesideReaders(ExportLock& held, Config& cfg,
                         const std::function<Status(PendingSave*)>& prepare,
                         const std::function<void(const Status&)>& after);

// Runs `step` under `held` in the configuration's turn, once no other
// thread's edit of it is open; kNotFound when `cfg` was closed meanwhile.
Status RunInTurn(ExportLock& held, Config& cfg,
                 const std::function<Status()>& step);

// RefreshFromFile of `cfg` in the configuration's turn, so that it never
// reads the file of a save of this process that has not finished; inside
// an edit of this thread there is nothing to read (the edit holds the lock).
Status RefreshInTurn(ExportLock& held, Config& cfg);

// The turns of configurations that were closed go, with their last close or
// all at once. Under the export lock.
void ForgetTurnIfClosed(unsigned long handle);
void ForgetAllTurns();

}  // namespace morvalt

#endif  // MORVALT_API_SAVE_BESIDE_READERS_H_
