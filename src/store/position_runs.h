// Where the records of one kind stand, by position: positions are handed out
// rising, and a configuration read from its file holds runs of them one step
// apart, so each run keeps one array of places indexed by the position.

#ifndef MORVALT_STORE_POSITION_RUNS_H_
#define MORVALT_STORE_POSITION_RUNS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace morvalt {

// Positions of one kind are `kStep` apart: the two kinds take turns in the
// numbers, so a position of the other kind is never in a run of this one.
// Place is copyable. Every call but Append and Reserve is noexcept.
template <typename Place, uintptr_t kStep>
class PositionRuns {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  // `position` must be above every position appended so far. On an
  // exception nothing changed.
  void Append(uintptr_t position, const Place& place) {
    const bool extends = !runs_.empty() && position == last_ + kStep;
    places_.push_back(place);
    try {
      if (places_.size() > dead_.size() * 64) dead_.push_back(0);
      if (!extends) runs_.push_back(Run{position, places_.size() - 1});
    } catch (...) {
      places_.pop_back();
      throw;
    }
    last_ = position;
  }

  // Room for `count` places in all, so that appending that many allocates
  // once; the runs and marks take what they need.
  void Reserve(size_t count) {
    places_.reserve(count);
    dead_.reserve((count + 63) / 64);
  }

  // The index of the live place of `position`, or kNone.
  size_t Find(uintptr_t position) const noexcept {
    if (runs_.empty() || position < runs_.front().first || position > last_) {
      return kNone;
    }
    // The run that starts last at or below `position`.
    auto run = std::upper_bound(
        runs_.begin(), runs_.end(), position,
        [](uintptr_t wanted, const Run& each) { return wanted < each.first; });
    --run;
    const uintptr_t offset = position - run->first;
    if (offset % kStep != 0) return kNone;
    const size_t index = run->start + static_cast<size_t>(offset / kStep);
    const size_t end =
        std::next(run) == runs_.end() ? places_.size() : std::next(run)->start;
    if (index >= end || IsDead(index)) return kNone;
    return index;
  }

  const Place& At(size_t index) const noexcept { return places_[index]; }

  // Marks the place of `position` dead; false when it held none.
  bool Forget(uintptr_t position) noexcept {
    const size_t index = Find(position);
    if (index == kNone) return false;
    dead_[index / 64] |= uint64_t{1} << (index % 64);
    ++dead_count_;
    return true;
  }

  size_t size() const noexcept { return places_.size(); }  // dead ones too
  size_t dead_count() const noexcept { return dead_count_; }
  size_t run_count() const noexcept { return runs_.size(); }

 private:
  struct Run {
    uintptr_t first;  // the position of places_[start]
    size_t start;
  };

  bool IsDead(size_t index) const noexcept {
    return (dead_[index / 64] >> (index % 64)) & 1;
  }

  std::vector<Place> places_;
  std::vector<Run> runs_;       // rising by `first`, and by `start`
  std::vector<uint64_t> dead_;  // one bit per place
  uintptr_t last_ = 0;          // the position appended last
  size_t dead_count_ = 0;
};

}  // namespace morvalt

#endif  // MORVALT_STORE_POSITION_RUNS_H_
