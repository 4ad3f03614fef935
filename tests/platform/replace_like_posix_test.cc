// ReplaceFileContentsLike: the new file takes its owner, group, mode and ACL
// from a model file, never wider than the model, reaches the model by the
// link rule, and keeps the save's group and write-permission rules.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/other_users.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt {
namespace {

using namespace morvalt_test;

class ReplaceLikeTest : public ::testing::Test {
 protected:
  // A file with `content`, `mode` and, as root, `owner`.
  void Make(const std::string& name, const std::string& content, mode_t mode,
            Owner owner = {::geteuid(), ::getegid()}) {
    WriteBytes(dir_.File(name), content);
    ASSERT_EQ(::chown(dir_.File(name).c_str(), owner.uid, owner.gid), 0);
    ASSERT_EQ(::chmod(dir_.File(name).c_str(), mode), 0);
  }

  TempDir dir_;
};

// An existing target and a new one alike end up with the model's mode and
// the data, whatever the target had and whatever the umask allows.
TEST_F(ReplaceLikeTest, TheNewFileTakesTheModelsModeNotTheTargets) {
  const struct {
    const char* label;
    mode_t model;
    mode_t target;  // 0: no target yet
  } kCases[] = {
      {"narrower model over a wider target", 0600, 0644},
      {"wider model over a narrower target", 0640, 0600},
      {"model over a new file", 0640, 0},
      {"read-only model", 0400, 0600},
  };
  const mode_t old_mask = ::umask(0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    Make("model.cfg", "model content", c.model);
    const std::string path = dir_.File("out.cfg");
    ::unlink(path.c_str());
    if (c.target != 0) Make("out.cfg", "old", c.target);
    FileIdentity written;
    Status status =
        ReplaceFileContentsLike(path, dir_.File("model.cfg"), "new", &written);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(Mode(StatOf(path).st_mode), Mode(c.model));
    EXPECT_EQ(ReadBytes(dir_.File("model.cfg")), "model content");
    EXPECT_EQ(written.file, static_cast<uint64_t>(StatOf(path).st_ino));
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"model.cfg", "out.cfg"}));
  }
  ::umask(old_mask);
}

// A model that is missing, no regular file, or reached through a link the
// rule refuses writes nothing.
TEST_F(ReplaceLikeTest, AModelTheSaveWouldRefuseWritesNothing) {
  Make("out.cfg", "old", 0600);
  ASSERT_EQ(::mkdir(dir_.File("folder").c_str(), 0700), 0);
  std::vector<std::string> cases = {"missing.cfg", "folder"};
  if (::geteuid() == 0) {
    // A third user's link to root's file: the link rule stops it.
    Make("roots.cfg", "root's secret", 0600, {0, 0});
    ASSERT_EQ(::symlink("roots.cfg", dir_.File("third.lnk").c_str()), 0);
    ASSERT_EQ(::lchown(dir_.File("third.lnk").c_str(), kThirdUser, kThirdUser),
              0);
    cases.push_back("third.lnk");
  }
  const std::vector<std::string> before = dir_.Names();
  for (const std::string& model : cases) {
    SCOPED_TRACE(model);
    Status status =
        ReplaceFileContentsLike(dir_.File("out.cfg"), dir_.File(model), "new");
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find(model), std::string::npos)
        << status.message();
    EXPECT_EQ(ReadBytes(dir_.File("out.cfg")), "old");
    EXPECT_EQ(Mode(StatOf(dir_.File("out.cfg")).st_mode), "0600");
    EXPECT_EQ(dir_.Names(), before);
  }
}

// Root gives the new file the model's owner, group and ACL; a user whose
// group the model's is not gets the model's mode without its group bits, and
// cannot replace a file that is read-only for them.
TEST_F(ReplaceLikeTest, OwnerGroupAndAclComeFromTheModel) {
  SKIP_UNLESS_ROOT();
  Make("model.cfg", "model", 0640, {kUser, kSharedGroup});
  const bool acl =
      Shell("setfacl -m u:nobody:r,g::- " + Quoted(dir_.File("model.cfg")));
  Make("out.cfg", "old", 0644, {0, 0});
  Status status = ReplaceFileContentsLike(dir_.File("out.cfg"),
                                          dir_.File("model.cfg"), "new");
  ASSERT_TRUE(status.ok()) << status.message();
  const struct stat info = StatOf(dir_.File("out.cfg"));
  EXPECT_EQ(info.st_uid, kUser);
  EXPECT_EQ(info.st_gid, kSharedGroup);
  EXPECT_EQ(Mode(info.st_mode), Mode(StatOf(dir_.File("model.cfg")).st_mode));
  if (acl) {
    EXPECT_EQ(AclOf(dir_.File("out.cfg")), AclOf(dir_.File("model.cfg")));
  }

  // As the user: the folder is theirs, the model's group is not.
  ASSERT_EQ(::chown(dir_.path().c_str(), kUser, kUserGroup), 0);
  Make("other.cfg", "model", 0640, {kUser, kSharedGroup});
  Make("locked.cfg", "old", 0444, {kUser, kUserGroup});
  const int result = RunAs(kUser, kUserGroup, {kUserGroup}, [&] {
    if (!ReplaceFileContentsLike(dir_.File("fresh.cfg"), dir_.File("other.cfg"),
                                 "fresh")
             .ok()) {
      return 1;
    }
    Status refused = ReplaceFileContentsLike(dir_.File("locked.cfg"),
                                             dir_.File("other.cfg"), "new");
    return refused.ok()                                               ? 2
           : refused.message().find("read-only") == std::string::npos ? 3
                                                                      : 0;
  });
  ASSERT_EQ(result, 0);
  const struct stat fresh = StatOf(dir_.File("fresh.cfg"));
  EXPECT_EQ(fresh.st_uid, kUser);
  EXPECT_EQ(fresh.st_gid, kUserGroup);
  EXPECT_EQ(Mode(fresh.st_mode), "0600")
      << "the group bits reach another group";
  EXPECT_EQ(ReadBytes(dir_.File("locked.cfg")), "old");
}

}  // namespace
}  // namespace morvalt
