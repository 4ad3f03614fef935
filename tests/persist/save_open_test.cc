// SaveCfg and OpenCfg on real files in a temporary folder: what a save
// writes, what an open registers, and that a refused open leaves no trace.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "persist/file_image.h"
#include "persist/header.h"
#include "persist/open.h"
#include "persist/persist_test_util.h"
#include "persist/save.h"
#include "store/registry.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt {
namespace {

using morvalt_test::Dump;
using morvalt_test::ReadBytes;
using morvalt_test::SampleCfg;
using morvalt_test::Version20File;
using morvalt_test::WriteBytes;

// Checks the way from records in memory to bytes on disk and back, in a temporary folder held by
// the fixture. Configurations from SampleCfg belong to the test, while those that Open returns
// stay in a registry that outlives the fixture and are reached through cfg_. ReleaseAllCfgs
// empties that registry after each test, and also in the middle of tests that must read a saved
// file afresh. Results are judged by file bytes, Dump texts, the count of open configurations and
// the names left in the folder, so a refused call shows its side effects too.
class SaveOpenTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseAllCfgs(); }

  Status Open(const std::string& path, const std::string& password) {
    // Cleared first, so that after a refused open a test sees null and not the configuration of an
    // earlier call.
    cfg_ = nullptr;
    return OpenCfg(path, password, &cfg_);
  }

  morvalt_test::TempDir dir_;
  // Initialised from dir_, so it has to stay declared after it.
  const std::string path_ = dir_.File("test.cfg");
  Config* cfg_ = nullptr;
};

TEST_F(SaveOpenTest, SavingTwiceWritesIdenticalBytes) {
  // The second password's first save replaces the file the first pass left, so a save over other
  // content is covered as well.
  for (const char* password : {"", "Secret"}) {
    auto cfg = SampleCfg(path_, password);
    ASSERT_TRUE(SaveCfg(*cfg).ok()) << password;
    const std::string first = ReadBytes(path_);
    ASSERT_TRUE(SaveCfg(*cfg).ok()) << password;
    EXPECT_EQ(ReadBytes(path_), first) << password;
  }
}

TEST_F(SaveOpenTest, SavedRecordsOpenAgainAndSaveToTheSameBytes) {
  auto cfg = SampleCfg(path_, "Secret");
  // A line break, a byte outside ASCII, text that looks like a tag and a section name differing
  // from Main only in case all have to survive the save and the open.
  cfg->memo = "file memo\r\n\xE4";
  cfg->sections.front().memo = "<section memo>";
  AddKey(*cfg, *AddSection(*cfg, "main"), "Port")->value = "second Main";
  ASSERT_TRUE(SaveCfg(*cfg).ok());
  const std::string saved = ReadBytes(path_);

  ASSERT_TRUE(Open(path_, "Secret").ok());
  EXPECT_EQ(Dump(*cfg_), Dump(*cfg));
  EXPECT_EQ(cfg_->version, FormatVersion::kVersion20);
  EXPECT_EQ(cfg_->ref_count, 1);
  EXPECT_EQ(cfg_->password, "Secret");
  // Dump leaves out the version and the password; equal bytes after a second save cover what the
  // file holds of them.
  ASSERT_TRUE(SaveCfg(*cfg_).ok());
  EXPECT_EQ(ReadBytes(path_), saved);
}

TEST_F(SaveOpenTest, Version10FileOpenedAndSavedBecomesVersion20) {
  WriteBytes(path_,
             morvalt_test::Version10File("244", morvalt_test::kSampleText));
  ASSERT_TRUE(Open(path_, "").ok());
  EXPECT_EQ(cfg_->version, FormatVersion::kVersion10);
  EXPECT_EQ(Dump(*cfg_), Dump(*SampleCfg()));
  EXPECT_EQ(ReadBytes(path_).substr(0, 11),
            "QRNCFG v1.0");  // opening writes nothing

  ASSERT_TRUE(SaveCfg(*cfg_).ok());
  const std::string saved = ReadBytes(path_);
  EXPECT_EQ(saved.substr(0, 11), "QRNCFG v2.0");
  std::string expected;
  // The expected configuration has an empty path, so equality also shows that the path is not
  // stored in the file.
  ASSERT_TRUE(EncodeCfgFile(*SampleCfg(), &expected).ok());
  EXPECT_EQ(saved, expected);
}

