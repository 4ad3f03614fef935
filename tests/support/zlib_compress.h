// zlib's compress2 for the tests, done here rather than by the library, so
// that the tests check the library against zlib and not against itself.

#ifndef MORVALT_TESTS_SUPPORT_ZLIB_COMPRESS_H_
#define MORVALT_TESTS_SUPPORT_ZLIB_COMPRESS_H_

#include <string>
#include <string_view>

namespace morvalt_test {

// One zlib stream of `bytes` at `level`. Throws std::runtime_error when zlib
// fails, so a test never goes on with a wrong stream.
std::string ZlibCompress(std::string_view bytes, int level = 9);

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_SUPPORT_ZLIB_COMPRESS_H_
