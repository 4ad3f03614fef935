// ISA-L's adler32 when the build found it (MORVALT_HAVE_ISAL), zlib's
// otherwise; both give the same sums.

#include "persist/fast_checksum.h"

#include <zlib.h>

#include <algorithm>

#if defined(MORVALT_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#endif

namespace morvalt {

bool HasFastAdler32() {
#if defined(MORVALT_HAVE_ISAL)
  return true;
#else
  return false;
#endif
}

uint32_t FastAdler32(uint32_t adler, const unsigned char* data, size_t size) {
#if defined(MORVALT_HAVE_ISAL)
  return isal_adler32(adler, data, size);
#else
  // zlib takes its lengths as uInt.
  uLong sum = adler;
  while (size > 0) {
    const size_t piece = std::min<size_t>(size, 1u << 30);
    sum = adler32(sum, data, static_cast<uInt>(piece));
    data += piece;
    size -= piece;
  }
  return static_cast<uint32_t>(sum);
#endif
}

}  // namespace morvalt
