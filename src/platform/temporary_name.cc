// One generator of temporary names for every operating system: seeded once
// per process from the system's random source, the process and the clock.

#include "platform/temporary_name.h"

#include <chrono>
#include <mutex>
#include <random>

namespace morvalt {
namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kRandomChars = 16;

std::mt19937_64 SeededGenerator() {
  std::random_device device;
  const auto now = static_cast<unsigned long long>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  // The address of a local differs between processes where the system
  // randomises the stack, which helps where random_device is weak.
  const auto local = reinterpret_cast<unsigned long long>(&device);
  std::seed_seq seed{device(),
                     device(),
                     device(),
                     static_cast<unsigned>(now),
                     static_cast<unsigned>(now >> 32),
                     static_cast<unsigned>(local),
                     static_cast<unsigned>(local >> 32)};
  return std::mt19937_64(seed);
}

}  // namespace

std::string TemporaryNameIn(const std::string& folder_prefix) {
  static std::mutex mutex;
  static std::mt19937_64 generator = SeededGenerator();
  std::uniform_int_distribution<int> pick(0, sizeof kDigits - 2);
  std::string name = folder_prefix + ".morvalt-";
  {
    std::lock_guard<std::mutex> hold(mutex);
    for (int i = 0; i < kRandomChars; ++i) name += kDigits[pick(generator)];
  }
  return name + ".tmp";
}

}  // namespace morvalt
