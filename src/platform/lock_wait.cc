// The line of waiters for a file lock, the same on every system: who may
// try, how long to pause, and when to give up.

#include "platform/lock_wait.h"

#include <algorithm>
#include <random>
#include <thread>

namespace morvalt {
namespace {

// A waiter first in line tries this often, one further back looks this
// often whether it has become first; each pause is drawn between the two
// bounds so that waiters do not wake in step.
constexpr std::chrono::microseconds kFirstPause[2] = {
    std::chrono::microseconds(500), std::chrono::microseconds(1000)};
constexpr std::chrono::microseconds kBackPause[2] = {
    std::chrono::microseconds(1000), std::chrono::microseconds(2000)};

LockClock::duration Jittered(const std::chrono::microseconds (&bounds)[2]) {
  thread_local std::minstd_rand draw(static_cast<unsigned>(
      std::hash<std::thread::id>()(std::this_thread::get_id()) ^
      static_cast<size_t>(LockClock::now().time_since_epoch().count())));
  std::uniform_int_distribution<long long> between(bounds[0].count(),
                                                   bounds[1].count());
  return std::chrono::microseconds(between(draw));
}

// Whether another waiter holds a place from `now` (the place in line of
// this moment) up to `place`, where places wrap at kPlaces. A place before
// now is of a waiter past its deadline, and is passed over.
bool EarlierWaiter(LockQueue& queue, std::uint64_t now, std::uint64_t place) {
  if (now <= place) return queue.WaiterIn(now, place);
  return queue.WaiterIn(now, kPlaces) || queue.WaiterIn(0, place);
}

}  // namespace

std::uint64_t PlaceInLine(LockClock::time_point deadline) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          deadline.time_since_epoch())
                          .count();
  return static_cast<std::uint64_t>(micros) % kPlaces;
}

long WaitInTurn(LockQueue& queue, LockClock::time_point deadline) {
  const std::uint64_t place = PlaceInLine(deadline);
  const LockClock::time_point start = LockClock::now();
  const LockClock::time_point stop_giving_way =
      start + (std::max(deadline, start) - start) / 2;
  const bool queued = queue.usable();
  bool announced = false;
  for (;;) {
    const LockClock::time_point now = LockClock::now();
    const bool give_way = queued && now < stop_giving_way &&
                          EarlierWaiter(queue, PlaceInLine(now), place);
    if (!give_way) {
      const long result = queue.TryLock();
      if (result != queue.busy_code()) return result;
    }
    if (queued && !announced) announced = queue.Announce(place);
    const LockClock::time_point after = LockClock::now();
    if (after >= deadline) return queue.busy_code();
    const LockClock::duration pause =
        Jittered(give_way ? kBackPause : kFirstPause);
    std::this_thread::sleep_for(std::min(pause, deadline - after));
  }
}

}  // namespace morvalt
