// Storage for the list nodes of one configuration: nodes of one size come
// from blocks of many and go back to a free chain, so building a large
// configuration costs a few allocations, not one per record, and freeing it
// releases the blocks at once.

#ifndef MORVALT_STORE_NODE_POOL_H_
#define MORVALT_STORE_NODE_POOL_H_

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

// Under AddressSanitizer every node is a heap block of its own, so that a
// node used after its record was removed is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define MORVALT_NODES_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVALT_NODES_FROM_HEAP 1
#endif
#endif

namespace morvalt {

class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool();

  // Storage for one object of `size` bytes aligned to `alignment`, which is
  // at most alignof(std::max_align_t). Throws std::bad_alloc.
  void* Allocate(size_t size, size_t alignment) {
#if defined(MORVALT_NODES_FROM_HEAP)
    (void)alignment;
    return ::operator new(size);
#else
    SizeClass& size_class = ClassOf(Rounded(size, alignment));
    if (FreeNode* node = size_class.free) {
      size_class.free = node->next;
      return node;
    }
    if (size_class.unused == size_class.unused_end) AddBlock(size_class);
    void* node = size_class.unused;
    size_class.unused += size_class.size;
    return node;
#endif
  }

  // Gives back what Allocate(size, alignment) returned.
  void Deallocate(void* node, size_t size, size_t alignment) noexcept {
#if defined(MORVALT_NODES_FROM_HEAP)
    (void)size;  // sized delete is not on by default with every compiler
    (void)alignment;
    ::operator delete(node);
#else
    SizeClass& size_class = ClassOf(Rounded(size, alignment));
    FreeNode* free = static_cast<FreeNode*>(node);
    free->next = size_class.free;
    size_class.free = free;
#endif
  }

 private:
  struct FreeNode {
    FreeNode* next;
  };
  struct SizeClass {
    size_t size;
    FreeNode* free = nullptr;  // nodes given back
    char* unused = nullptr;    // the newest block's nodes never handed out
    char* unused_end = nullptr;
    size_t next_block = 16;  // nodes in the next block
  };

  // A node's size within its block: a multiple of its alignment (and of a
  // free chain link's), so every node of a block, which the heap aligns for
  // anything, is aligned. Not rounded further: a file of millions of small
  // records pays for every byte of padding.
  static constexpr size_t Rounded(size_t size, size_t alignment) {
    if (alignment < alignof(FreeNode)) alignment = alignof(FreeNode);
    size = size < sizeof(FreeNode) ? sizeof(FreeNode) : size;
    return (size + alignment - 1) / alignment * alignment;
  }

  // The class of nodes of `size` bytes (rounded), made on first use. The
  // lists of a configuration have two node sizes, and the last one asked
  // for is checked first.
  SizeClass& ClassOf(size_t size) {
    if (last_ != nullptr && last_->size == size) return *last_;
    return FindClass(size);
  }
  SizeClass& FindClass(size_t size);
  void AddBlock(SizeClass& size_class);

  // A list holds one node size, so there are a few classes; their places
  // never move once made.
  std::vector<std::unique_ptr<SizeClass>> classes_;
  SizeClass* last_ = nullptr;
  std::vector<void*> blocks_;
};

// The allocator of the lists of one configuration: single nodes from its
// pool, anything else from the heap.
template <typename T>
class PoolAllocator {
 public:
  using value_type = T;

  explicit PoolAllocator(NodePool* pool) noexcept : pool_(pool) {}
  template <typename U>
  PoolAllocator(const PoolAllocator<U>& other) noexcept : pool_(other.pool()) {}

  static_assert(alignof(T) <= alignof(std::max_align_t),
                "the pool's blocks are aligned for ordinary objects only");

  T* allocate(size_t count) {
    if (count == 1) {
      return static_cast<T*>(pool_->Allocate(sizeof(T), alignof(T)));
    }
    return std::allocator<T>().allocate(count);
  }
  void deallocate(T* node, size_t count) noexcept {
    if (count == 1) {
      pool_->Deallocate(node, sizeof(T), alignof(T));
    } else {
      std::allocator<T>().deallocate(node, count);
    }
  }

  NodePool* pool() const noexcept { return pool_; }

  template <typename U>
  bool operator==(const PoolAllocator<U>& other) const noexcept {
    return pool_ == other.pool();
  }
  template <typename U>
  bool operator!=(const PoolAllocator<U>& other) const noexcept {
    return pool_ != other.pool();
  }

 private:
  NodePool* pool_;
};

}  // namespace morvalt

#endif  // MORVALT_STORE_NODE_POOL_H_
