// Whole file images: the bytes the writer produces, checked with zlib
// directly; passwords and their limits; version 1.0 files; and one test per
// kind of damage the reader must refuse.

#include "persist/file_image.h"

#include <gtest/gtest.h>

#include <string>

#include "persist/header.h"
#include "persist/persist_test_util.h"
#include "persist/scramble.h"

namespace morvalt {
namespace {

using morvalt_test::Escaped;
using morvalt_test::kSampleText;
using morvalt_test::NoiseBytes;
using morvalt_test::SampleCfg;
using morvalt_test::Version20File;
using morvalt_test::ZlibCompress;
using morvalt_test::ZlibInflate;

// Thirty bytes in all, 11 of magic and 19 zeros, so both lengths (digits at 15 and 20) read as 0.
// The explicit count 11 leaves out the literal's closing zero.
const std::string kEmptyHeader =
    std::string("QRNCFG v2.0", 11) + std::string(19, '\0');

// Works on its own copy of `text`. XOR undoes itself, so the same call would turn scrambled text
// back into plain text.
std::string Xored(std::string text, const std::string& password) {
  ScrambleBodyText(&text[0], text.size(), password);
  return text;
}

// A file image with helpers that damage it in one place at a time.
class FileImageTest : public ::testing::Test {
 protected:
  // ASSERT_TRUE returns from this helper alone; after a failure here the calling test still runs
  // on, with whatever file_ then holds.
  void EncodeSample(const std::string& password) {
    ASSERT_TRUE(EncodeCfgFile(*SampleCfg("", password), &file_).ok());
  }

  // Base-127 digits, lowest first: the sample's 244 is stored as 117, 1, 0, 0, since 117 + 1 * 127
  // = 244. The digits are read from file_ on each call, so a SetLength or SetByte shows at once,
  // and file_ must reach past them.
  size_t TextLength() const { return DecodeBase127(Bytes() + 15); }
  size_t BodyLength() const { return DecodeBase127(Bytes() + 20); }
  // Both cuts follow the header's stated body length, not the stream itself. If that length runs
  // past the end, Body() is silently shorter, while Block() throws std::out_of_range; with nothing
  // after the body, Block() is empty.
  std::string Body() const { return file_.substr(30, BodyLength()); }
  std::string Block() const { return file_.substr(30 + BodyLength()); }

  // Rewrites the base-127 length at `offset` (15: text, 20: body).
  void SetLength(size_t offset, uint32_t value) {
    // A length takes four digits, and all of them must lie inside file_ because EncodeBase127
    // writes through a raw pointer.
    ASSERT_LE(offset + 4, file_.size());
    EncodeBase127(value, reinterpret_cast<unsigned char*>(&file_[offset]));
  }
  void SetByte(size_t offset, unsigned char value) {
    ASSERT_LT(offset, file_.size());
    file_[offset] = static_cast<char>(value);
  }
  void FlipByte(size_t offset) {
    ASSERT_LT(offset, file_.size());
    // XOR with a nonzero mask changes the byte whatever its value, so the damage can never be a
    // write of the same byte.
    file_[offset] = static_cast<char>(file_[offset] ^ 0x55);
  }
  void Truncate(size_t size) {
    // Guards against a larger size, for which resize would pad the file with zero bytes instead of
    // cutting it.
    ASSERT_LE(size, file_.size());
    file_.resize(size);
  }
  void Append(const std::string& bytes) { file_ += bytes; }

  Status Decode(const std::string& password) {
    // Starts from an empty result, so a text left by an earlier decode cannot satisfy a later
    // expectation.
    decoded_ = DecodedCfgFile();
    return DecodeCfgFile(file_, password, &decoded_);
  }

  std::string file_;
  DecodedCfgFile decoded_;

