// Changes whose save lets the other threads' calls go on: the export lock is
// given up while the file is compressed, written and synced, and a turn per
// configuration keeps its saves (and its refreshes) one at a time.

#ifndef MORVALT_API_SAVE_BESIDE_READERS_H_
#define MORVALT_API_SAVE_BESIDE_READERS_H_

#include <functional>

#include "api/one_call_at_a_time.h"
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

// RefreshFromFile of `cfg` in the configuration's turn, so that it never
// reads the file of a save of this process that has not finished.
Status RefreshInTurn(ExportLock& held, Config& cfg);

// The turns of configurations that were closed go, with their last close or
// all at once. Under the export lock.
void ForgetTurnIfClosed(unsigned long handle);
void ForgetAllTurns();

}  // namespace morvalt

#endif  // MORVALT_API_SAVE_BESIDE_READERS_H_
