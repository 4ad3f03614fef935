// Helpers for the persistence tests: file bytes made with zlib directly, the
// sample configuration, and a readable dump of records to compare.

#ifndef MORVALT_TESTS_PERSIST_PERSIST_TEST_UTIL_H_
#define MORVALT_TESTS_PERSIST_PERSIST_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/records.h"

namespace morvalt_test {

// compress2 at `level`, done here rather than by the library, so that the
// tests check the library against zlib and not against itself.
std::string ZlibCompress(std::string_view bytes, int level = 9);

// The whole output of one zlib stream at the front of `bytes`; fails the
// current test when the stream is damaged.
std::string ZlibInflate(std::string_view bytes);

// A version 1.0 file: the magic, four non-zero bytes, `length_text` from
// offset 15 zero-padded to 30 bytes (cut at 15 characters), then the body
// `text` compressed unscrambled.
std::string Version10File(std::string_view length_text, std::string_view text);

// A version 2.0 file whose body is `text`, any bytes at all, scrambled with
// `password` and compressed here; the password block follows when there is
// a password.
std::string Version20File(std::string_view text,
                          const std::string& password = "");

// `count` bytes from a fixed-seed generator, none of them zero (a password
// or text holds no zero byte); deflate cannot shrink them.
std::string NoiseBytes(size_t count, uint32_t seed);

// The sample configuration: an empty file memo, one section Main with an
// empty memo, keys Port = 42 (attribute 1, memo "TCP port") and
// Title = "Front desk" (attribute 0, empty memo).
std::unique_ptr<morvalt::Config> SampleCfg(
    const std::string& path = "", const std::string& password = "");

// Its body text, written out by hand.
extern const char kSampleText[];

// Every memo, name, value and attribute of `cfg`, one record a line, with
// bytes outside printable ASCII escaped, so two configurations compare as
// text and a difference shows where it is.
std::string Dump(const morvalt::Config& cfg);

// `bytes` with non-printable bytes as \xNN, for failure messages.
std::string Escaped(std::string_view bytes);

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_PERSIST_PERSIST_TEST_UTIL_H_