TEST_F(SaveOpenTest, Version10FileAdoptsTheGivenPassword) {
  WriteBytes(path_,
             morvalt_test::Version10File("244", morvalt_test::kSampleText));
  ASSERT_TRUE(Open(path_, "Secret").ok());  // nothing to compare it with
  EXPECT_EQ(cfg_->password, "Secret");
  ASSERT_TRUE(SaveCfg(*cfg_).ok());
  const std::string saved = ReadBytes(path_);
  const std::string block = morvalt_test::ZlibCompress("Secret");
  // Without this check a shorter file would make the subtraction below wrap around and substr
  // throw.
  ASSERT_GT(saved.size(), block.size());
  EXPECT_EQ(saved.substr(saved.size() - block.size()), block);
  // With the registry empty, the opens below can take the password only from the saved file. It is
  // compared with case: "secret" does not open what "Secret" saved.
  ReleaseAllCfgs();

  EXPECT_EQ(Open(path_, "").code(), Status::Code::kWrongPassword);
  EXPECT_EQ(Open(path_, "secret").code(), Status::Code::kWrongPassword);
  ASSERT_TRUE(Open(path_, "Secret").ok());
  EXPECT_EQ(cfg_->version, FormatVersion::kVersion20);
  EXPECT_EQ(Dump(*cfg_), Dump(*SampleCfg()));
}

TEST_F(SaveOpenTest, RefusedOpenRegistersNothingAndWritesNothing) {
  std::string sample;
  ASSERT_TRUE(EncodeCfgFile(*SampleCfg("", "Secret"), &sample).ok());
  std::string damaged = sample;
  // The header takes 30 bytes, 11 of magic and 19 more, so index 35 is the sixth byte of the body.
  // The header and the password block at the end stay intact, which leaves the body as the only
  // cause of the refusal.
  damaged[35] = static_cast<char>(damaged[35] ^ 0x55);
  // The first row is one byte short of the 30-byte header. The last two rows use a readable
  // version 1.0 file, which has no password to compare with, so the refusal comes from the given
  // password itself.
  static const struct {
    const char* what;
    std::string file;
    std::string password;
    Status::Code code;
  } kCases[] = {
      {"29 bytes", sample.substr(0, 29), "Secret", Status::Code::kCorrupt},
      {"empty file", "", "", Status::Code::kCorrupt},
      {"bad magic", "QRNCFG v2.1" + sample.substr(11), "Secret",
       Status::Code::kCorrupt},
      {"damaged body", damaged, "Secret", Status::Code::kCorrupt},
      {"wrong password", sample, "secret", Status::Code::kWrongPassword},
      {"no password given", sample, "", Status::Code::kWrongPassword},
      {"unreadable text", Version20File("<cfg:mem></cfg:mem>x"), "",
       Status::Code::kCorrupt},
      {"key value before its key",
       Version20File("<cfg:mem></cfg:mem><sec:nam>S</sec:nam>"
                     "<key:val>v</key:val>"),
       "", Status::Code::kCorrupt},
      {"missing closing tag", Version20File("<cfg:mem></cfg:mem><sec:nam>S"),
       "", Status::Code::kCorrupt},
      {"version 1.0, negative length",
       morvalt_test::Version10File("-244", morvalt_test::kSampleText), "",
       Status::Code::kCorrupt},
      {"version 1.0, password too long",
       morvalt_test::Version10File("244", morvalt_test::kSampleText),
       std::string(256, 'p'), Status::Code::kRefused},
      {"version 1.0, password does not compress",
       morvalt_test::Version10File("244", morvalt_test::kSampleText),
       morvalt_test::NoiseBytes(255, 1), Status::Code::kRefused},
  };
  // Opening a path that does not exist creates the file, so other.cfg belongs to the folder
  // listing below, and the count each refused open must preserve is 1 and not 0.
  ASSERT_TRUE(Open(dir_.File("other.cfg"), "").ok());  // one open already
  for (const auto& c : kCases) {
    WriteBytes(path_, c.file);
    const size_t open_before = OpenCfgCount();
    Status status = Open(path_, c.password);
    EXPECT_EQ(status.code(), c.code) << c.what << ": " << status.message();
    EXPECT_EQ(cfg_, nullptr) << c.what;
    EXPECT_EQ(OpenCfgCount(), open_before) << c.what;
    EXPECT_EQ(ReadBytes(path_), c.file) << c.what;
    // The whole listing is compared, so a temporary file left behind by a refused open would fail
    // here.
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"other.cfg", "test.cfg"}))
        << c.what;
  }
}

