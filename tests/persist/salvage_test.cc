// Salvage of damaged file images: what is kept is always a start of the
// records exactly as they were, the password is found wherever the file
// still tells it, and the result is always a configuration a save writes.

#include "persist/salvage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "persist/file_image.h"
#include "persist/header.h"
#include "persist/persist_test_util.h"
#include "store/records.h"

namespace morvalt {
namespace {

using morvalt_test::Dump;
using morvalt_test::NoiseBytes;
using morvalt_test::SampleCfg;
using morvalt_test::Version10File;
using morvalt_test::Version20File;

const std::string kPassword = "pw";

// Sections of keys whose values deflate cannot shrink much, so that a cut
// anywhere in the body lands in the middle of some record.
std::unique_ptr<Config> ManyRecords(const std::string& password = "") {
  auto cfg = NewCfg("", password, FormatVersion::kVersion20);
  cfg->memo = "file memo";
  std::string noise = NoiseBytes(2000, 3);
  size_t at = 0;
  for (int s = 0; s < 4; ++s) {
    Section* section = AddSection(*cfg, "S" + std::to_string(s));
    section->memo = s % 2 == 0 ? "section memo" : "";
    for (int k = 0; k < 6; ++k) {
      std::string value;
      for (int i = 0; i < 20; ++i) {
        value += static_cast<char>(
            'a' + static_cast<unsigned char>(noise[at++ % noise.size()]) % 26);
      }
      Key* key = AddKey(*cfg, *section, "K" + std::to_string(k), value,
                        k == 0 ? 1 : 0, k == 1 ? "key memo" : "");
      if (k == 0) key->value = std::to_string(s * 100 + k);
    }
  }
  return cfg;
}

std::string Encode(const Config& cfg) {
  std::string file;
  EXPECT_TRUE(EncodeCfgFile(cfg, &file).ok());
  return file;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Whether the records dumped as `part` are the first ones of `whole`, each
// exactly as it was; the file memo line may be missing from `part` only
// when nothing was kept.
bool IsStartOf(const std::string& part, const std::string& whole) {
  std::vector<std::string> a = Lines(part), b = Lines(whole);
  if (a.size() > b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && !(i == 0 && a.size() == 1 && a[0] == "memo []")) {
      return false;
    }
  }
  return true;
}

SalvagedCfg Salvage(const std::string& file, const std::string& password = "") {
  SalvagedCfg salvaged;
  Status status = SalvageCfgFile(file, password, "new.cfg", &salvaged);
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_NE(salvaged.cfg, nullptr);
  return salvaged;
}

TEST(SalvageTest, SoundFileIsKeptWhole) {
  auto cfg = ManyRecords(kPassword);
  const std::string file = Encode(*cfg);
  SalvagedCfg salvaged = Salvage(file, kPassword);
  EXPECT_TRUE(salvaged.whole());
  EXPECT_TRUE(salvaged.text_recognised);
  EXPECT_EQ(Dump(*salvaged.cfg), Dump(*cfg));
  EXPECT_EQ(salvaged.password, kPassword);
  EXPECT_EQ(salvaged.cfg->password, kPassword);
  EXPECT_EQ(salvaged.cfg->path, "new.cfg");
  EXPECT_EQ(salvaged.body_read, salvaged.body_size);
  EXPECT_EQ(salvaged.text_kept, salvaged.text_length);
  EXPECT_EQ(salvaged.sections(), 4u);
  EXPECT_EQ(salvaged.keys(), 24u);
}

TEST(SalvageTest, EmptyConfigurationIsWhole) {
  std::string file;
  ASSERT_TRUE(EncodeEmptyCfgFile("", &file).ok());
  SalvagedCfg salvaged = Salvage(file);
  EXPECT_TRUE(salvaged.whole());
  EXPECT_EQ(salvaged.sections(), 0u);
}

// A file cut at any length keeps a start of the records, never a record
// cut short, and a longer cut never keeps less.
TEST(SalvageTest, EveryCutKeepsTheCompleteRecordsBeforeIt) {
  auto cfg = ManyRecords();
  const std::string file = Encode(*cfg);
  const std::string whole = Dump(*cfg);
  size_t last_keys = 0;
  size_t last_kept = 0;
  for (size_t length = kHeaderSize; length < file.size(); ++length) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    SalvagedCfg salvaged = Salvage(file.substr(0, length));
    EXPECT_FALSE(salvaged.whole());
    EXPECT_FALSE(salvaged.body_damage.empty());
    EXPECT_TRUE(IsStartOf(Dump(*salvaged.cfg), whole)) << Dump(*salvaged.cfg);
    EXPECT_GE(salvaged.keys(), last_keys);
    EXPECT_GE(salvaged.text_kept, last_kept);
    EXPECT_LE(salvaged.text_kept, salvaged.text_inflated);
    last_keys = salvaged.keys();
    last_kept = salvaged.text_kept;
  }
  // Only the end of the stream is missing just before the full length.
  EXPECT_EQ(last_keys, 24u);
}

// The cut takes the password block with it; the given password reads the
// text, and no password gives a text that is not recognised.
TEST(SalvageTest, CutFileWithPasswordNeedsItGiven) {
  auto cfg = ManyRecords(kPassword);
  const std::string file = Encode(*cfg);
  const std::string cut = file.substr(0, kHeaderSize + (file.size() - 30) / 2);

  SalvagedCfg with = Salvage(cut, kPassword);
  EXPECT_TRUE(with.text_recognised);
  EXPECT_EQ(with.password, kPassword);
  EXPECT_GT(with.keys(), 0u);
  EXPECT_TRUE(IsStartOf(Dump(*with.cfg), Dump(*cfg)));

  SalvagedCfg without = Salvage(cut);
  EXPECT_FALSE(without.text_recognised);
  EXPECT_EQ(without.keys(), 0u);
  EXPECT_EQ(without.text_kept, 0u);
}

// A password given for a file that never had one is not used: the text
// itself shows it is not scrambled.
TEST(SalvageTest, GivenPasswordIsDroppedWhenTheTextReadsWithout) {
  auto cfg = ManyRecords();
  const std::string file = Encode(*cfg);
  SalvagedCfg salvaged = Salvage(file.substr(0, file.size() - 10), kPassword);
  EXPECT_TRUE(salvaged.text_recognised);
  EXPECT_EQ(salvaged.password, "");
  EXPECT_GT(salvaged.keys(), 0u);
}

TEST(SalvageTest, SoundBlockRequiresItsPassword) {
  const std::string file = Encode(*SampleCfg("", kPassword));
  SalvagedCfg salvaged;
  EXPECT_EQ(SalvageCfgFile(file, "other", "n", &salvaged).code(),
            Status::Code::kWrongPassword);
  EXPECT_EQ(SalvageCfgFile(file, "", "n", &salvaged).code(),
            Status::Code::kWrongPassword);
}

// A damaged body length puts the block in the wrong place: the body's own
// stream shows where it ends, and the block right after it still tells
// the password.
TEST(SalvageTest, BlockIsFoundBehindTheStreamWhenTheBodyLengthIsDamaged) {
  auto cfg = ManyRecords(kPassword);
  std::string file = Encode(*cfg);
  file[20] = static_cast<char>(file[20] + 3);  // body length digit 0
  SalvagedCfg salvaged = Salvage(file, kPassword);
  EXPECT_FALSE(salvaged.block_damaged);
  EXPECT_EQ(salvaged.password, kPassword);
  EXPECT_EQ(Dump(*salvaged.cfg), Dump(*cfg));
  EXPECT_TRUE(salvaged.whole());

  SalvagedCfg wrong;
  EXPECT_EQ(SalvageCfgFile(file, "other", "n", &wrong).code(),
            Status::Code::kWrongPassword);
}

TEST(SalvageTest, DamagedBlockLeavesTheGivenPasswordToTheText) {
  auto cfg = ManyRecords(kPassword);
  std::string file = Encode(*cfg);
  file[file.size() - 3] = static_cast<char>(file[file.size() - 3] ^ 0x55);
  SalvagedCfg salvaged = Salvage(file, kPassword);
  EXPECT_TRUE(salvaged.block_damaged);
  EXPECT_FALSE(salvaged.whole());
  EXPECT_EQ(salvaged.password, kPassword);
  EXPECT_EQ(Dump(*salvaged.cfg), Dump(*cfg));
}

// A flip in the stream's check value leaves every byte of the text right:
// all records are kept although the body counts as damaged.
TEST(SalvageTest, FlipInTheCheckValueKeepsEveryRecord) {
  auto cfg = ManyRecords();
  std::string file = Encode(*cfg);
  file.back() = static_cast<char>(file.back() ^ 0x01);
  SalvagedCfg salvaged = Salvage(file);
  EXPECT_FALSE(salvaged.body_damage.empty());
  EXPECT_EQ(Dump(*salvaged.cfg), Dump(*cfg));
}

// Whatever bit of the body flips, salvage gives records that a save writes
// and that salvage then reads back whole.
TEST(SalvageTest, EveryBitFlipGivesAConfigurationASaveWrites) {
  auto cfg = ManyRecords();
  const std::string file = Encode(*cfg);
  for (size_t at = kHeaderSize; at < file.size(); ++at) {
    for (int bit : {0, 5}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " bit " +
                   std::to_string(bit));
      std::string flipped = file;
      flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
      SalvagedCfg salvaged = Salvage(flipped);
      ASSERT_NE(salvaged.cfg, nullptr);
      EXPECT_LE(salvaged.text_kept, salvaged.text_inflated);
      EXPECT_LE(salvaged.body_read, salvaged.body_size);
      std::string again;
      ASSERT_TRUE(EncodeCfgFile(*salvaged.cfg, &again).ok());
      SalvagedCfg copy = Salvage(again);
      EXPECT_TRUE(copy.whole());
      EXPECT_EQ(Dump(*copy.cfg), Dump(*salvaged.cfg));
    }
  }
}

