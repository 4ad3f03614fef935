// Header encode and decode, and the base-127 lengths in it.

#include "persist/header.h"

#include <cstring>
#include <string>

#include "store/integer_text.h"

namespace morvalt {
namespace {

// Packs two lengths into a fixed header behind a magic string and reads them back, telling the
// version by that magic. Only the version 2.0 form is written; version 1.0, whose text length is
// decimal text instead of base-127 digits, is only read.
constexpr char kMagic20[] = "QRNCFG v2.0";
constexpr char kMagic10[] = "QRNCFG v1.0";
constexpr size_t kMagicSize = 11;
constexpr size_t kTextLengthAt = 15;
constexpr size_t kBodyLengthAt = 20;
constexpr size_t kVersion10LengthChars = 15;

}  // namespace

// 300 becomes 46, 2, 0, 0, since 300 = 2 * 127 + 46; what is left after four digits is dropped.
void EncodeBase127(uint32_t value, unsigned char digits[4]) {
  for (int i = 0; i < 4; ++i) {
    digits[i] = static_cast<unsigned char>(value % 127);
    value /= 127;
  }
}

// Four bytes of 255 give 526483200, about twice kMaxLength.
int64_t DecodeBase127(const unsigned char digits[4]) {
  return digits[0] + int64_t{127} * digits[1] + int64_t{16129} * digits[2] +
         int64_t{2048383} * digits[3];
}

void EncodeHeader(uint32_t text_length, uint32_t body_length,
                  unsigned char header[kHeaderSize]) {
  // The zero left right after the magic is where DecodeHeader ends the header text.
  std::memset(header, 0, kHeaderSize);
  std::memcpy(header, kMagic20, kMagicSize);
  EncodeBase127(text_length, header + kTextLengthAt);
  EncodeBase127(body_length, header + kBodyLengthAt);
}

Status DecodeHeader(std::string_view file, Header* header) {
  if (file.size() < kHeaderSize) {
    return Status::NotConfigFile("shorter than its header");
  }
  // The header text ends at the first zero byte among the 30.
  std::string_view text = file.substr(0, kHeaderSize);
  text = text.substr(0, text.find('\0'));
  std::string_view magic = text.substr(0, kMagicSize);
  // Version 2.0 digits may be zero bytes, so they are read from the file itself, not from the cut
  // text.
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());

  if (magic == kMagic10) {
    // Set before the length is checked, so a Corrupt result leaves the version changed but the
    // lengths untouched.
    header->version = FormatVersion::kVersion10;
    // substr throws when its start lies past the end, hence the size test for a text cut short.
    std::string_view digits =
        text.size() > kTextLengthAt
            ? text.substr(kTextLengthAt, kVersion10LengthChars)
            : std::string_view();
    int32_t length = ParseInteger(digits);
    if (length < 0 || static_cast<uint32_t>(length) > kMaxLength) {
      return Status::Corrupt("bad text length in version 1.0 header");
    }
    header->text_length = length;
    header->body_length = 0;
    return Status::Ok();
  }
  if (magic == kMagic20) {
    header->version = FormatVersion::kVersion20;
    header->text_length = DecodeBase127(bytes + kTextLengthAt);
    header->body_length = DecodeBase127(bytes + kBodyLengthAt);
    return Status::Ok();
  }
  return Status::NotConfigFile("bad header magic");
}

}  // namespace morvalt
