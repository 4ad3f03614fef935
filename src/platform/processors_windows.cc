// The processors of the process's affinity mask (GetProcessAffinityMask),
// within its processor group.

#include <windows.h>

#include <bitset>

#include "platform/processors.h"

namespace morvalt {

unsigned ProcessorsToRunOn() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask,
                             &system_mask) &&
      process_mask != 0) {
    return static_cast<unsigned>(
        std::bitset<sizeof(DWORD_PTR) * 8>(process_mask).count());
  }
  return 1;
}

}  // namespace morvalt
