// Saves on a disk that is really full: a 64 KiB tmpfs mounted for the test.
// Mounting needs root (CI runs as root); elsewhere the tests are skipped.

#include <gtest/gtest.h>
#include <morvalt.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "reliability/cfg_state.h"
#include "store/registry.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt_test {
namespace {

// `size` bytes without a zero or a '<' that deflate cannot shrink.
std::string Incompressible(size_t size) {
  std::string out;
  uint32_t state = 2463534242u;
  while (out.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    char c = static_cast<char>(state >> 11);
    out += c != 0 && c != '<' ? c : 'x';
  }
  return out;
}

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mount_point_ = dir_.File("disk");
    std::filesystem::create_directory(mount_point_);
    if (mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a 64 KiB tmpfs (" << std::strerror(errno)
                   << "): these tests need root with CAP_SYS_ADMIN, as in CI";
    }
    mounted_ = true;
  }
  void TearDown() override {
    cfgCloseAll();
    if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
  }

  std::string File(const std::string& name) const {
    return mount_point_ + "/" + name;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(mount_point_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Fills what is left of the disk with another file.
  void FillDisk() {
    FILE* filler = std::fopen(File("filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }

  TempDir dir_;
  std::string mount_point_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, SaveLargerThanTheDiskKeepsTheOldFile) {
  const unsigned long h = cfgOpenFile(File("c.cfg").c_str(), "pw");
  ASSERT_GT(h, 1u);
  ASSERT_TRUE(cfgSetValue(h, "S", "k", "small", 0));
  const std::string old_bytes = ReadBytes(File("c.cfg"));

  EXPECT_FALSE(
      cfgSetValue(h, "S", "big", Incompressible(96 * 1024).c_str(), 0));
  EXPECT_EQ(ReadBytes(File("c.cfg")), old_bytes);
  EXPECT_EQ(Names(), std::vector<std::string>{"c.cfg"});
  cfgSetMemo(h, "memo");  // no result: nothing written, nothing left
  EXPECT_EQ(ReadBytes(File("c.cfg")), old_bytes);

  // Once the big value goes, the next save fits and writes every change.
  EXPECT_TRUE(cfgEraseKey(h, "S", "big"));
  const std::string expected = Describe(*morvalt::LookupCfg(h));
  cfgCloseAll();
  const unsigned long reopened = cfgOpenFile(File("c.cfg").c_str(), "pw");
  ASSERT_GT(reopened, 1u);
  EXPECT_EQ(Describe(*morvalt::LookupCfg(reopened)), expected);
  EXPECT_STREQ(cfgGetMemo(reopened), "memo");
}

// The old file and the new one must fit side by side: a disk filled by
// something else leaves no room for the new one, and the old one stays.
TEST_F(FullDiskTest, DiskFilledByAnotherFileKeepsTheOldFile) {
  const unsigned long h = cfgOpenFile(File("c.cfg").c_str(), "");
  ASSERT_GT(h, 1u);
  ASSERT_TRUE(cfgSetValue(h, "S", "k", Incompressible(8 * 1024).c_str(), 0));
  const std::string old_bytes = ReadBytes(File("c.cfg"));
  FillDisk();

  EXPECT_FALSE(cfgSetValue(h, "S", "k2", "v", 0));
  EXPECT_FALSE(cfgSetPassword(h, "pw"));
  EXPECT_EQ(ReadBytes(File("c.cfg")), old_bytes);
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.cfg", "filler"}));
  EXPECT_EQ(cfgOpenFile(File("new.cfg").c_str(), ""), 0u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.cfg", "filler"}));
  EXPECT_EQ(morvalt::OpenCfgCount(), 1u);

  std::filesystem::remove(File("filler"));
  EXPECT_TRUE(cfgSetValue(h, "S", "k3", "w", 0));
  const std::string expected = Describe(*morvalt::LookupCfg(h));
  cfgCloseAll();
  const unsigned long reopened = cfgOpenFile(File("c.cfg").c_str(), "pw");
  ASSERT_GT(reopened, 1u);
  EXPECT_EQ(Describe(*morvalt::LookupCfg(reopened)), expected);
  EXPECT_STREQ(cfgGetValue(reopened, "S", "k2", ""), "v");
}

}  // namespace
}  // namespace morvalt_test
