// glibc lets a program replace malloc and friends; these forward to the
// C library's own allocator and count usable bytes while a watch runs.
// fsync goes straight to the system call, timed.

#include "probes.h"

#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace morvalt_bench {
namespace {

// Measures heap use between Start and Stop, and the time spent in fsync, by standing in for the C
// library's functions across the whole program. The allocation functions report each block to
// shared atomic counters after obtaining it and before giving it up; Stop copies the totals into
// the watch. There is one set of counters, so watches must not overlap. Under AddressSanitizer the
// allocation functions are left out and only fsync is timed.
std::atomic<bool> g_watching{false};
std::atomic<int64_t> g_in_use{0};
std::atomic<int64_t> g_peak{0};
std::atomic<int64_t> g_sync_nanoseconds{0};

#if !defined(__SANITIZE_ADDRESS__)
// Counts the usable size, not the requested one, because Released can read the same figure from
// the block alone.
void Counted(void* block) {
  if (block == nullptr || !g_watching.load(std::memory_order_relaxed)) return;
  // fetch_add returns the total before the addition, so the size is added again to get the new
  // total.
  int64_t now =
      g_in_use.fetch_add(static_cast<int64_t>(malloc_usable_size(block)),
                         std::memory_order_relaxed) +
      static_cast<int64_t>(malloc_usable_size(block));
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, and the loop ends once this total is stored or another thread
  // has recorded one as high.
  while (now > peak &&
         !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void Released(void* block) {
  // A block from before Start is subtracted too when freed during the watch, so the total is a net
  // change and may be negative.
  if (block == nullptr || !g_watching.load(std::memory_order_relaxed)) return;
  g_in_use.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)),
                     std::memory_order_relaxed);
}
#endif

}  // namespace

bool HeapWatch::Available() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  return true;
#endif
}

void HeapWatch::Start() {
  // Both counters are cleared before counting is switched on.
  g_in_use.store(0);
  g_peak.store(0);
  g_watching.store(true);
}

void HeapWatch::Stop() {
  g_watching.store(false);
  peak_ = g_peak.load();
  end_ = g_in_use.load();
}

// The total since the program began, never reset; callers subtract an earlier reading.
double SyncSeconds() {
  return static_cast<double>(g_sync_nanoseconds.load()) * 1e-9;
}

}  // namespace morvalt_bench

extern "C" {

int fsync(int fd) {
  auto start = std::chrono::steady_clock::now();
  int result = static_cast<int>(::syscall(SYS_fsync, fd));
  auto spent = std::chrono::steady_clock::now() - start;
  morvalt_bench::g_sync_nanoseconds.fetch_add(
      std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count());
  return result;
}

#if !defined(__SANITIZE_ADDRESS__)
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept {
  // Calling malloc here would recurse into this function.
  void* block = __libc_malloc(size);
  morvalt_bench::Counted(block);
  return block;
}

void* calloc(size_t count, size_t size) noexcept {
  void* block = __libc_calloc(count, size);
  morvalt_bench::Counted(block);
  return block;
}

void* realloc(void* block, size_t size) noexcept {
  // Must come first: once realloc has moved or freed the block, its size can no longer be read.
  morvalt_bench::Released(block);
  void* moved = __libc_realloc(block, size);
  // A failed realloc keeps the old block.
  morvalt_bench::Counted(moved != nullptr || size == 0 ? moved : block);
  return moved;
}

void free(void* block) noexcept {
  morvalt_bench::Released(block);
  __libc_free(block);
}

void* memalign(size_t alignment, size_t size) noexcept {
  void* block = __libc_memalign(alignment, size);
  morvalt_bench::Counted(block);
  return block;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  // Goes through memalign above, which does the counting, so the block is counted once.
  return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  void* block = memalign(alignment, size);
  // Failure is returned as an error code, and *out stays untouched.
  if (block == nullptr) return 12;  // ENOMEM
  *out = block;
  return 0;
}
#endif

}  // extern "C"
