// A secret drawn from the operating system's random source, for keyed
// hashes of names that other people may have chosen (a file's section and
// key names): without the key nobody can craft names that collide.

#ifndef MORVALT_PLATFORM_RANDOM_KEY_H_
#define MORVALT_PLATFORM_RANDOM_KEY_H_

#include <cstdint>

namespace morvalt {

struct RandomKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

// 16 fresh bytes from the system's random source (getrandom or
// /dev/urandom on POSIX, rand_s, which is RtlGenRandom, on Windows). Where
// that source cannot be read, the process's own randomness (the clock, the
// process number, addresses that address-space randomisation moves) stands
// in, so a hash still differs from one process to another. Call it once and
// keep the key: each call reads the source again. Never call it while a DLL
// is being loaded.
RandomKey DrawRandomKey();

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_RANDOM_KEY_H_