 private:
  // The pointer holds until file_ next changes, so it is fetched anew for each read.
  const unsigned char* Bytes() const {
    return reinterpret_cast<const unsigned char*>(file_.data());
  }
};

// --- What the writer produces ---

TEST_F(FileImageTest, WorkedExampleLayout) {
  EncodeSample("");
  ASSERT_GE(file_.size(), 30u);
  EXPECT_EQ(file_.substr(0, 11), "QRNCFG v2.0");
  // The body's size depends on zlib, so its digits are worked out here instead of being written
  // down. Encoding the decoded value again also proves that the writer stored the digits in their
  // normal form, none above 126; the size check further down ties the value to the real file.
  const size_t b = BodyLength();
  unsigned char b_digits[4];
  EncodeBase127(static_cast<uint32_t>(b), b_digits);
  const unsigned char kHeader[30] = {
      'Q', 'R', 'N',         'C',         'F',         'G',
      ' ', 'v', '2',         '.',         '0',         0,
      0,   0,   0,           117,         1,           0,
      0,   0,   b_digits[0], b_digits[1], b_digits[2], b_digits[3],
      0,   0,   0,           0,           0,           0};
  for (size_t i = 0; i < 30; ++i) {
    EXPECT_EQ(static_cast<unsigned char>(file_[i]), kHeader[i]) << "byte " << i;
  }
  // No password: header and body, nothing after them.
  EXPECT_EQ(file_.size(), 30 + b);
  // Byte equality pins the compression level to 9 as well; the inflated comparison below would
  // pass at any level.
  EXPECT_EQ(Body(), ZlibCompress(kSampleText, 9));
  EXPECT_EQ(ZlibInflate(Body()), kSampleText);
}

TEST_F(FileImageTest, EmptyConfigurationSaved) {
  ASSERT_TRUE(
      EncodeCfgFile(*NewCfg("", "", FormatVersion::kVersion20), &file_).ok());
  // Even with nothing in it, a saved configuration has the memo tags: 9 + 10 = 19 bytes, or 0x13
  // in digit 0. EncodeEmptyCfgFile, by contrast, writes no body at all.
  EXPECT_EQ(TextLength(), 19u);
  EXPECT_EQ(file_.substr(15, 4), std::string("\x13\0\0\0", 4));
  EXPECT_EQ(file_.size(), 30 + BodyLength());
  EXPECT_EQ(ZlibInflate(Body()), "<cfg:mem></cfg:mem>");
}

TEST_F(FileImageTest, PasswordScramblesTheBodyAndEndsTheFile) {
  const std::string password = "Secret";
  EncodeSample(password);
  // Scrambling changes bytes but not their number, so the length is the same as without a
  // password.
  EXPECT_EQ(TextLength(), 244u);
  // The text is scrambled before it is compressed; the block is the plain
  // password compressed, the last thing in the file.
  EXPECT_EQ(ZlibInflate(Body()), Xored(kSampleText, password));
  EXPECT_EQ(Block(), ZlibCompress(password, 9));

  ASSERT_TRUE(Decode(password).ok());
  EXPECT_EQ(decoded_.version, FormatVersion::kVersion20);
  EXPECT_EQ(decoded_.text(), kSampleText);
}

TEST_F(FileImageTest, TextByteEqualToPasswordByteReadsBack) {
  // Each of the first nine text bytes meets itself in the password.
  const std::string password = "<cfg:mem>";
  EncodeSample(password);
  // Equal bytes XOR to zero, so the scrambled text begins with nine zeros. The reader must
  // therefore look for the zero byte that ends a text after unscrambling; looking before would
  // give an empty text here.
  EXPECT_EQ(ZlibInflate(Body()).substr(0, 9), std::string(9, '\0'));
  ASSERT_TRUE(Decode(password).ok());
  EXPECT_EQ(decoded_.text(), kSampleText);
}

TEST_F(FileImageTest, EmptyConfigurationFile) {
  ASSERT_TRUE(EncodeEmptyCfgFile("", &file_).ok());
  EXPECT_EQ(file_, kEmptyHeader);
  EXPECT_EQ(file_.size(), 30u);
  ASSERT_TRUE(Decode("").ok());
  EXPECT_EQ(decoded_.version, FormatVersion::kVersion20);
  EXPECT_EQ(decoded_.text(), "");
  // A file without a password block has the empty password, so a password given for it is wrong
  // rather than ignored.
  EXPECT_EQ(Decode("x").code(), Status::Code::kWrongPassword);
}

TEST_F(FileImageTest, EmptyConfigurationFileWithPassword) {
  ASSERT_TRUE(EncodeEmptyCfgFile("pw", &file_).ok());
  // No body at all, not even a compressed empty text.
  EXPECT_EQ(file_, kEmptyHeader + ZlibCompress("pw", 9));
  ASSERT_TRUE(Decode("pw").ok());
  EXPECT_EQ(decoded_.text(), "");
  EXPECT_EQ(Decode("").code(), Status::Code::kWrongPassword);
  EXPECT_EQ(Decode("PW").code(), Status::Code::kWrongPassword);
}

// --- Texts read up to their first zero byte, in long texts too ---

TEST(DecodeCfgFile, TextEndsAtItsFirstZeroByteWhereverItIs) {
  // Long texts are unscrambled and searched in runs as they are inflated;
  // a password of seven bytes does not divide any run's length.
  const std::string long_text = NoiseBytes(700 * 1000, 7);
  // Covers the first bytes, the last byte (699999) and both sides of 131072, which is 128 KiB. As
  // 131072 % 7 is 4, unscrambling that resumes there must go on from password byte 4, not from
  // byte 0.
  static const size_t kZeroAt[] = {0, 1, 243, 131071, 131072, 131073, 699999};
  for (const std::string password : {"", "Passwd7"}) {
    // One object serves all the decodes below and is not reset between them, so each decode has to
    // replace the text of the one before: the first goes from 700000 bytes to none.
    DecodedCfgFile decoded;
    ASSERT_TRUE(
        DecodeCfgFile(Version20File(long_text, password), password, &decoded)
            .ok());
    // This holds only while the noise has no zero byte of its own. Comparing inside EXPECT_TRUE
    // keeps a failure from printing 700000 bytes.
    EXPECT_TRUE(decoded.text() == long_text) << "no zero, " << password;

    for (size_t at : kZeroAt) {
      std::string text = long_text;
      text[at] = '\0';
      // A second zero shows that the first one counts, not the last. For 699999 it would fall
      // outside the text, so it is left out.
      if (at + 5000 < text.size()) text[at + 5000] = '\0';  // changes nothing
      ASSERT_TRUE(
          DecodeCfgFile(Version20File(text, password), password, &decoded)
              .ok());
      EXPECT_EQ(decoded.text().size(), at)
          << "zero at " << at << ", " << password;
      EXPECT_TRUE(decoded.text() == std::string_view(long_text).substr(0, at))
          << "zero at " << at << ", " << password;
    }
  }
}

TEST(DecodeCfgFile, StreamAfterTheZeroByteIsCheckedAsBefore) {
  // What the stream yields after the text's end is not kept, but a stream
  // that is damaged, cut short or too long there is refused as ever.
  const std::string long_text = NoiseBytes(700 * 1000, 9);
  // One zero near the start and one far into the text, so that much or little of the stream is
  // still to come once the text has ended.
  for (size_t zero_at : {size_t{10}, size_t{400 * 1000}}) {
    std::string text = long_text;
    text[zero_at] = '\0';
    const std::string good = Version20File(text, "");
    const size_t body_end = good.size();  // no password block
    std::string flipped = good;
    flipped[body_end - 100] ^= 0x5A;
    std::string checksum_wrong = good;
    // A zlib stream ends with its four-byte Adler-32 checksum. Here all the data inflates
    // unchanged and only the checksum disagrees, so the reader must run the stream to its very end
    // to notice.
    checksum_wrong[body_end - 1] ^= 0x01;
    // The header still states the full body length, so the body now runs past the end of the file.
    const std::string cut_short = good.substr(0, body_end - 100);
    // With the zero at 10 the header claims 11 bytes: enough for the text and its zero, while the
    // stream yields 700000. The declared length thus limits all that inflates, not just the part
    // that is kept.
    std::string too_long = good;  // claims more than the zero's offset
    EncodeBase127(static_cast<uint32_t>(zero_at + 1),
                  reinterpret_cast<unsigned char*>(&too_long[15]));
    const struct {
      const char* what;
      const std::string* file;
    } kCases[] = {
        {"damaged", &flipped},
        {"wrong checksum", &checksum_wrong},
        {"cut short", &cut_short},
        {"past the declared length", &too_long},
    };
    for (const auto& c : kCases) {
      DecodedCfgFile decoded;
      EXPECT_EQ(DecodeCfgFile(*c.file, "", &decoded).code(),
                Status::Code::kCorrupt)
          << c.what << ", zero at " << zero_at;
    }
    // The undamaged file opens, so the refusals above come from the damage and not from the zero
    // byte.
    DecodedCfgFile decoded;
    ASSERT_TRUE(DecodeCfgFile(good, "", &decoded).ok());
    EXPECT_EQ(decoded.text().size(), zero_at);
  }
}

// --- Passwords ---

TEST_F(FileImageTest, StoredPasswordMatchesByteForByte) {
  // 0xE4 and 0xC4 are the small and capital form of one letter in Latin-1, so that row checks that
  // case is not folded outside ASCII either.
  static const struct {
    std::string stored;
    std::string given;
    bool opens;
  } kCases[] = {
      {"Secret\xE4", "Secret\xE4", true},
      {"Secret\xE4", "secret\xE4", false},  // letter case counts
      {"Secret\xE4", "Secret\xC4", false},
      {"Secret\xE4", "Secret", false},
      {"Secret\xE4", "Secret\xE4 ", false},
      {"Secret\xE4", "", false},
      {"", "", true},  // no block: the empty password
      {"", "x", false},
      {"", " ", false},
  };
  for (const auto& c : kCases) {
    EncodeSample(c.stored);
    Status status = Decode(c.given);
    if (c.opens) {
      EXPECT_TRUE(status.ok())
          << Escaped(c.stored) << " / " << Escaped(c.given);
      EXPECT_EQ(decoded_.text(), kSampleText) << Escaped(c.stored);
    } else {
      EXPECT_EQ(status.code(), Status::Code::kWrongPassword)
          << Escaped(c.stored) << " / " << Escaped(c.given);
    }
  }
}

TEST_F(FileImageTest, StoredPasswordEndsAtItsFirstZeroByte) {
  EncodeSample("ab");
  // Keeps the header and body, which stay scrambled with "ab", and drops the block so that another
  // can take its place.
  Truncate(30 + BodyLength());
  // The count 5 carries the zero byte and "cd" into the block. Unscrambling must use "ab" alone:
  // with all five bytes as the key the text would come out wrong from its third byte on.
  Append(ZlibCompress(std::string("ab\0cd", 5)));
  ASSERT_TRUE(Decode("ab").ok());
  EXPECT_EQ(decoded_.text(), kSampleText);
}

TEST(PasswordBlock, Limits) {
  // Two limits meet here: 255 bytes of password and 256 bytes of block. Noise does not shrink, so
  // zlib stores it: 2 bytes of header, 5 for the stored block, 245 of data and 4 of checksum make
  // 256, and 246 bytes would make 257. 256 repeated bytes compress to very little and are still
  // refused, for their own length.
  static const struct {
    const char* what;
    std::string password;
    bool fits;
  } kCases[] = {
      {"one byte", "a", true},
      {"245 bytes of noise", NoiseBytes(245, 1), true},
      {"245 bytes of other noise", NoiseBytes(245, 2), true},
      {"245 bytes of more noise", NoiseBytes(245, 3), true},
      {"246 bytes of noise", NoiseBytes(246, 1), false},
      {"255 bytes of noise", NoiseBytes(255, 1), false},
      {"255 repeated bytes", std::string(255, 'a'), true},
      {"255 bytes of a short pattern",
       [] {
         // 51 copies of the five bytes make exactly 255.
         std::string p;
         while (p.size() < 255) p += "Pass1";
         return p.substr(0, 255);
       }(),
       true},
      {"256 repeated bytes", std::string(256, 'a'), false},
      {"256 bytes of noise", NoiseBytes(256, 1), false},
      {"1000 repeated bytes", std::string(1000, 'a'), false},
  };
  for (const auto& c : kCases) {
    std::string block;
    Status status = EncodePasswordBlock(c.password, &block);
    if (c.fits) {
      ASSERT_TRUE(status.ok()) << c.what << ": " << status.message();
      EXPECT_LE(block.size(), 256u) << c.what;
      EXPECT_EQ(ZlibInflate(block), c.password) << c.what;
    } else {
      EXPECT_EQ(status.code(), Status::Code::kRefused) << c.what;
    }

    // The writer of whole files and of new files applies the same limits.
    std::string image;
    EXPECT_EQ(EncodeCfgFile(*SampleCfg("", c.password), &image).ok(), c.fits)
        << c.what;
    EXPECT_EQ(EncodeEmptyCfgFile(c.password, &image).ok(), c.fits) << c.what;
  }
  // The empty password yields no bytes, not a compressed empty string; this is why a file without
  // a password ends with its body.
  std::string block;
  ASSERT_TRUE(EncodePasswordBlock("", &block).ok());
  EXPECT_EQ(block, "");
}

TEST_F(FileImageTest, LongestPasswordsReadBack) {
  for (const std::string& password :
       {NoiseBytes(245, 4), std::string(255, 'z')}) {
    EncodeSample(password);
    ASSERT_TRUE(Decode(password).ok()) << password.size();
    EXPECT_EQ(decoded_.text(), kSampleText) << password.size();
    // For the repeated password this is 254 of the same letter, a prefix of the stored one, so a
    // comparison that stopped at the shorter length would wrongly accept it.
    EXPECT_EQ(Decode(password.substr(1)).code(), Status::Code::kWrongPassword);
  }
}

// --- Damage ---

TEST_F(FileImageTest, BadMagic) {
  EncodeSample("");
  // Differs from the real magic in letter case alone.
  SetByte(0, 'q');
  EXPECT_EQ(Decode("").code(), Status::Code::kCorrupt);
}

TEST_F(FileImageTest, OtherVersion) {
  EncodeSample("");
  // Byte 8 is the major version digit, so the magic now reads "QRNCFG v3.0".
  SetByte(8, '3');
  EXPECT_EQ(Decode("").code(), Status::Code::kCorrupt);
}

TEST_F(FileImageTest, TruncatedHeader) {
  EncodeSample("");
  // One byte short of a header. The empty file after it is refused too: an empty configuration
  // still needs its 30 bytes.
  Truncate(29);
  EXPECT_EQ(Decode("").code(), Status::Code::kCorrupt);
  Truncate(0);
  EXPECT_EQ(Decode("").code(), Status::Code::kCorrupt);
}

TEST_F(FileImageTest, BodyInflatesPastLength) {
  EncodeSample("");
  SetLength(15, 243);  // one byte short
  EXPECT_EQ(Decode("").code(), Status::Code::kCorrupt);
  // A text length of 0 does not make the reader skip a body that is there; its first inflated byte
  // is already too many.
  SetLength(15, 0);
  EXPECT_EQ(Decode("").code(), Status::Code::kCorrupt);
}

TEST_F(FileImageTest, TextLengthBeyondTheTextReadsWhatInflates) {
  EncodeSample("");
  SetLength(15, 245);
  ASSERT_TRUE(Decode("").ok());
  EXPECT_EQ(decoded_.text(), kSampleText);
  // Byte 18 is the highest digit, worth 127^3 = 2048383, so the header now claims 126 * 2048383 +
  // 245 = 258096503 bytes. The text read is still the 244 that inflate.
  SetByte(18, 126);
  ASSERT_TRUE(Decode("").ok());
  EXPECT_EQ(decoded_.text(), kSampleText);
}

TEST_F(FileImageTest, BodyDamaged) {
  EncodeSample("");
  const std::string good = file_;
  // Goes through the whole stream, from zlib's two header bytes to the checksum, restoring the
  // sound file before each flip so that one byte at a time is wrong.
  for (size_t at = 30; at < good.size(); ++at) {
    file_ = good;
    FlipByte(at);
    EXPECT_EQ(Decode("").code(), Status::Code::kCorrupt) << "byte " << at;
  }
}

TEST_F(FileImageTest, BodyCutShort) {
  EncodeSample("");
  const std::string good = file_;
  // The list is evaluated once, while file_ is still whole. Cuts of 1 and 4 touch just the
  // checksum, so the text inflates completely and must be refused all the same; the last cut
  // leaves a single body byte.
  for (size_t cut :
       {size_t{1}, size_t{4}, BodyLength() / 2, BodyLength() - 1}) {
    file_ = good;
    Truncate(good.size() - cut);
    EXPECT_EQ(Decode("").code(), Status::Code::kCorrupt) << "cut " << cut;
  }
}

TEST_F(FileImageTest, BodyLengthTooSmall) {
  EncodeSample("");
  SetLength(20, static_cast<uint32_t>(BodyLength() - 10));
  // The last ten body bytes now stand where the password block would.
  EXPECT_EQ(Decode("").code(), Status::Code::kCorrupt);
}

TEST_F(FileImageTest, PasswordBlockDamaged) {
  EncodeSample("Secret");
  const std::string good = file_;
  // The start is taken from the sound file. The right password is given throughout, and the result
  // must be kCorrupt: a damaged block is not to be reported as a wrong password.
  for (size_t at = 30 + BodyLength(); at < good.size(); ++at) {
    file_ = good;
    FlipByte(at);
    EXPECT_EQ(Decode("Secret").code(), Status::Code::kCorrupt) << "byte " << at;
  }
}

TEST_F(FileImageTest, PasswordBlockCutShort) {
  EncodeSample("Secret");
  // Takes the last checksum byte; the password itself would still inflate in full.
  Truncate(file_.size() - 1);
  EXPECT_EQ(Decode("Secret").code(), Status::Code::kCorrupt);
}

TEST_F(FileImageTest, BytesAfterBodyWithoutPassword) {
  // Without a password nothing may follow the body: trailing bytes would be
  // a password block that does not decompress.
  EncodeSample("");
  Append("junk");
  EXPECT_EQ(Decode("").code(), Status::Code::kCorrupt);
}

TEST_F(FileImageTest, BytesAfterPasswordBlockAreIgnored) {
  EncodeSample("Secret");
  // The block is a complete zlib stream that marks its own end, so the reader can tell it from
  // what follows. Without a block, as in the test before, the same four bytes would be read as the
  // block itself.
  Append("junk");
  ASSERT_TRUE(Decode("Secret").ok());
  EXPECT_EQ(decoded_.text(), kSampleText);
}

TEST_F(FileImageTest, AFileLongerThanItsHeaderSaysIsRefused) {
  // The password block is the last thing in the file, at most 256 bytes.
  EncodeSample("Secret");
  // Fills the file to exactly the greatest size its header allows, 30 + body + 256; the filler is
  // 256 less the size of the block. One more byte below tips it over.
  Append(std::string(30 + BodyLength() + 256 - file_.size(), 'x'));
  ASSERT_TRUE(Decode("Secret").ok());
  Append("x");
  const Status status = Decode("Secret");
  EXPECT_EQ(status.code(), Status::Code::kCorrupt);
  // kCorrupt is the code for other damage too, so the message has to show that the length was the
  // reason.
  EXPECT_NE(status.message().find("longer than its header says"),
            std::string::npos)
      << status.message();
}

// --- Version 1.0 ---

TEST_F(FileImageTest, Version10ReadUnscrambled) {
  file_ = morvalt_test::Version10File("244", kSampleText);
  // Version 1.0 has no password block, so any password opens the file. The text must also come out
  // the same with "Secret", which shows that it is not used to unscramble.
  for (const char* password : {"", "Secret"}) {
    ASSERT_TRUE(Decode(password).ok()) << password;
    EXPECT_EQ(decoded_.version, FormatVersion::kVersion10);
    EXPECT_EQ(decoded_.text(), kSampleText) << password;
  }
}

TEST_F(FileImageTest, Version10LengthTexts) {
  // The length is decimal text: leading spaces, a plus sign and words after the digits are
  // accepted. The upper bound is 260144640, or 127^4 - 1, the most that four base-127 digits can
  // hold. As in version 2.0, a length above the real 244 reads and one below it is refused.
  static const struct {
    const char* length;
    bool reads;
  } kCases[] = {
      {"244", true},       {"  244", true},      {"+244", true},
      {"244 bytes", true}, {"1000", true},       {"260144640", true},
      {"243", false},      {"0", false},         {"", false},
      {"-244", false},     {"260144641", false},
  };
  for (const auto& c : kCases) {
    file_ = morvalt_test::Version10File(c.length, kSampleText);
    Status status = Decode("");
    EXPECT_EQ(status.ok(), c.reads) << c.length << ": " << status.message();
    if (c.reads) {
      EXPECT_EQ(decoded_.text(), kSampleText) << c.length;
    } else {
      EXPECT_EQ(status.code(), Status::Code::kCorrupt) << c.length;
    }
  }
}

TEST_F(FileImageTest, Version10BytesAfterTheStreamAreIgnored) {
  file_ = morvalt_test::Version10File("244", kSampleText);
  Append(std::string("trailing\0\xFF", 10));
  // A second whole stream after the stray bytes: the reader must stop at the end of the first and
  // not add this text to it.
  Append(ZlibCompress("<cfg:mem>another</cfg:mem>"));
  ASSERT_TRUE(Decode("").ok());
  EXPECT_EQ(decoded_.text(), kSampleText);
}

TEST_F(FileImageTest, Version10BodyDamaged) {
  file_ = morvalt_test::Version10File("244", kSampleText);
  FlipByte(file_.size() - 1);
  EXPECT_EQ(Decode("").code(), Status::Code::kCorrupt);
  // Removes the flipped byte along with the rest of the checksum and one byte before it, so this
  // second refusal is for the cut alone.
  Truncate(file_.size() - 5);
  EXPECT_EQ(Decode("").code(), Status::Code::kCorrupt);
}

TEST_F(FileImageTest, Version10EmptyBody) {
  file_ = morvalt_test::Version10File("0", "");
  // Leaves the bare header. A length of 0 is accepted here because no body contradicts it; with
  // the sample's body behind it the same length is refused.
  Truncate(30);
  ASSERT_TRUE(Decode("").ok());
  EXPECT_EQ(decoded_.text(), "");
}

}  // namespace
}  // namespace morvalt
