// DrawRandomKey on Windows: rand_s, the C library's door to RtlGenRandom,
// which keeps the DLL's imports to KERNEL32 and msvcrt.

#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>

#include <cstdint>

#include "platform/random_key.h"

namespace morvalt {
namespace {

// Four draws of 32 bits; false when the source fails.
bool FromSystem(uint64_t* k0, uint64_t* k1) {
  unsigned int parts[4];
  for (unsigned int& part : parts) {
    if (rand_s(&part) != 0) return false;
  }
  *k0 = (static_cast<uint64_t>(parts[0]) << 32) | parts[1];
  *k1 = (static_cast<uint64_t>(parts[2]) << 32) | parts[3];
  return true;
}

}  // namespace

RandomKey DrawRandomKey() {
  RandomKey key;
  if (FromSystem(&key.k0, &key.k1)) return key;
  // As on POSIX: what the process can tell, where the source fails.
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  key.k0 =
      static_cast<uint64_t>(now.QuadPart) ^ reinterpret_cast<uintptr_t>(&key);
  key.k1 = (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
           GetTickCount64() ^ reinterpret_cast<uintptr_t>(&FromSystem);
  return key;
}

}  // namespace morvalt
