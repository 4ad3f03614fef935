// The buffer a decoded text is inflated into. Growing it leaves the new
// bytes as they are: zeroing them first would be one more pass over a text
// that the inflate overwrites at once.

#ifndef MORVALT_PERSIST_TEXT_BYTES_H_
#define MORVALT_PERSIST_TEXT_BYTES_H_

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace morvalt {

template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };

  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

  // Default-initialises where std::allocator would value-initialise.
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

using TextBytes = std::vector<char, UninitializedAllocator<char>>;

}  // namespace morvalt

#endif  // MORVALT_PERSIST_TEXT_BYTES_H_
