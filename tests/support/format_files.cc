// Version 1.0 and 2.0 files put together byte by byte. The 2.0 header is
// written here too (not by the library's EncodeHeader), so this library
// links against the DLL's exports alone.

#include "support/format_files.h"

#include <cstdint>

#include "support/zlib_compress.h"

namespace morvalt_test {
namespace {

constexpr size_t kHeaderSize = 30;
constexpr size_t kTextLengthAt = 15;
constexpr size_t kBodyLengthAt = 20;

// Four base-127 digits, least significant first.
void PutBase127(uint32_t value, std::string& header, size_t at) {
  for (size_t i = 0; i < 4; ++i) {
    header[at + i] = static_cast<char>(value % 127);
    value /= 127;
  }
}

}  // namespace

std::string Version10Header(std::string_view length_text) {
  std::string header = "QRNCFG v1.0\x01\x02\x03\x04";
  header.append(length_text.substr(0, 15));
  header.resize(kHeaderSize, '\0');
  return header;
}

std::string Version10File(std::string_view length_text, std::string_view text) {
  return Version10Header(length_text) + ZlibCompress(text);
}

std::string Version10File(std::string_view text) {
  return Version10File(std::to_string(text.size()), text);
}

std::string Version20File(std::string_view text, const std::string& password) {
  std::string scrambled(text);
  for (size_t i = 0; !password.empty() && i < scrambled.size(); ++i) {
    scrambled[i] =
        static_cast<char>(scrambled[i] ^ password[i % password.size()]);
  }
  const std::string body = ZlibCompress(scrambled);
  std::string file("QRNCFG v2.0", 11);
  file.resize(kHeaderSize, '\0');
  PutBase127(static_cast<uint32_t>(text.size()), file, kTextLengthAt);
  PutBase127(static_cast<uint32_t>(body.size()), file, kBodyLengthAt);
  file += body;
  if (!password.empty()) file += ZlibCompress(password);
  return file;
}

}  // namespace morvalt_test
