// Small pieces every benchmark file uses: a wall-clock timer for the
// figures timed by hand inside one iteration, megabytes, and the walk a
// host makes through the exports.

#ifndef MORVALT_BENCH_MEASURE_H_
#define MORVALT_BENCH_MEASURE_H_

#include <chrono>
#include <cstddef>

namespace morvalt_bench {

// Seconds `work()` takes on the steady clock.
template <typename Work>
double Seconds(Work&& work) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double Mb(double bytes) { return bytes / (1024.0 * 1024.0); }

// Walks every section and every key of the open configuration `handle` as
// a host does, passing back the section names the library returned;
// returns the number of keys seen.
size_t WalkThroughExports(unsigned long handle);

}  // namespace morvalt_bench

#endif  // MORVALT_BENCH_MEASURE_H_
