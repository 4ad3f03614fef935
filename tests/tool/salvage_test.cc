// morvalt salvage on truncated and bit-flipped files: the new file holds a
// start of the records exactly as they were and opens, the report says what
// was lost, and the damaged file is never changed.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// Values that deflate cannot shrink much, so that any cut of the body
// lands in some record.
CfgFixture Fixture() {
  CfgFixture fixture;
  fixture.memo = "desk";
  uint32_t seed = 12345;
  for (int s = 0; s < 3; ++s) {
    SectionFixture section{"S" + std::to_string(s), s == 1 ? "memo" : "", {}};
    for (int k = 0; k < 8; ++k) {
      std::string value;
      for (int i = 0; i < 16; ++i) {
        seed = seed * 1103515245u + 12345u;
        value += static_cast<char>('a' + (seed >> 16) % 26);
      }
      section.keys.push_back({"K" + std::to_string(k), value, 0, ""});
    }
    fixture.sections.push_back(section);
  }
  return fixture;
}

// The records of `path` as lines, section by section.
std::vector<std::string> Lines(const morvalt::Config& cfg) {
  std::vector<std::string> lines = {"memo=" + cfg.memo};
  for (const morvalt::Section& section : cfg.sections) {
    lines.push_back("[" + section.name + "] " + section.memo);
    for (const morvalt::Key& key : section.keys) {
      lines.push_back(key.name + "=" + key.value + " " + key.memo);
    }
  }
  return lines;
}

class SalvageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    whole_ = EncodeFixture(Fixture());
    auto cfg = ReadCfg(Write(whole_));
    ASSERT_NE(cfg, nullptr);
    lines_ = Lines(*cfg);
  }

  std::string Write(const std::string& bytes) {
    WriteBytes(bad_, bytes);
    return bad_;
  }

  ToolRun Salvage(std::vector<std::pair<std::string, std::string>> env = {}) {
    ToolCall call;
    call.args = {"salvage", bad_, "--output", new_};
    call.env = std::move(env);
    return RunTool(call);
  }

  // NEW opens, holds the first records of the fixture exactly, and is
  // sound for check; returns how many lines of records it has.
  size_t ExpectStartOfRecords(const std::string& password = "") {
    auto cfg = ReadCfg(new_, password);
    EXPECT_NE(cfg, nullptr);
    if (cfg == nullptr) return 0;
    std::vector<std::string> lines = Lines(*cfg);
    EXPECT_LE(lines.size(), lines_.size());
    for (size_t i = 1; i < lines.size() && i < lines_.size(); ++i) {
      EXPECT_EQ(lines[i], lines_[i]) << "record line " << i;
    }
    ToolCall check;
    check.args = {"check", new_};
    if (!password.empty()) check.env = {{"MORVALT_PASSWORD", password}};
    EXPECT_EQ(RunTool(check).status, 0);
    return lines.size();
  }

  TempDir dir_;
  std::string bad_ = dir_.File("bad.cfg");
  std::string new_ = dir_.File("new.cfg");
  std::string whole_;
  std::vector<std::string> lines_;
};

