// The edits open on configurations (morvalt_edit_begin until its commit or
// cancel), the thread that owns each, and the wait of other threads' calls
// for their end. All of it under the export lock.

#ifndef MORVALT_API_OPEN_EDITS_H_
#define MORVALT_API_OPEN_EDITS_H_

#include "api/one_call_at_a_time.h"
#include "persist/locked_edit.h"

namespace morvalt {

// The edit of `handle` that the calling thread began, or null.
HeldEdit* OwnEdit(unsigned long handle);

// Whether an edit of `handle` that another thread began is open.
bool OthersEditOpen(unsigned long handle);

// Returns once no other thread's edit of `handle` is open, giving `held` up
// while it waits (the configuration may be closed meanwhile).
void WaitForOthersEdit(ExportLock& held, unsigned long handle);

// Whether any edit is open in the process.
bool AnyEditOpen();

// What a getter does first: an edit keeps its changes to its own thread
// until the commit, so another thread's getter of that configuration waits
// for it to end. One call when no edit is open, which is nearly always.
inline void WaitToRead(ExportLock& held, unsigned long handle) {
  if (AnyEditOpen()) WaitForOthersEdit(held, handle);
}

// The edits of configurations that closed end, and their locks go.
void EndEditIfClosed(unsigned long handle);
void EndAllEdits();

}  // namespace morvalt

#endif  // MORVALT_API_OPEN_EDITS_H_
