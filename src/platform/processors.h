// How many processors this process may run on now: its affinity, not the
// machine's count, so that work is not split across threads that would
// only take turns on one processor.

#ifndef MORVALT_PLATFORM_PROCESSORS_H_
#define MORVALT_PLATFORM_PROCESSORS_H_

namespace morvalt {

// At least 1. Asked each time: a host may change its affinity while it runs.
unsigned ProcessorsToRunOn();

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_PROCESSORS_H_
