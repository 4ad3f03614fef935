// The complete file check: a sound file has no problems, and each kind of
// defect is named once with whether opening refuses the file for it. The
// files are put together with zlib here, one part changed at a time.

#include "persist/file_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "persist/body_text.h"
#include "persist/file_image.h"
#include "persist/header.h"
#include "persist/persist_test_util.h"
#include "store/records.h"

namespace morvalt {
namespace {

using morvalt_test::Escaped;
using morvalt_test::kSampleText;
using morvalt_test::NoiseBytes;
using morvalt_test::SampleCfg;
using morvalt_test::Version10File;
using morvalt_test::ZlibCompress;

const std::string kPassword = "pw";

std::string Scrambled(std::string text, const std::string& password) {
  for (size_t i = 0; !password.empty() && i < text.size(); ++i) {
    text[i] = static_cast<char>(text[i] ^ password[i % password.size()]);
  }
  return text;
}

// A version 2.0 file from its parts as they stand: the header states
// `text_length` and the size of `body`, the block follows the body.
std::string Assemble(size_t text_length, const std::string& body,
                     const std::string& block) {
  unsigned char header[kHeaderSize];
  EncodeHeader(static_cast<uint32_t>(text_length),
               static_cast<uint32_t>(body.size()), header);
  return std::string(reinterpret_cast<char*>(header), kHeaderSize) + body +
         block;
}

// The sound file of `text` with kPassword, given the stored block.
std::string WithText(const std::string& text,
                     const std::string& block = ZlibCompress(kPassword)) {
  return Assemble(text.size(), ZlibCompress(Scrambled(text, kPassword)), block);
}

std::string Sound() { return WithText(kSampleText); }

size_t BodySize(const std::string& file) {
  return static_cast<size_t>(
      DecodeBase127(reinterpret_cast<const unsigned char*>(file.data()) + 20));
}

// A file memo of letters that deflate cannot shrink much, so that both the
// text and the body are longer than 127 bytes.
std::string LongText() {
  std::string memo = NoiseBytes(300, 7);
  for (char& c : memo)
    c = static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
  return "<cfg:mem>" + memo + "</cfg:mem>";
}

// The file of LongText with the length at `offset` (15: text, 20: body)
// written with 127 more in digit 0 and one less in digit 1: the same length,
// in a digit above 126.
std::string LongFileWithDigitAbove126(size_t offset) {
  std::string file = WithText(LongText());
  auto* digits = reinterpret_cast<unsigned char*>(&file[offset]);
  EXPECT_GE(digits[1], 1) << "the length at " << offset << " is below 127";
  digits[0] = static_cast<unsigned char>(digits[0] + 127);
  digits[1] = static_cast<unsigned char>(digits[1] - 1);
  return file;
}

// What that digit 0 becomes for a length of `length`.
std::string Digit0Above126(size_t length) {
  return std::to_string(length % 127 + 127);
}

struct Result {
  bool parts_passed = false;
  Status text_status;
  FileCheck check;
};

// Both stages, as the tool runs them.
Result RunCheck(const std::string& file, const std::string& password) {
  Result result;
  result.parts_passed = CheckFileParts(file, &result.check);
  if (result.parts_passed) {
    result.text_status = CheckFileText(file, password, &result.check);
  }
  return result;
}

std::string Problems(const FileCheck& check) {
  std::string list;
  for (const FileProblem& problem : check.problems) {
    list += (problem.refused ? "[refused] " : "[opens] ") + problem.what + "\n";
  }
  return list;
}

TEST(FileCheckTest, SoundFileHasNoProblemsAndItsFacts) {
  std::string file;
  ASSERT_TRUE(EncodeCfgFile(*SampleCfg("", kPassword), &file).ok());
  Result result = RunCheck(file, kPassword);
  ASSERT_TRUE(result.parts_passed);
  ASSERT_TRUE(result.text_status.ok()) << result.text_status.message();
  EXPECT_EQ(Problems(result.check), "");
  EXPECT_TRUE(result.check.notes.empty());

  const FileFacts& facts = result.check.facts;
  const size_t text_size = std::char_traits<char>::length(kSampleText);
  const size_t block_size = ZlibCompress(kPassword).size();
  EXPECT_TRUE(facts.header_read);
  EXPECT_EQ(facts.version, FormatVersion::kVersion20);
  EXPECT_EQ(facts.file_size, file.size());
  EXPECT_EQ(facts.text_length, static_cast<int64_t>(text_size));
  EXPECT_EQ(facts.inflated_size, text_size);
  EXPECT_EQ(facts.body_size, BodySize(file));
  EXPECT_EQ(facts.body_length, static_cast<int64_t>(BodySize(file)));
  EXPECT_EQ(facts.block_size, block_size);
  EXPECT_EQ(file.size(), kHeaderSize + facts.body_size + block_size);
  EXPECT_TRUE(facts.has_password);
  EXPECT_EQ(facts.sections, 1u);
  EXPECT_EQ(facts.keys, 2u);
}

TEST(FileCheckTest, EmptyFileWithoutPasswordIsSound) {
  std::string file;
  ASSERT_TRUE(EncodeEmptyCfgFile("", &file).ok());
  Result result = RunCheck(file, "");
  ASSERT_TRUE(result.parts_passed);
  ASSERT_TRUE(result.text_status.ok());
  EXPECT_EQ(Problems(result.check), "");
  EXPECT_FALSE(result.check.facts.has_password);
  EXPECT_EQ(result.check.facts.sections, 0u);
}

struct DefectCase {
  const char* name;
  std::function<std::string()> file;
  std::string problem;  // exactly as the check words it
  bool refused;
  bool stops_at_parts;  // CheckFileParts returns false
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DefectCase& defect, std::ostream* out) {
  *out << defect.name;
}

std::string PrintCase(const ::testing::TestParamInfo<DefectCase>& info) {
  return info.param.name;
}

class FileCheckDefectTest : public ::testing::TestWithParam<DefectCase> {};

TEST_P(FileCheckDefectTest, NamesTheDefectOnce) {
  const DefectCase& defect = GetParam();
  const std::string file = defect.file();
  Result result = RunCheck(file, kPassword);
  EXPECT_EQ(result.parts_passed, !defect.stops_at_parts);
  ASSERT_TRUE(result.text_status.ok()) << result.text_status.message();

  size_t found = 0;
  for (const FileProblem& problem : result.check.problems) {
    if (problem.what != defect.problem) continue;
    ++found;
    EXPECT_EQ(problem.refused, defect.refused) << problem.what;
  }
  EXPECT_EQ(found, 1u) << "problems:\n"
                       << Problems(result.check) << "file: " << Escaped(file);

  // A refused defect is one that opening refuses too, and the other way
  // round: the check tells no more and no less than reading does.
  bool any_refused = false;
  for (const FileProblem& problem : result.check.problems) {
    any_refused = any_refused || problem.refused;
  }
  DecodedCfgFile decoded;
  bool opens = DecodeCfgFile(file, kPassword, &decoded).ok();
  if (opens) {
    std::unique_ptr<Config> cfg =
        NewCfg("", kPassword, FormatVersion::kVersion20);
    opens = ParseBodyText(decoded.text(), *cfg).ok();
  }
  EXPECT_EQ(opens, !any_refused) << Problems(result.check);
}

const size_t kTextSize = std::char_traits<char>::length(kSampleText);
// Bytes after a sound file that take it past what its header allows: the
// password block may reach that far, a longer file is refused.
const size_t kTooMuchMore = kPasswordBlockSize;

INSTANTIATE_TEST_SUITE_P(
    Defects, FileCheckDefectTest,
    ::testing::Values(
        DefectCase{"BadMagic",
                   [] {
                     std::string file = Sound();
                     file[0] = 'X';
                     return file;
                   },
                   "not a configuration file: bad header magic", true, true},
        DefectCase{"ShorterThanHeader",
                   [] { return Sound().substr(0, kHeaderSize - 1); },
                   "not a configuration file: shorter than its header", true,
                   true},
        DefectCase{"DamagedPasswordBlock",
                   [] { return WithText(kSampleText, "not a zlib stream"); },
                   "damaged password block", true, true},
        DefectCase{"PasswordBlockCutShort",
                   [] {
                     std::string block = ZlibCompress(kPassword);
                     return WithText(kSampleText,
                                     block.substr(0, block.size() - 2));
                   },
                   "damaged password block", true, true},
        DefectCase{"LongerThanItsHeaderAllows",
                   [] { return Sound() + std::string(kTooMuchMore, 'x'); },
                   "the file is longer than its header says: " +
                       std::to_string(Sound().size() + kTooMuchMore) +
                       " bytes where its header allows at most " +
                       std::to_string(kHeaderSize + BodySize(Sound()) +
                                      kPasswordBlockSize),
                   true, true},
        DefectCase{"BytesAfterPasswordBlock", [] { return Sound() + "xyz"; },
                   "3 bytes follow the password block", false, false},
        DefectCase{"StoredPasswordWithZeroByte",
                   [] {
                     return WithText(kSampleText,
                                     ZlibCompress(std::string("pw\0x", 4)));
                   },
                   "the stored password has a zero byte at offset 2; only "
                   "the bytes before it count",
                   false, false},
        DefectCase{"HeaderByteNotZero",
                   [] {
                     std::string file = Sound();
                     file[12] = '\x07';
                     return file;
                   },
                   "header byte 12 is 0x07 where it should be 0", false, false},
        DefectCase{"TextLengthDigitAbove126",
                   [] { return LongFileWithDigitAbove126(15); },
                   "text length digit 0 is " +
                       Digit0Above126(LongText().size()) + ", above 126",
                   false, false},
        DefectCase{"BodyLengthDigitAbove126",
                   [] { return LongFileWithDigitAbove126(20); },
                   "body length digit 0 is " +
                       Digit0Above126(BodySize(WithText(LongText()))) +
                       ", above 126",
                   false, false},
        DefectCase{"BodyInflatesPastLength",
                   [] {
                     return Assemble(
                         kTextSize - 1,
                         ZlibCompress(Scrambled(kSampleText, kPassword)),
                         ZlibCompress(kPassword));
                   },
                   "the body inflates past its declared length of " +
                       std::to_string(kTextSize - 1) + " bytes",
                   true, false},
        DefectCase{"BodyInflatesShortOfLength",
                   [] {
                     return Assemble(
                         kTextSize + 5,
                         ZlibCompress(Scrambled(kSampleText, kPassword)),
                         ZlibCompress(kPassword));
                   },
                   "the body inflates to " + std::to_string(kTextSize) +
                       " bytes where the header gives " +
                       std::to_string(kTextSize + 5),
                   false, false},
        DefectCase{"BodyCutShort",
                   [] {
                     std::string body =
                         ZlibCompress(Scrambled(kSampleText, kPassword));
                     return Assemble(kTextSize, body.substr(0, body.size() - 3),
                                     ZlibCompress(kPassword));
                   },
                   "the body is damaged or cut short", true, false},
        DefectCase{"BytesAfterBodyStream",
                   [] {
                     return Assemble(
                         kTextSize,
                         ZlibCompress(Scrambled(kSampleText, kPassword)) + "ab",
                         ZlibCompress(kPassword));
                   },
                   "2 bytes follow the end of the body's compressed stream",
                   false, false},
        DefectCase{"ZeroByteInText",
                   [] {
                     return WithText(std::string(kSampleText) +
                                     std::string("\0<cfg:mem>", 10));
                   },
                   "the body text has a zero byte at offset " +
                       std::to_string(kTextSize) + "; reading stops there",
                   false, false},
        DefectCase{"UnparsableText", [] { return WithText("<cfg:mem>no end"); },
                   "body text: missing closing tag </cfg:mem>", true, false},
        DefectCase{"LengthsDisagreeOnEmptiness",
                   [] {
                     std::string body = ZlibCompress("");
                     return Assemble(0, body, ZlibCompress(kPassword));
                   },
                   "the header gives a text length of 0 with a body length "
                   "of " +
                       std::to_string(ZlibCompress("").size()),
                   false, false}),
    PrintCase);

// The empty stored password is the empty password: the file opens with it
// and not with kPassword, so this case runs on its own.
TEST(FileCheckTest, EmptyStoredPasswordOpensWithoutPassword) {
  std::string text = kSampleText;
  std::string file =
      Assemble(text.size(), ZlibCompress(text), ZlibCompress(""));
  Result result = RunCheck(file, "");
  ASSERT_TRUE(result.parts_passed);
  ASSERT_TRUE(result.text_status.ok());
  EXPECT_EQ(Problems(result.check),
            "[opens] the password block holds the empty password\n");
  EXPECT_EQ(result.check.facts.keys, 2u);
}

TEST(FileCheckTest, WrongPasswordAddsNothing) {
  const std::string file = Sound();
  FileCheck check;
  ASSERT_TRUE(CheckFileParts(file, &check));
  EXPECT_EQ(Problems(check), "");
  Status status = CheckFileText(file, "other", &check);
  EXPECT_EQ(status.code(), Status::Code::kWrongPassword);
  EXPECT_EQ(Problems(check), "");
  EXPECT_EQ(check.facts.sections, 0u);
  EXPECT_EQ(check.facts.inflated_size, 0u);
}

// A file cut short has a body length past its end and a body that does not
// inflate: one defect, named as such and refused, not a warning that the
// file opens beside an error that it does not. A body length past the end
// with a stream that is whole stays a warning.
TEST(FileCheckTest, FileCutShortIsOneError) {
  const std::string text = kSampleText;
  const std::string body = ZlibCompress(text);
  const std::string file = Assemble(text.size(), body, "");
  for (size_t cut : {size_t{1}, size_t{4}, body.size() / 2}) {
    SCOPED_TRACE("cut by " + std::to_string(cut));
    Result result = RunCheck(file.substr(0, file.size() - cut), "");
    ASSERT_TRUE(result.parts_passed);
    ASSERT_TRUE(result.text_status.ok());
    EXPECT_TRUE(result.check.facts.body_past_end);
    EXPECT_EQ(Problems(result.check),
              "[refused] the file is cut short: the header gives a body "
              "length of " +
                  std::to_string(body.size()) + " bytes, but only " +
                  std::to_string(body.size() - cut) +
                  " bytes follow the header\n");
  }
  std::string longer = file;
  longer[20] = static_cast<char>(longer[20] + 1);
  Result result = RunCheck(longer, "");
  EXPECT_EQ(Problems(result.check),
            "[opens] the header gives a body length of " +
                std::to_string(body.size() + 1) + " bytes, but only " +
                std::to_string(body.size()) + " bytes follow the header\n");
}

// Version 1.0 has no password block and its readers stop at the end of the
// stream: trailing bytes are no defect, the version is a note.
TEST(FileCheckTest, Version10FileIsSoundWithANote) {
  const std::string file =
      Version10File(std::to_string(kTextSize), kSampleText) + "trailing";
  Result result = RunCheck(file, "");
  ASSERT_TRUE(result.parts_passed);
  ASSERT_TRUE(result.text_status.ok());
  EXPECT_EQ(Problems(result.check), "");
  ASSERT_EQ(result.check.notes.size(), 1u);
  EXPECT_EQ(result.check.notes[0].rfind("version 1.0 file", 0), 0u);
  EXPECT_EQ(result.check.facts.version, FormatVersion::kVersion10);
  EXPECT_FALSE(result.check.facts.has_password);
  EXPECT_EQ(result.check.facts.keys, 2u);
}

}  // namespace
}  // namespace morvalt
