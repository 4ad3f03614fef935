// Measuring what a benchmark cannot time from outside: the bytes the heap
// holds (every malloc of the process, zlib's included) and the time spent
// in fsync. Both replace the C library's functions in this binary only.

#ifndef MORVALT_BENCH_PROBES_H_
#define MORVALT_BENCH_PROBES_H_

#include <cstddef>
#include <cstdint>

namespace morvalt_bench {

// Heap bytes counted between Start and Stop, relative to the start.
class HeapWatch {
 public:
  // False where the heap cannot be watched (under a sanitizer, which brings
  // its own allocator); the figures are then 0.
  static bool Available();

  void Start();
  void Stop();
  int64_t peak() const { return peak_; }     // most bytes in use at once
  int64_t retained() const { return end_; }  // bytes still in use at Stop

 private:
  int64_t peak_ = 0;
  int64_t end_ = 0;
};

// Seconds spent inside fsync since the process started.
double SyncSeconds();

}  // namespace morvalt_bench

#endif  // MORVALT_BENCH_PROBES_H_
