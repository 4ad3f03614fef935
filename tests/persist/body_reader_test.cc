// Reading a body into records with the inflate on a thread of its own: the
// records and both results are exactly those of inflating first and parsing
// after, for good files and for files damaged in the text or the stream.

#include "persist/body_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "persist/body_text.h"
#include "persist/header.h"
#include "persist/persist_test_util.h"

namespace morvalt {
namespace {

using morvalt_test::Dump;
using morvalt_test::Version20File;

// About 1.5 MB of text: many keys, long values with stray '<' and closing
// tags of other elements, and one value of 300 kB that spans many of the
// inflate's runs.
std::string LargeText() {
  auto cfg = NewCfg("", "", FormatVersion::kVersion20);
  cfg->memo = "a file memo";
  for (int s = 0; s < 300; ++s) {
    Section* section = AddSection(*cfg, "Section" + std::to_string(s));
    for (int k = 0; k < 20; ++k) {
      Key* key = AddKey(*cfg, *section, "Key" + std::to_string(k));
      key->value = std::string(200 + (s * 7 + k) % 50, 'v') + "<x</key:nam>" +
                   std::to_string(s * k);
      if (k % 3 == 0) {
        key->attribute = 1;
        key->value = std::to_string(k);
      }
      if (k % 5 == 0) key->memo = "memo <" + std::to_string(k);
    }
  }
  AddKey(*cfg, cfg->sections.back(), "Huge")->value.assign(300 * 1000, 'h');
  return BuildBodyText(*cfg);
}

struct InOrder {
  Status inflated;
  Status parsed;
  std::string dump;
};

// What inflating the whole body and then parsing it gives.
InOrder ReadInOrder(const std::string& file, const std::string& password) {
  InOrder result;
  DecodedCfgFile decoded;
  result.inflated = DecodeCfgFile(file, password, &decoded);
  if (result.inflated.ok()) {
    auto cfg = NewCfg("", password, decoded.version);
    result.parsed = ParseBodyText(decoded.text(), *cfg);
    result.dump = Dump(*cfg);
  }
  return result;
}

// The inflate goes alongside only where a second processor can take it.
bool CanGoAlongside() { return std::thread::hardware_concurrency() > 1; }

TEST(ReadBodyText, AlongsideReadsAsInOrder) {
  if (!CanGoAlongside()) GTEST_SKIP() << "one processor";
  const std::string text = LargeText();
  ASSERT_GT(text.size(), 1024u * 1024u);
  std::string cut_at_zero = text;
  cut_at_zero[text.size() / 2] = '\0';  // the text ends here
  std::string garbage_early = text;
  garbage_early.insert(40, "junk");
  std::string tag_missing_late = text;
  tag_missing_late.resize(text.size() - 3);

  // A header may claim more than the text: the storage grows with the text
  // all the same, moving while the text is parsed.
  const uint32_t claims_more = static_cast<uint32_t>(text.size() * 3);

  static const struct {
    const char* what;
    const std::string* text;
    const char* password;
    uint32_t claimed_length;  // 0: the text's own
  } kCases[] = {
      {"whole", &text, "", 0},
      {"whole, password", &text, "Passwd7", 0},
      {"zero byte midway", &cut_at_zero, "pw", 0},
      {"garbage near the front", &garbage_early, "", 0},
      {"closing tag cut off at the end", &tag_missing_late, "Passwd7", 0},
      {"header claims three times the text", &text, "", claims_more},
      {"zero byte midway, header claims more", &cut_at_zero, "", claims_more},
  };
  for (const auto& c : kCases) {
    std::string file = Version20File(*c.text, c.password);
    if (c.claimed_length != 0) {
      EncodeBase127(c.claimed_length,
                    reinterpret_cast<unsigned char*>(&file[15]));
    }
    CfgFileParts parts;
    ASSERT_TRUE(ReadCfgFileParts(file, c.password, &parts).ok()) << c.what;
    EXPECT_TRUE(InflatesAlongside(parts)) << c.what;
    const InOrder expected = ReadInOrder(file, c.password);
    ASSERT_TRUE(expected.inflated.ok()) << c.what;

    BodyReadResult result = ReadBodyText(parts, &file, "", c.password);
    EXPECT_TRUE(result.inflated.ok()) << c.what;
    EXPECT_EQ(result.parsed.code(), expected.parsed.code()) << c.what;
    EXPECT_EQ(result.parsed.message(), expected.parsed.message()) << c.what;
    ASSERT_NE(result.cfg, nullptr) << c.what;
    EXPECT_EQ(Dump(*result.cfg), expected.dump) << c.what;
  }
}

TEST(ReadBodyText, DamagedStreamIsRefusedAlongside) {
  if (!CanGoAlongside()) GTEST_SKIP() << "one processor";
  const std::string good = Version20File(LargeText(), "pw");
  const size_t body_end = good.size() - morvalt_test::ZlibCompress("pw").size();
  std::string flipped_late = good;
  flipped_late[body_end - 10] ^= 0x5A;
  std::string flipped_early = good;
  flipped_early[200] ^= 0x5A;
  // The text ends at a zero byte midway; damage after it is refused all the
  // same, as the whole stream is checked.
  std::string text = LargeText();
  text[text.size() / 2] = '\0';
  std::string flipped_after_zero = Version20File(text, "pw");
  flipped_after_zero[flipped_after_zero.size() -
                     morvalt_test::ZlibCompress("pw").size() - 10] ^= 0x5A;

  static const struct {
    const char* what;
    const std::string* file;
  } kCases[] = {
      {"damaged near the end", &flipped_late},
      {"damaged near the front", &flipped_early},
      {"damaged after the text's zero byte", &flipped_after_zero},
  };
  for (const auto& c : kCases) {
    std::string file = *c.file;
    CfgFileParts parts;
    ASSERT_TRUE(ReadCfgFileParts(file, "pw", &parts).ok()) << c.what;
    ASSERT_TRUE(InflatesAlongside(parts)) << c.what;
    const InOrder expected = ReadInOrder(file, "pw");
    ASSERT_EQ(expected.inflated.code(), Status::Code::kCorrupt) << c.what;

    BodyReadResult result = ReadBodyText(parts, &file, "", "pw");
    EXPECT_EQ(result.inflated.code(), Status::Code::kCorrupt) << c.what;
    EXPECT_EQ(result.inflated.message(), expected.inflated.message()) << c.what;
  }
}

TEST(ReadBodyText, SmallTextsAreReadInOrder) {
  std::string file = Version20File(morvalt_test::kSampleText);
  CfgFileParts parts;
  ASSERT_TRUE(ReadCfgFileParts(file, "", &parts).ok());
  EXPECT_FALSE(InflatesAlongside(parts));
  BodyReadResult result = ReadBodyText(parts, &file, "", "");
  ASSERT_TRUE(result.inflated.ok());
  ASSERT_TRUE(result.parsed.ok());
  EXPECT_EQ(Dump(*result.cfg), Dump(*morvalt_test::SampleCfg()));
  EXPECT_TRUE(file.empty());  // released once the body was inflated
}

}  // namespace
}  // namespace morvalt
