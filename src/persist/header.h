// The fixed 30-byte file header of both format versions: layout, encode,
// decode. docs/file-format.md describes the bytes.

#ifndef MORVALT_PERSIST_HEADER_H_
#define MORVALT_PERSIST_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/status.h"
#include "store/format_version.h"

namespace morvalt {

constexpr size_t kHeaderSize = 30;
constexpr uint32_t kMaxLength = 260144640;  // 127^4 - 1, the largest length

struct Header {
  FormatVersion version = FormatVersion::kVersion20;
  // Version 2.0: the text and body lengths. Version 1.0: the text length;
  // body_length is unused.
  int64_t text_length = 0;
  int64_t body_length = 0;
};

// Writes the four base-127 digits of `value` (at most kMaxLength), least
// significant first.
void EncodeBase127(uint32_t value, unsigned char digits[4]);

// Reads four base-127 digits as they stand, without checking that each is
// below 127 (so the result may exceed kMaxLength).
int64_t DecodeBase127(const unsigned char digits[4]);

// The version 2.0 header for the given lengths (each at most kMaxLength).
void EncodeHeader(uint32_t text_length, uint32_t body_length,
                  unsigned char header[kHeaderSize]);

// Recognises the version and reads the lengths from the first 30 bytes of a
// file. Refuses a file shorter than 30 bytes, one that bears neither magic
// and a version 1.0 length that is negative or beyond kMaxLength.
Status DecodeHeader(std::string_view file, Header* header);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_HEADER_H_
