// Whom a save answers to besides the folder: it replaces only a file the
// process may write itself, and its sweep of killed saves' leftovers takes
// only files of the target's owner or of its own user.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/other_users.h"
#include "platform/temporary_name.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt {
namespace {

using namespace morvalt_test;

// What a save by a user without root's power made of a path.
enum class Outcome { kSaved, kReadOnly, kOtherFailure, kNoUser };

// Saves `data` to `path` as a plain user: kUser when the test runs as root
// (the folder must let kUser write), the test's own user otherwise.
Outcome SaveAsPlainUser(const std::string& path, const std::string& data) {
  const auto save = [&] {
    Status status = ReplaceFileContents(path, data);
    if (status.ok()) return 0;
    return status.message().find("read-only for this user") != std::string::npos
               ? 1
               : 2;
  };
  const int result =
      ::geteuid() == 0 ? RunAs(kUser, kUserGroup, {kUserGroup}, save) : save();
  switch (result) {
    case 0:
      return Outcome::kSaved;
    case 1:
      return Outcome::kReadOnly;
    case 2:
      return Outcome::kOtherFailure;
    default:
      return Outcome::kNoUser;
  }
}

// The folder's write permission alone does not let a user replace a file
// they may not write; root keeps its power over every file.
TEST(SaveRefusalsTest, AFileReadOnlyForTheUserIsNotReplaced) {
  TempDir dir;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.path().c_str(), kUser, kUserGroup), 0);
  }
  const struct {
    mode_t mode;
    Outcome outcome;
  } kCases[] = {
      {0444, Outcome::kReadOnly},
      {0400, Outcome::kReadOnly},
      {0644, Outcome::kSaved},
      {0200, Outcome::kSaved},  // write-only: the save reads nothing of it
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Mode(c.mode));
    const std::string path = dir.File("c.cfg");
    WriteBytes(path, "old");
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), kUser, kUserGroup), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(SaveAsPlainUser(path, "new"), c.outcome);
    EXPECT_EQ(Mode(StatOf(path).st_mode), Mode(c.mode));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadBytes(path), c.outcome == Outcome::kSaved ? "new" : "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"c.cfg"});
    ::unlink(path.c_str());
  }
  if (::geteuid() == 0) {
    const std::string path = dir.File("root.cfg");
    WriteBytes(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    Status status = ReplaceFileContents(path, "new");
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(Mode(StatOf(path).st_mode), "0444");
  }
}

// In a shared, sticky folder anyone may make a file under a name that looks
// like a leftover of another user's configuration; root's sweep must not
// remove it for them, nor a link or a folder of that name.
TEST(SaveRefusalsTest, TheSweepTakesOnlyLeftoversOfTheOwnerOrTheSaver) {
  SKIP_UNLESS_ROOT();
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  const std::string path = dir.File("c.cfg");
  WriteBytes(path, "old");
  ASSERT_EQ(::chown(path.c_str(), kUser, kUserGroup), 0);
  const struct {
    const char* label;
    char kind;  // 'f' file, 'l' link, 'd' folder
    uid_t owner;
    bool removed;
  } kCases[] = {
      {"the owner's leftover", 'f', kUser, true},
      {"root's own leftover", 'f', 0, true},
      {"a third user's file", 'f', kThirdUser, false},
      {"the owner's link", 'l', kUser, false},
      {"the owner's folder", 'd', kUser, false},
  };
  std::vector<std::string> names;
  for (const auto& c : kCases) {
    const std::string name = TemporaryNameFor("", "c.cfg");
    names.push_back(name);
    const std::string planted = dir.File(name);
    if (c.kind == 'f') WriteBytes(planted, c.label);
    const int made = c.kind == 'l'   ? ::symlink("c.cfg", planted.c_str())
                     : c.kind == 'd' ? ::mkdir(planted.c_str(), 0700)
                                     : 0;
    ASSERT_EQ(made, 0) << c.label;
    ASSERT_EQ(::lchown(planted.c_str(), c.owner, c.owner), 0);
  }
  Status status = ReplaceFileContents(path, "new", /*remove_leftovers=*/true);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(ReadBytes(path), "new");
  const std::vector<std::string> left = dir.Names();
  for (size_t i = 0; i < names.size(); ++i) {
    const bool there =
        std::find(left.begin(), left.end(), names[i]) != left.end();
    EXPECT_EQ(there, !kCases[i].removed) << kCases[i].label;
  }
}

}  // namespace
}  // namespace morvalt
