// A change whose save could not take the lock stays in memory until the next
// save writes it; a change to the file's metadata alone (mode, times, links)
// in between is no new content, so the refresh must not drop it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <morvalt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>

#include "concurrency/host_fixture.h"
#include "persist/locked_edit.h"
#include "platform/file_lock.h"

namespace morvalt_test {
namespace {

struct MetadataChange {
  const char* name;
  // Changes the file at `path` without changing a byte of it; true when it
  // could.
  bool (*apply)(const std::string& path);
};

void PrintTo(const MetadataChange& c, std::ostream* os) { *os << c.name; }

const MetadataChange kChanges[] = {
    {"Chmod",
     [](const std::string& path) { return ::chmod(path.c_str(), 0640) == 0; }},
    {"Touch",
     [](const std::string& path) {
       // A modification time far from now, so even a coarse clock differs.
       const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
       return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
     }},
    {"HardLink",
     [](const std::string& path) {
       return ::link(path.c_str(), (path + ".link").c_str()) == 0;
     }},
};

class MetadataRefreshTest
    : public HostTest,
      public ::testing::WithParamInterface<MetadataChange> {};

TEST_P(MetadataRefreshTest, ChangeKeptInMemoryIsSavedAfterIt) {
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  ASSERT_TRUE(cfgSetValue(h, "A", "saved", "1", 0));
  {
    // Held by another open of the file, as another process would hold it.
    morvalt::FileLock other;
    ASSERT_TRUE(
        morvalt::LockFileAt(path_, std::chrono::seconds(1), &other).ok());
    morvalt::SetLockWaitForTesting(std::chrono::milliseconds(50));
    EXPECT_FALSE(cfgSetValue(h, "B", "pending", "2", 0));
  }
  ASSERT_TRUE(GetParam().apply(path_));
  ASSERT_TRUE(cfgSetValue(h, "C", "next", "3", 0));

  const FileValues expected = {
      {"A/saved", "1"}, {"B/pending", "2"}, {"C/next", "3"}};
  EXPECT_EQ(Missing(expected, ValuesInFile(path_)), Names{});
  EXPECT_STREQ(cfgGetValue(h, "B", "pending", nullptr), "2");
}

INSTANTIATE_TEST_SUITE_P(Changes, MetadataRefreshTest,
                         ::testing::ValuesIn(kChanges), [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace morvalt_test
