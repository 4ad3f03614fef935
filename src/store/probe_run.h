// Deleting from an open-addressing table with linear probing, shared by the
// name index and the position table.

#ifndef MORVALT_STORE_PROBE_RUN_H_
#define MORVALT_STORE_PROBE_RUN_H_

#include <cstddef>
#include <utility>
#include <vector>

namespace morvalt {

// Frees slot `gap` of `slots` (a power-of-two table, `mask` its size less
// one) and moves later slots of its probe run back into the gap, so that no
// lookup stops early at it and no tombstones are needed. `is_free(slot)`
// tells a free slot, `home_of(slot)` the index a slot's key hashes to.
template <typename Slot, typename IsFree, typename HomeOf>
void VacateSlot(std::vector<Slot>& slots, size_t mask, size_t gap,
                IsFree is_free, HomeOf home_of) {
  for (size_t j = (gap + 1) & mask; !is_free(slots[j]); j = (j + 1) & mask) {
    const size_t home = home_of(slots[j]);
    // Slot j may move back to the gap unless its home lies cyclically in
    // (gap, j].
    const bool home_between =
        gap <= j ? (home > gap && home <= j) : (home > gap || home <= j);
    if (!home_between) {
      slots[gap] = std::move(slots[j]);
      gap = j;
    }
  }
  slots[gap] = Slot();
}

}  // namespace morvalt

#endif  // MORVALT_STORE_PROBE_RUN_H_
