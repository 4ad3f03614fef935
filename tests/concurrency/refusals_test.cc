// Changes that must not be saved because of another process: the file it
// left cannot be read with this configuration's password, or it does not let
// go of the lock in time. The change fails, stays in memory, and the file
// keeps its bytes.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <chrono>
#include <ostream>
#include <string>

#include "concurrency/child_process.h"
#include "concurrency/host_fixture.h"
#include "persist/locked_edit.h"
#include "platform/file_lock.h"
#include "support/file_bytes.h"

namespace morvalt_test {
namespace {

constexpr char kPassword[] = "one";

// What the other process does to the file; it exits with 0 when done.
struct OtherProcessCase {
  const char* name;
  int (*change)(const std::string& path);
};

// Test failures name the case, not its bytes.
void PrintTo(const OtherProcessCase& c, std::ostream* os) { *os << c.name; }

const OtherProcessCase kUnreadable[] = {
    {"ChangesThePassword",
     [](const std::string& path) {
       const unsigned long h = cfgOpenFile(path.c_str(), kPassword);
       return h > 1 && cfgSetPassword(h, "two") ? 0 : 1;
     }},
    {"WritesGarbage",
     [](const std::string& path) {
       WriteBytes(path, "not a configuration\n\x01\x02\xff garbage");
       return 0;
     }},
    {"CutsItShort",
     [](const std::string& path) {
       const std::string bytes = ReadBytes(path);
       WriteBytes(path, bytes.substr(0, bytes.size() / 2));
       return 0;
     }},
};

class UnreadableFileTest
    : public HostTest,
      public ::testing::WithParamInterface<OtherProcessCase> {};

TEST_P(UnreadableFileTest, ChangesFailAndTheFileKeepsItsBytes) {
  const unsigned long h = cfgOpenFile(path_.c_str(), kPassword);
  ASSERT_GT(h, 1u);
  ASSERT_TRUE(cfgSetValue(h, "S", "k", "before", 0));
  Child other([&] { return GetParam().change(path_); });
  ASSERT_EQ(other.Wait(), 0);
  const std::string bytes = ReadBytes(path_);

  EXPECT_FALSE(cfgSetValue(h, "S", "k", "after", 0));
  EXPECT_EQ(ReadBytes(path_), bytes);
  EXPECT_STREQ(cfgGetValue(h, "S", "k", ""), "after") << "kept in memory";
  // Not the first failure only: the file stays unreadable to this
  // configuration, so no later change overwrites it either.
  EXPECT_FALSE(cfgEraseSection(h, "S"));
  EXPECT_EQ(ReadBytes(path_), bytes);
}

INSTANTIATE_TEST_SUITE_P(OtherProcess, UnreadableFileTest,
                         ::testing::ValuesIn(kUnreadable),
                         [](const auto& info) { return info.param.name; });

class LockWaitTest : public HostTest {};

TEST_F(LockWaitTest, ChangeFailsWhileAnotherProcessHoldsTheLock) {
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  ASSERT_TRUE(cfgSetValue(h, "S", "k1", "1", 0));
  Pipe locked, release;
  Child holder([&] {
    morvalt::FileLock lock;
    if (!morvalt::LockFileAt(path_, std::chrono::seconds(5), &lock).ok()) {
      return 1;
    }
    locked.Send();
    return release.Receive() ? 0 : 2;
  });
  ASSERT_TRUE(locked.Receive());
  morvalt::SetLockWaitForTesting(std::chrono::milliseconds(200));
  const std::string bytes = ReadBytes(path_);

  EXPECT_FALSE(cfgSetValue(h, "S", "k2", "2", 0));
  EXPECT_EQ(ReadBytes(path_), bytes);

  release.Send();
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_TRUE(cfgSetValue(h, "S", "k3", "3", 0));
  const FileValues everything = {{"S/k1", "1"}, {"S/k2", "2"}, {"S/k3", "3"}};
  EXPECT_EQ(Missing(everything, ValuesInFile(path_)), Names{});
}

}  // namespace
}  // namespace morvalt_test
