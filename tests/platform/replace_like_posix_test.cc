// ReplaceFileContentsLike: the new file takes its owner, group, mode and ACL
// from a model file, never wider than the model, reaches the model by the
// link rule, keeps the save's group and write-permission rules, and refuses a
// model that is no longer the file the caller read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_lock.h"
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
    Status status = ReplaceFileContentsLike(path, dir_.File("model.cfg"), "new",
                                            nullptr, &written);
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
    Status status = ReplaceFileContentsLike(dir_.File("out.cfg"),
                                            dir_.File(model), "new", nullptr);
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
  Status status = ReplaceFileContentsLike(
      dir_.File("out.cfg"), dir_.File("model.cfg"), "new", nullptr);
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
                                 "fresh", nullptr)
             .ok()) {
      return 1;
    }
    Status refused = ReplaceFileContentsLike(
        dir_.File("locked.cfg"), dir_.File("other.cfg"), "new", nullptr);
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

// A victim's 0600 file in a folder another user may write: the backup of
// its bytes is modelled on the file they were read from only. Once the other
// user has put his own file open to all at that name, the write fails and
// leaves no file he could read; the file the bytes came from still works.
TEST_F(ReplaceLikeTest, AModelSwappedByAnotherUserWritesNothing) {
  SKIP_UNLESS_ROOT();
  SearchableDir dir;
  if (!dir.ok()) GTEST_SKIP() << "no folder under /tmp others can search";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // no sticky bit
  const std::string cfg = dir.File("app.cfg");
  const std::string backup = cfg + "~";
  WriteBytes(cfg, "victim's secret");
  ASSERT_EQ(::chown(cfg.c_str(), kUser, kUserGroup), 0);
  ASSERT_EQ(::chmod(cfg.c_str(), 0600), 0);
  FileIdentity read_from;
  ASSERT_TRUE(IdentityOf(cfg, &read_from).ok());
  // The victim's write, which says what it got back through its exit status.
  std::string message;
  auto victim_writes_backup = [&] {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    const int result = RunAs(kUser, kUserGroup, {kUserGroup}, [&] {
      Status status =
          ReplaceFileContentsLike(backup, cfg, "victim's secret", &read_from);
      const std::string said = status.message();
      (void)!::write(pipe_fds[1], said.data(), said.size());
      return status.ok() ? 0 : 1;
    });
    ::close(pipe_fds[1]);
    char chunk[512];
    ssize_t got;
    message.clear();
    while ((got = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0) {
      message.append(chunk, static_cast<size_t>(got));
    }
    ::close(pipe_fds[0]);
    return result;
  };

  // Unchanged, the model is the file the bytes came from.
  ASSERT_EQ(victim_writes_backup(), 0) << message;
  EXPECT_EQ(Mode(StatOf(backup).st_mode), "0600");
  ASSERT_EQ(::unlink(backup.c_str()), 0);

  const int swapped = RunAs(kThirdUser, kThirdUser, {kThirdUser}, [&] {
    const std::string planted = dir.File("planted");
    WriteBytes(planted, "attacker's file");
    return ::chmod(planted.c_str(), 0644) == 0 &&
                   ::rename(planted.c_str(), cfg.c_str()) == 0
               ? 0
               : 1;
  });
  ASSERT_EQ(swapped, 0);
  EXPECT_EQ(victim_writes_backup(), 1);
  EXPECT_EQ(message, "cannot write " + backup + ": " + cfg +
                         " changed while it was being read");
  EXPECT_FALSE(PathExists(backup));
  EXPECT_EQ(ReadBytes(cfg), "attacker's file");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"app.cfg"}) << "a temporary file";
}

}  // namespace
}  // namespace morvalt
