// zlib's compress2 into a string, with its result checked.

#include "support/zlib_compress.h"

#include <zlib.h>

#include <stdexcept>

namespace morvalt_test {

std::string ZlibCompress(std::string_view bytes, int level) {
  // compressBound gives the worst case for this input length, so compress2 has room enough. `size`
  // goes in as the capacity and comes back as the length written, which is why the string is cut
  // to it afterwards.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  const int result = compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
                               reinterpret_cast<const Bytef*>(bytes.data()),
                               static_cast<uLong>(bytes.size()), level);
  if (result != Z_OK) {
    throw std::runtime_error(std::string("compress2 failed: ") +
                             zError(result));
  }
  out.resize(size);
  return out;
}

}  // namespace morvalt_test
