// flock taken in turn with the other processes that want it
// (platform/lock_wait.h): the waiting of the POSIX file locks.

#ifndef MORVALT_PLATFORM_LOCK_WAIT_POSIX_H_
#define MORVALT_PLATFORM_LOCK_WAIT_POSIX_H_

#include <string>

#include "platform/lock_wait.h"

namespace morvalt {

// Takes flock(LOCK_EX) on `fd`, the descriptor of the file `path` names (or
// of the folder that is to hold it), trying at least once and then in turn
// until `deadline`. Returns 0, EWOULDBLOCK once the deadline has passed, or
// the errno of a lock that cannot be taken at all.
int FlockInTurn(int fd, const std::string& path,
                LockClock::time_point deadline);

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_LOCK_WAIT_POSIX_H_
