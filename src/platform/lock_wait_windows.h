// LockFileEx taken in turn with the other processes that want it
// (platform/lock_wait.h): the waiting of the Windows file locks.

#ifndef MORVALT_PLATFORM_LOCK_WAIT_WINDOWS_H_
#define MORVALT_PLATFORM_LOCK_WAIT_WINDOWS_H_

#include "platform/lock_wait.h"

namespace morvalt {

// Takes the exclusive lock of the one byte at `lock_offset_high` << 32 of the
// file `file` (a HANDLE), trying at least once and then in turn until
// `deadline`. Returns ERROR_SUCCESS, ERROR_LOCK_VIOLATION once the deadline
// has passed, or the error of a lock that cannot be taken at all.
unsigned long LockByteInTurn(void* file, unsigned long lock_offset_high,
                             LockClock::time_point deadline);

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_LOCK_WAIT_WINDOWS_H_