TEST_F(SaveOpenTest, NewPathGetsTheEmptyFile) {
  ASSERT_TRUE(Open(path_, "").ok());
  // The new file is a bare header of 30 bytes with neither body nor block. The explicit length and
  // the std::string comparison make the zero bytes count.
  EXPECT_EQ(ReadBytes(path_),
            std::string("QRNCFG v2.0", 11) + std::string(19, '\0'));
  EXPECT_EQ(cfg_->version, FormatVersion::kVersion20);
  EXPECT_EQ(cfg_->ref_count, 1);
  EXPECT_EQ(cfg_->path, path_);
  EXPECT_EQ(OpenCfgCount(), 1u);
  ReleaseAllCfgs();

  ASSERT_TRUE(Open(path_, "").ok());
  EXPECT_EQ(Dump(*cfg_), "memo []\n");
  ReleaseAllCfgs();
  // A version 2.0 file without a block means "no password", so giving one is refused, whereas a
  // version 1.0 file adopts it.
  EXPECT_EQ(Open(path_, "x").code(), Status::Code::kWrongPassword);
}

TEST_F(SaveOpenTest, NewPathWithPasswordGetsHeaderAndBlock) {
  ASSERT_TRUE(Open(path_, "Secret").ok());
  // The header is the same as for a file without a password; only the bytes behind it tell that
  // there is one.
  EXPECT_EQ(ReadBytes(path_), std::string("QRNCFG v2.0", 11) +
                                  std::string(19, '\0') +
                                  morvalt_test::ZlibCompress("Secret"));
  ReleaseAllCfgs();
  EXPECT_EQ(Open(path_, "").code(), Status::Code::kWrongPassword);
  ASSERT_TRUE(Open(path_, "Secret").ok());
  EXPECT_EQ(Dump(*cfg_), "memo []\n");
}

TEST_F(SaveOpenTest, NewPathRefusedCreatesNothing) {
  const std::string missing_folder = dir_.File("missing") + "/test.cfg";
  // The 256 equal letters would deflate to a few bytes, so only their length can refuse them; the
  // 255 noise bytes are shorter and fail because they do not shrink. The table is static and
  // filled once, while the folder belongs to one fixture, so a row holds a flag in place of the
  // path.
  static const struct {
    const char* what;
    bool in_missing_folder;
    std::string password;
    Status::Code code;
  } kCases[] = {
      {"password too long", false, std::string(256, 'p'),
       Status::Code::kRefused},
      {"password does not compress", false, morvalt_test::NoiseBytes(255, 1),
       Status::Code::kRefused},
      {"folder does not exist", true, "", Status::Code::kIoError},
  };
  for (const auto& c : kCases) {
    Status status =
        Open(c.in_missing_folder ? missing_folder : path_, c.password);
    EXPECT_EQ(status.code(), c.code) << c.what << ": " << status.message();
    EXPECT_EQ(cfg_, nullptr) << c.what;
    EXPECT_EQ(OpenCfgCount(), 0u) << c.what;
    // Each row relies on this too, since the next one must again start from a path that does not
    // exist.
    EXPECT_TRUE(dir_.Names().empty()) << c.what;
  }
}

TEST_F(SaveOpenTest, DirectoryIsNoConfigurationFile) {
  // The path exists but cannot be read as a file, so the open must fail and not take it for a new
  // path. Only the failure is checked, not its code.
  std::filesystem::create_directory(path_);
  EXPECT_FALSE(Open(path_, "").ok());
  EXPECT_EQ(OpenCfgCount(), 0u);
}

TEST_F(SaveOpenTest, SaveRefusesPasswordItCannotStore) {
  ASSERT_TRUE(SaveCfg(*SampleCfg(path_)).ok());
  const std::string before = ReadBytes(path_);
  // The two lengths differ, so the size printed on failure tells which password it was. Both saves
  // aim at a file that is already good, which must keep its bytes.
  for (const std::string& password :
       {std::string(256, 'p'), morvalt_test::NoiseBytes(250, 3)}) {
    EXPECT_EQ(SaveCfg(*SampleCfg(path_, password)).code(),
              Status::Code::kRefused)
        << password.size();
    EXPECT_EQ(ReadBytes(path_), before) << password.size();
  }
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"test.cfg"});
}

TEST_F(SaveOpenTest, FailedSaveIsReportedAndKeepsTheRecords) {
  const std::string folder = dir_.File("gone");
  std::filesystem::create_directory(folder);
  auto cfg = SampleCfg(folder + "/test.cfg");
  const std::string before = Dump(*cfg);
  // The folder goes only after the configuration has taken its path, so the save meets a missing
  // folder. The empty listing at the end shows that the save did not create it again.
  std::filesystem::remove(folder);
  EXPECT_FALSE(SaveCfg(*cfg).ok());
  EXPECT_EQ(Dump(*cfg), before);
  EXPECT_TRUE(dir_.Names().empty());
}

}  // namespace
}  // namespace morvalt
