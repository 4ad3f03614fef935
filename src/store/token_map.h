// A map from position numbers to where their records stand: open addressing
// in one array, so adding a record costs no allocation of its own.

#ifndef MORVALT_STORE_TOKEN_MAP_H_
#define MORVALT_STORE_TOKEN_MAP_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/probe_run.h"

namespace morvalt {

// Keys are non-zero numbers; 0 marks a free slot. Value is copyable and
// default-constructible. Pointers returned by Find stay valid until the next
// Insert or Erase.
template <typename Value>
class TokenMap {
 public:
  // `token` must not be in the map yet.
  void Insert(uintptr_t token, const Value& value) {
    if ((used_ + 1) * 4 > slots_.size() * 3) Rehash();
    size_t i = Home(token);
    while (slots_[i].token != 0) i = (i + 1) & mask_;
    slots_[i] = Slot{token, value};
    ++used_;
  }

  const Value* Find(uintptr_t token) const {
    if (token == 0 || slots_.empty()) return nullptr;
    for (size_t i = Home(token);; i = (i + 1) & mask_) {
      if (slots_[i].token == token) return &slots_[i].value;
      if (slots_[i].token == 0) return nullptr;
    }
  }

  void Erase(uintptr_t token) {
    if (token == 0 || slots_.empty()) return;
    size_t i = Home(token);
    while (slots_[i].token != token) {
      if (slots_[i].token == 0) return;
      i = (i + 1) & mask_;
    }
    --used_;
    if (used_ == 0) {  // an empty list gives its storage back
      std::vector<Slot>().swap(slots_);
      mask_ = 0;
      return;
    }
    VacateSlot(
        slots_, mask_, i, [](const Slot& slot) { return slot.token == 0; },
        [this](const Slot& slot) { return Home(slot.token); });
  }

  size_t size() const { return used_; }

 private:
  struct Slot {
    uintptr_t token = 0;
    Value value{};
  };

  // Tokens are handed out in sequence; multiplying by the golden ratio
  // spreads a run of them evenly over the slots.
  size_t Home(uintptr_t token) const {
    return static_cast<size_t>(
        (static_cast<uint64_t>(token) * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  void Rehash() {
    size_t capacity = slots_.empty() ? 16 : slots_.size() * 2;
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    mask_ = capacity - 1;
    shift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
    for (const Slot& slot : old) {
      if (slot.token == 0) continue;
      size_t i = Home(slot.token);
      while (slots_[i].token != 0) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 63;
  size_t used_ = 0;
};

}  // namespace morvalt

#endif  // MORVALT_STORE_TOKEN_MAP_H_
