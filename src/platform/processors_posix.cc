// The processors of the process's affinity mask (sched_getaffinity) where
// the system has one, else what the standard library counts.

#include <thread>

#include "platform/processors.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace morvalt {

unsigned ProcessorsToRunOn() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

}  // namespace morvalt
