// The 30-byte header: base-127 lengths, recognising the two magics, and the
// decimal length of version 1.0.

#include "persist/header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/format_files.h"

namespace morvalt {
namespace {

using morvalt_test::Version10Header;

// Checks the header codec by itself: lengths are turned into base-127 digits and back, a whole
// header is compared byte by byte, and hand-built headers of both versions are decoded. Version
// 2.0 keeps its lengths as digits at offsets 15 and 20, version 1.0 as decimal text from offset 15
// to the header's end. Digits are shown as numbers so that a failed comparison can be read.
std::string Digits(const unsigned char d[4]) {
  return std::to_string(d[0]) + "," + std::to_string(d[1]) + "," +
         std::to_string(d[2]) + "," + std::to_string(d[3]);
}

TEST(Base127, EncodeAndDecode) {
  // The lowest digit comes first, with weights 1, 127, 16129 and 2048383. So 244 is 117 + 1 * 127,
  // and four digits of 126 give 127 to the fourth power less one.
  static const struct {
    uint32_t value;
    unsigned char digits[4];
  } kCases[] = {
      {0, {0, 0, 0, 0}},
      {1, {1, 0, 0, 0}},
      {126, {126, 0, 0, 0}},
      {127, {0, 1, 0, 0}},  // base 127, not 128
      {128, {1, 1, 0, 0}},
      {244, {117, 1, 0, 0}},
      {16128, {126, 126, 0, 0}},
      {16129, {0, 0, 1, 0}},
      {2048383, {0, 0, 0, 1}},
      {260144640, {126, 126, 126, 126}},  // the largest length
  };
  for (const auto& c : kCases) {
    // Filled with 99 so that a digit left unwritten shows up, above all where a zero is expected.
    unsigned char digits[4] = {99, 99, 99, 99};
    EncodeBase127(c.value, digits);
    EXPECT_EQ(Digits(digits), Digits(c.digits)) << c.value;
    EXPECT_EQ(DecodeBase127(c.digits), c.value) << Digits(c.digits);
  }
}

// The encoder stays below 127 per digit, but the decoder multiplies whatever it finds. So the
// digits 0, 127 read as 16129, the same as 0, 0, 1, and a decoded length can exceed the largest
// one that is ever encoded.
TEST(Base127, DigitsOf127OrMoreReadAsTheyStand) {
  static const struct {
    unsigned char digits[4];
    int64_t value;
  } kCases[] = {
      {{127, 0, 0, 0}, 127},
      {{200, 0, 0, 0}, 200},
      {{0, 127, 0, 0}, 16129},
      {{255, 255, 255, 255}, int64_t{255} * (1 + 127 + 16129 + 2048383)},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DecodeBase127(c.digits), c.value) << Digits(c.digits);
  }
}

TEST(EncodeHeader, Layout) {
  unsigned char header[kHeaderSize];
  // The filler proves that EncodeHeader also writes the zero bytes between and after the lengths.
  std::memset(header, 0xEE, sizeof header);
  // 16130 is 1 + 0 * 127 + 1 * 16129, which gives the digits 1, 0, 1, 0 at offset 20.
  EncodeHeader(244, 16130, header);
  const unsigned char kExpected[kHeaderSize] = {
      'Q', 'R', 'N', 'C', 'F', 'G', ' ', 'v', '2', '.', '0', 0, 0, 0, 0,
      117, 1,   0,   0,   0,   1,   0,   1,   0,   0,   0,   0, 0, 0, 0};
  for (size_t i = 0; i < kHeaderSize; ++i) {
    EXPECT_EQ(header[i], kExpected[i]) << "byte " << i;
  }
}

// Sets the two low digits of each length and leaves the high ones zero, which is enough for
// lengths up to 16128.
std::string Version20Header(unsigned char l0, unsigned char l1,
                            unsigned char b0, unsigned char b1) {
  std::string header("QRNCFG v2.0", 11);
  header.resize(kHeaderSize, '\0');
  header[15] = static_cast<char>(l0);
  header[16] = static_cast<char>(l1);
  header[20] = static_cast<char>(b0);
  header[21] = static_cast<char>(b1);
  return header;
}

TEST(DecodeHeader, Version20Lengths) {
  Header header;
  ASSERT_TRUE(DecodeHeader(Version20Header(117, 1, 5, 2), &header).ok());
  EXPECT_EQ(header.version, FormatVersion::kVersion20);
  EXPECT_EQ(header.text_length, 244);
  EXPECT_EQ(header.body_length, 5 + 2 * 127);

  // Only the first 30 bytes are the header; what follows is the body.
  ASSERT_TRUE(
      DecodeHeader(Version20Header(0, 0, 0, 0) + "x\xDA body", &header).ok());
  // The same Header held 244 and 259 before, so the zeros show that decoding sets both fields
  // anew.
  EXPECT_EQ(header.text_length, 0);
  EXPECT_EQ(header.body_length, 0);
}

TEST(DecodeHeader, RefusesWhatIsNoHeader) {
  const std::string good = Version20Header(19, 0, 20, 0);
  // Most rows are a good header with its start replaced, so the magic alone is at fault. The rows
  // with a zero byte would slip past a comparison that stops at the first zero.
  static const struct {
    const char* what;
    std::string file;
  } kCases[] = {
      {"empty", ""},
      {"29 bytes", good.substr(0, 29)},
      {"lower-case magic", "qrncfg v2.0" + good.substr(11)},
      {"capital V", "QRNCFG V2.0" + good.substr(11)},
      {"lower-case version 1.0", "qrncfg v1.0 123" + good.substr(15)},
      {"other version", "QRNCFG v3.0" + good.substr(11)},
      {"magic cut by a zero",
       std::string("QRNCFG v2.", 10) + '\0' + good.substr(11)},
      {"zero inside the magic",
       std::string("QRNCFG\0v2.0", 11) + good.substr(11)},
      {"zero at the front", std::string(1, '\0') + good.substr(1)},
      {"30 zero bytes", std::string(30, '\0')},
  };
  for (const auto& c : kCases) {
    Header header;
    Status status = DecodeHeader(c.file, &header);
    EXPECT_FALSE(status.ok()) << c.what;
    EXPECT_EQ(status.code(), Status::Code::kCorrupt) << c.what;
  }
}

TEST(DecodeHeader, Version10Lengths) {
  // The number may follow blanks and one sign, and it ends at the first byte that is no digit;
  // without digits it is 0. Fifteen digits fill the field from offset 15 to 29. In the row with
  // bytes 1, 0, 1, 1 after the magic, the zero at offset 12 ends the text before the length
  // begins, so 244 is not read.
  static const struct {
    std::string file;
    int64_t length;
  } kCases[] = {
      {Version10Header("244"), 244},
      {Version10Header("   244"), 244},  // leading blanks
      {Version10Header("\t\n\v\f\r 7"), 7},
      {Version10Header("+244"), 244},
      {Version10Header("-0"), 0},
      {Version10Header("244abc"), 244},  // ends at a non-digit
      {Version10Header("24 4"), 24},
      {Version10Header(""), 0},  // no digits
      {Version10Header("abc"), 0},
      {Version10Header("000000000000244"), 244},
      {Version10Header("260144640"), 260144640},
      // The length text ends at offset 30, even when a digit follows there.
      {Version10Header("000000000000001") + "9", 1},
      // It also ends at a zero byte, within it or before it.
      {Version10Header(std::string("12\0"
                                   "34",
                                   5)),
       12},
      {std::string("QRNCFG v1.0\x01\0\x01\x01"
                   "244",
                   18) +
           std::string(12, '\0'),
       0},
      {std::string("QRNCFG v1.0", 11) + std::string(19, '\0'), 0},
  };
  for (const auto& c : kCases) {
    Header header;
    Status status = DecodeHeader(c.file, &header);
    // Stops at the first failure, because header is not set to anything when decoding fails.
    ASSERT_TRUE(status.ok()) << c.file.substr(15) << ": " << status.message();
    EXPECT_EQ(header.version, FormatVersion::kVersion10) << c.file.substr(15);
    EXPECT_EQ(header.text_length, c.length) << c.file.substr(15);
  }
}

TEST(DecodeHeader, RefusesVersion10LengthOutOfRange) {
  // Zero with a minus sign is accepted, but anything below zero is not. 260144641 is one above the
  // largest length, and the longest number exceeds 32 bits, so it must be refused and not wrapped
  // into range.
  static const char* const kLengths[] = {
      "-1", "  -244", "260144641", "2147483647", "999999999999999",
  };
  for (const char* length : kLengths) {
    Header header;
    Status status = DecodeHeader(Version10Header(length), &header);
    EXPECT_EQ(status.code(), Status::Code::kCorrupt) << length;
  }
}

}  // namespace
}  // namespace morvalt