TEST_F(SalvageTest, SoundFileIsCopiedWhole) {
  Write(whole_);
  ToolRun run = Salvage();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("salvaged:    " + bad_ + " -> " + new_ +
                              "\nkept:        3 sections, 24 keys\n",
                          0),
            0u)
      << run.out;
  EXPECT_NE(run.out.find(", all read\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(", all kept\n"), std::string::npos) << run.out;
  EXPECT_EQ(ExpectStartOfRecords(), lines_.size());
}

// Cut anywhere in the body: the records before the cut, each whole.
TEST_F(SalvageTest, TruncatedFileKeepsTheRecordsBeforeTheCut) {
  size_t last = 0;
  for (size_t keep : {40u, 100u, 160u, 220u}) {
    ASSERT_LT(keep, whole_.size());
    SCOPED_TRACE("first " + std::to_string(keep) + " bytes");
    const std::string cut = whole_.substr(0, keep);
    Write(cut);
    ToolRun run = Salvage();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("compressed data is damaged or cut short"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(" bytes inflated, "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("all kept"), std::string::npos) << run.out;
    EXPECT_EQ(ReadBytes(bad_), cut);
    size_t kept = ExpectStartOfRecords();
    EXPECT_GE(kept, last);
    EXPECT_LT(kept, lines_.size());
    last = kept;
    std::remove(new_.c_str());
  }
  EXPECT_GT(last, 1u);
}

// A flipped bit stops the inflate or spoils the text after it; what is
// kept still opens and checks sound, and the damaged file stays as it is.
TEST_F(SalvageTest, BitFlippedFileGivesAFileThatOpens) {
  for (size_t at : {size_t{45}, whole_.size() / 2, whole_.size() - 30}) {
    SCOPED_TRACE("bit flipped at " + std::to_string(at));
    std::string flipped = whole_;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x08);
    Write(flipped);
    ToolRun run = Salvage();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("compressed data is damaged"), std::string::npos)
        << run.out;
    EXPECT_EQ(ReadBytes(bad_), flipped);
    ASSERT_NE(ReadCfg(new_), nullptr);
    ToolCall check;
    check.args = {"check", new_};
    EXPECT_EQ(RunTool(check).status, 0);
    std::remove(new_.c_str());
  }
  // In the stream's check value: every byte of the text came out right.
  std::string flipped = whole_;
  flipped.back() = static_cast<char>(flipped.back() ^ 0x01);
  Write(flipped);
  ASSERT_EQ(Salvage().status, 0);
  EXPECT_EQ(ExpectStartOfRecords(), lines_.size());
}

// A cut takes the password block with it: the given password is tried on
// the text, and without one nothing is written.
TEST_F(SalvageTest, PasswordOfACutFileMustBeGiven) {
  const std::string file = EncodeFixture(Fixture(), "pw");
  Write(file.substr(0, file.size() / 2 + 30));
  ToolRun run = Salvage();
  EXPECT_EQ(run.status, 5) << run.out;
  EXPECT_NE(run.err.find("give it with --password-file or MORVALT_PASSWORD"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(Exists(new_));

  run = Salvage({{"MORVALT_PASSWORD", "pw"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("password:    yes\n"), std::string::npos) << run.out;
  EXPECT_GT(ExpectStartOfRecords("pw"), 1u);
  EXPECT_EQ(ReadCfg(new_, ""), nullptr);

  // A long password mistyped after its ninth letter still unscrambles the
  // first tag right; here it breaks the file memo's closing tag, so no
  // record is complete: that is no salvage, and NEW stays free for the next
  // try.
  std::remove(new_.c_str());
  const std::string long_password = "abcdefghijkl";
  const std::string long_file = EncodeFixture(Fixture(), long_password);
  Write(long_file.substr(0, long_file.size() / 2 + 30));
  run = Salvage({{"MORVALT_PASSWORD", "abcdefghiZkl"}});
  EXPECT_EQ(run.status, 4) << run.out;
  EXPECT_NE(run.err.find("nothing is salvaged"), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(new_));
  ASSERT_EQ(Salvage({{"MORVALT_PASSWORD", long_password}}).status, 0);

  // A sound block asks for its password as opening does.
  std::remove(new_.c_str());
  Write(file);
  EXPECT_EQ(Salvage().status, 5);
  EXPECT_EQ(Salvage({{"MORVALT_PASSWORD", "no"}}).status, 5);
  EXPECT_FALSE(Exists(new_));
}

TEST_F(SalvageTest, NeverWritesOverAFile) {
  Write(whole_.substr(0, 100));
  WriteBytes(new_, "precious");
  ToolRun run = Salvage();
  EXPECT_EQ(run.status, 8);
  EXPECT_EQ(run.err, "morvalt: " + new_ +
                         " exists already; salvage writes a new file only\n");
  EXPECT_EQ(ReadBytes(new_), "precious");

  ToolCall call;
  call.args = {"salvage", bad_, "-o", bad_};
  EXPECT_EQ(RunTool(call).status, 8);
  EXPECT_EQ(ReadBytes(bad_), whole_.substr(0, 100));
}

TEST_F(SalvageTest, NothingToSalvageWithoutAHeader) {
  std::string foreign = whole_;
  foreign[0] = 'X';
  Write(foreign);
  std::remove(new_.c_str());
  ToolRun run = Salvage();
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err, "morvalt: " + bad_ +
                         ": not a configuration file: bad header magic; "
                         "nothing can be salvaged\n");
  EXPECT_FALSE(Exists(new_));
}

}  // namespace
}  // namespace morvalt_test