struct TextCase {
  const char* name;
  std::string text;  // the body text of a sound version 2.0 file
  std::string kept;  // Dump of what is kept
};

// Texts whose body is sound but whose elements break off: the records
// before the break are kept, the one it falls in is not.
TEST(SalvageTest, KeepsTheRecordsBeforeABrokenElement) {
  const std::string memo = "memo [m]\n";
  const std::string section_a = "section [A] memo []\n";
  const TextCase kCases[] = {
      {"sound", std::string(morvalt_test::kSampleText),
       "memo []\nsection [Main] memo []\n"
       "  key [Port] = [42] att 1 memo [TCP port]\n"
       "  key [Title] = [Front desk] att 0 memo []\n"},
      {"stray text after a key's value",
       "<cfg:mem>m</cfg:mem><sec:nam>A</sec:nam><sec:mem></sec:mem>"
       "<key:nam>k</key:nam><key:val>v</key:val>junk",
       memo + section_a},
      {"missing closing tag of a memo",
       "<cfg:mem>m</cfg:mem><sec:nam>A</sec:nam><sec:mem></sec:mem>"
       "<key:nam>k</key:nam><key:val>v</key:val><key:att>0</key:att>"
       "<key:mem>no end",
       memo + section_a},
      {"key without memo followed by the next key",
       "<cfg:mem>m</cfg:mem><sec:nam>A</sec:nam><sec:mem></sec:mem>"
       "<key:nam>k</key:nam><key:val>v</key:val>"
       "<key:nam>l</key:nam><key:val>w</key:val>",
       memo + section_a + "  key [k] = [v] att 0 memo []\n" +
           "  key [l] = [w] att 0 memo []\n"},
      {"value out of place after a section name",
       "<cfg:mem>m</cfg:mem><sec:nam>A</sec:nam><key:val>x</key:val>"
       "<sec:nam>B</sec:nam><sec:mem></sec:mem>",
       memo},
      {"no file memo", "<sec:nam>A</sec:nam><sec:mem></sec:mem>", "memo []\n"},
      {"closing tag of a value inside a memo",
       "<cfg:mem>m</cfg:mem><sec:nam>A</sec:nam><sec:mem></key:val>"
       "</sec:mem><key:nam>k</key:nam><key:val>v</key:val>",
       memo + "section [A] memo [</key:val>]\n" +
           "  key [k] = [v] att 0 memo []\n"},
  };
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SalvagedCfg salvaged = Salvage(Version20File(c.text));
    EXPECT_TRUE(salvaged.body_damage.empty());
    EXPECT_EQ(Dump(*salvaged.cfg), c.kept);
  }
}

TEST(SalvageTest, Version10FileIsSalvagedAsVersion20) {
  const std::string text = morvalt_test::kSampleText;
  const std::string file = Version10File(text);
  SalvagedCfg salvaged = Salvage(file.substr(0, file.size() - 8));
  EXPECT_EQ(salvaged.version, FormatVersion::kVersion10);
  EXPECT_EQ(salvaged.cfg->version, FormatVersion::kVersion20);
  EXPECT_TRUE(IsStartOf(Dump(*salvaged.cfg), Dump(*SampleCfg())));
}

TEST(SalvageTest, UnreadableHeaderIsRefused) {
  std::string file = Encode(*SampleCfg());
  file[0] = 'X';
  SalvagedCfg salvaged;
  EXPECT_EQ(SalvageCfgFile(file, "", "n", &salvaged).code(),
            Status::Code::kCorrupt);
  EXPECT_EQ(SalvageCfgFile(file.substr(0, 10), "", "n", &salvaged).code(),
            Status::Code::kCorrupt);
}

}  // namespace
}  // namespace morvalt
