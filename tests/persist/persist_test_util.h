// Helpers for the persistence tests: file bytes made with zlib directly (the
// shared builders in support/, and inflating), the sample configuration, and
// a readable dump of records to compare.

#ifndef MORVALT_TESTS_PERSIST_PERSIST_TEST_UTIL_H_
#define MORVALT_TESTS_PERSIST_PERSIST_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/records.h"
#include "support/format_files.h"
#include "support/zlib_compress.h"

namespace morvalt_test {

// The whole output of one zlib stream at the front of `bytes`; fails the
// current test when the stream is damaged.
std::string ZlibInflate(std::string_view bytes);

// `count` bytes from a fixed-seed generator, none of them zero (a password
// or text holds no zero byte); deflate cannot shrink them.
std::string NoiseBytes(size_t count, uint32_t seed);

// The sample configuration: an empty file memo, one section Main with an
// empty memo, keys Port = 42 (attribute 1, memo "TCP port") and
// Title = "Front desk" (attribute 0, empty memo).
std::unique_ptr<morvalt::Config> SampleCfg(const std::string& path = "",
                                           const std::string& password = "");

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
