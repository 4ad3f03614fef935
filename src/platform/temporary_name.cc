// One generator of temporary names for every operating system: seeded once
// per process from the system's random source, the process and the clock.

#include "platform/temporary_name.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string_view>

namespace morvalt {
namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kRandomChars = 16;
constexpr size_t kNameKept = 64;
constexpr size_t kDigestChars = 16;
constexpr std::string_view kSuffix = ".morvalt-tmp";

// The whole name when it fits; else its first bytes and a digest of all of
// it, so that two long names with the same start never claim each other's
// temporary files (a save sweeps the leftovers of its own name only).
std::string KeptName(std::string_view file_name) {
  if (file_name.size() <= kNameKept) return std::string(file_name);
  uint64_t digest = 0xcbf29ce484222325ull;  // 64-bit FNV-1a
  for (unsigned char c : file_name) digest = (digest ^ c) * 0x100000001b3ull;
  std::string kept(file_name.substr(0, kNameKept - kDigestChars));
  for (int shift = 60; shift >= 0; shift -= 4) {
    kept += kDigits[(digest >> shift) & 0xF];
  }
  return kept;
}

bool IsRandomChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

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

std::string TemporaryNameFor(const std::string& folder_prefix,
                             std::string_view file_name) {
  static std::mutex mutex;
  static std::mt19937_64 generator = SeededGenerator();
  std::uniform_int_distribution<int> pick(0, sizeof kDigits - 2);
  std::string name = folder_prefix + ".";
  name.append(KeptName(file_name));
  name += '.';
  {
    std::lock_guard<std::mutex> hold(mutex);
    for (size_t i = 0; i < kRandomChars; ++i) {
      name += kDigits[pick(generator)];
    }
  }
  name.append(kSuffix);
  return name;
}

bool IsTemporaryNameFor(std::string_view candidate,
                        std::string_view file_name) {
  const std::string kept = KeptName(file_name);
  const size_t length = 1 + kept.size() + 1 + kRandomChars + kSuffix.size();
  if (candidate.size() != length || candidate[0] != '.' ||
      candidate.substr(1, kept.size()) != kept ||
      candidate[1 + kept.size()] != '.' ||
      candidate.substr(length - kSuffix.size()) != kSuffix) {
    return false;
  }
  const std::string_view random =
      candidate.substr(2 + kept.size(), kRandomChars);
  for (char c : random) {
    if (!IsRandomChar(c)) return false;
  }
  return true;
}

}  // namespace morvalt
