// Blocks and free chains of the node pool.

#include "store/node_pool.h"

#include <algorithm>
#include <new>

namespace morvalt {
namespace {

// Blocks stay below the size the C library would map from the system for
// each one on its own (and give back, and fault in again, every time).
constexpr size_t kMaxBlockBytes = 64 * 1024;

}  // namespace

NodePool::~NodePool() {
  for (void* block : blocks_) ::operator delete(block);
}

NodePool::SizeClass& NodePool::FindClass(size_t size) {
  for (const std::unique_ptr<SizeClass>& size_class : classes_) {
    if (size_class->size == size) return *(last_ = size_class.get());
  }
  classes_.push_back(std::make_unique<SizeClass>(SizeClass{size}));
  return *(last_ = classes_.back().get());
}

void NodePool::AddBlock(SizeClass& size_class) {
  const size_t count = std::max<size_t>(
      1, std::min(size_class.next_block, kMaxBlockBytes / size_class.size));
  blocks_.reserve(blocks_.size() + 1);  // so that the push cannot throw
  char* block = static_cast<char*>(::operator new(count* size_class.size));
  blocks_.push_back(block);
  size_class.unused = block;
  size_class.unused_end = block + count * size_class.size;
  size_class.next_block = count * 2;
}

}  // namespace morvalt
