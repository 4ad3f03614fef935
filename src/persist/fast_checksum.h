// The adler32 of inflated bytes by the fastest routine the build links:
// ISA-L's vectorised one where it is at hand, zlib's otherwise.

#ifndef MORVALT_PERSIST_FAST_CHECKSUM_H_
#define MORVALT_PERSIST_FAST_CHECKSUM_H_

#include <cstddef>
#include <cstdint>

namespace morvalt {

// Whether FastAdler32 is faster than the check zlib's inflate makes itself:
// only then is the check worth taking out of zlib's hands.
bool HasFastAdler32();

// `adler` (1 for no bytes yet) carried on over `size` bytes at `data`.
uint32_t FastAdler32(uint32_t adler, const unsigned char* data, size_t size);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_FAST_CHECKSUM_H_
