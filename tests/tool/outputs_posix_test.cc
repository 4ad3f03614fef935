// The files the tool makes from a configuration (the backup FILE~ and
// salvage's NEW) are open to no one the configuration is closed to: they
// take its mode, owner, group and ACL, and another user cannot read them.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

constexpr uid_t kNobody = 65534;
// A user and group that need not exist: files only carry the numbers.
constexpr uid_t kUser = 1234;
constexpr gid_t kGroup = 1234;

std::string Mode(const std::string& path) {
  struct stat info = {};
  ::stat(path.c_str(), &info);
  char text[8];
  std::snprintf(text, sizeof text, "%04o",
                static_cast<unsigned>(info.st_mode & 07777));
  return text;
}

// Whether the user nobody can open `path` for reading, tried in a child
// that drops to that user; false also when the child cannot drop.
bool NobodyOpens(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
        ::setuid(kNobody) != 0) {
      ::_exit(2);
    }
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string AclOf(const std::string& path) {
  std::string acl;
  std::FILE* pipe =
      ::popen(("getfacl -cp '" + path + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return acl;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) acl += buffer;
  ::pclose(pipe);
  return acl;
}

class OutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Searchable by all, so that only a file's own mode keeps nobody out.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    CfgFixture fixture;
    fixture.sections = {{"Main", "", {{"Secret", "s3cret", 0, ""}}}};
    WriteBytes(path_, EncodeFixture(fixture, "pw"));
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    root_ = ::geteuid() == 0;
    if (root_) {
      WriteBytes(dir_.File("canary"), "open to all");
      ::chmod(dir_.File("canary").c_str(), 0644);
      reachable_ = NobodyOpens(dir_.File("canary"));
      if (!reachable_) {
        GTEST_SKIP() << "nobody cannot reach into " << dir_.path()
                     << " (its parent is closed to other users)";
      }
    }
  }

  // The file at `made` is like the configuration: its mode, and as root
  // its owner and group, and closed to nobody.
  void ExpectLikeTheConfiguration(const std::string& made,
                                  const std::string& what) {
    struct stat source = {}, output = {};
    ASSERT_EQ(::stat(path_.c_str(), &source), 0) << what;
    ASSERT_EQ(::stat(made.c_str(), &output), 0) << what;
    EXPECT_EQ(Mode(made), Mode(path_)) << what;
    EXPECT_EQ(output.st_uid, source.st_uid) << what;
    EXPECT_EQ(output.st_gid, source.st_gid) << what;
    if (reachable_) {
      EXPECT_FALSE(NobodyOpens(made)) << what;
    }
  }

  ToolRun Run(std::vector<std::string> args) {
    ToolCall call;
    call.args = std::move(args);
    call.env = {{"MORVALT_PASSWORD", "pw"}};
    return RunTool(call);
  }

  TempDir dir_;
  std::string path_ = dir_.File("app.cfg");
  bool root_ = false;
  bool reachable_ = false;  // nobody reaches into the folder
};

TEST_F(OutputsTest, TheBackupIsMadeLikeTheFile) {
  static const struct {
    const char* what;
    mode_t mode;
    bool other_owner;  // root gives the file to kUser first
    bool old_backup;   // a FILE~ open to all is there already
  } kCases[] = {
      {"0600", 0600, false, false},
      {"0640 of another user", 0640, true, false},
      {"0600 over a backup open to all", 0600, false, true},
  };
  for (const auto& c : kCases) {
    if (c.other_owner && !root_) continue;
    ASSERT_EQ(::chmod(path_.c_str(), c.mode), 0);
    if (c.other_owner) {
      ASSERT_EQ(::chown(path_.c_str(), kUser, kGroup), 0);
    }
    const std::string backup = path_ + "~";
    std::remove(backup.c_str());
    if (c.old_backup) {
      WriteBytes(backup, "an older backup");
      ASSERT_EQ(::chmod(backup.c_str(), 0644), 0);
    }
    const std::string before = ReadBytes(path_);
    ToolRun run = Run({"set", path_, "Main", "Secret", "new", "--backup"});
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(ReadBytes(backup), before) << c.what;
    ExpectLikeTheConfiguration(backup, c.what);
  }
  if (!root_) {
    GTEST_SKIP() << "the owner and another user's open need root; CI runs "
                    "it as root";
  }
}

TEST_F(OutputsTest, TheSalvagedFileIsMadeLikeTheDamagedOne) {
  // Cut short: its password block is lost, the records are kept.
  std::string bytes = ReadBytes(path_);
  bytes.resize(bytes.size() - 4);
  WriteBytes(path_, bytes);
  static const struct {
    const char* what;
    mode_t mode;
    bool other_owner;
  } kCases[] = {
      {"0600", 0600, false},
      {"0640 of another user", 0640, true},
  };
  for (const auto& c : kCases) {
    if (c.other_owner && !root_) continue;
    ASSERT_EQ(::chmod(path_.c_str(), c.mode), 0);
    if (c.other_owner) {
      ASSERT_EQ(::chown(path_.c_str(), kUser, kGroup), 0);
    }
    const std::string out = dir_.File("saved.cfg");
    std::remove(out.c_str());
    ToolRun run = Run({"salvage", path_, "--output", out});
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
    ExpectLikeTheConfiguration(out, c.what);
    auto cfg = ReadCfg(out, "pw");
    ASSERT_NE(cfg, nullptr) << c.what;
    EXPECT_EQ(cfg->sections.size(), 1u) << c.what;
  }
  if (!root_) {
    GTEST_SKIP() << "the owner and another user's open need root; CI runs "
                    "it as root";
  }
}

// An ACL that lets one more user in is carried to both outputs, and one
// that keeps the group out is not widened.
TEST_F(OutputsTest, TheOutputsTakeTheFilesAcl) {
  if (!root_) GTEST_SKIP() << "needs root to try the ACL as another user";
  if (std::system(
          ("setfacl -m u:nobody:r,g::- '" + path_ + "' 2>/dev/null").c_str()) !=
      0) {
    GTEST_SKIP() << "no setfacl (Debian package acl) or no ACLs here";
  }
  const std::string acl = AclOf(path_);
  ASSERT_NE(acl.find("user:nobody:r--"), std::string::npos) << acl;
  ToolRun run = Run({"set", path_, "Main", "Secret", "new", "--backup"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(AclOf(path_ + "~"), acl);
  std::string bytes = ReadBytes(path_);
  bytes.resize(bytes.size() - 4);
  WriteBytes(path_, bytes);
  run = Run({"salvage", path_, "--output", dir_.File("saved.cfg")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(AclOf(dir_.File("saved.cfg")), acl);
}

// A save by a plain user names what refused it: the folder when the folder
// keeps the user from creating files there (the save writes a new file
// beside the old), the file when the file itself is read-only for him.
TEST_F(OutputsTest, ARefusedSaveNamesTheFolderOrTheFile) {
  if (!root_) GTEST_SKIP() << "needs root to run the tool as nobody";
  ToolCall version;
  version.args = {"--version"};
  version.run_as = kNobody;
  if (RunTool(version).status == 127) {
    GTEST_SKIP() << "nobody cannot run the tool here (its build folder is "
                    "closed to other users)";
  }
  static const struct {
    const char* what;
    bool exists;
    mode_t file_mode;
    bool folder_named;
  } kCases[] = {
      {"a file open to all", true, 0666, true},
      {"a new file", false, 0, true},
      {"a file read-only for nobody", true, 0644, false},
  };
  const std::string closed = dir_.File("closed");
  ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
  const std::string file = closed + "/rw.cfg";
  for (const auto& c : kCases) {
    ::unlink(file.c_str());
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    if (c.exists) {
      ASSERT_EQ(RunTool({"set", file, "S", "k", "v"}).status, 0) << c.what;
      ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0) << c.what;
    }
    ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
    ToolCall call;
    call.args = {"set", file, "S", "k", "w"};
    call.run_as = kNobody;
    const ToolRun run = RunTool(call);
    EXPECT_EQ(run.status, 8) << c.what << ": " << run.err;
    const std::string folder_says = "morvalt: cannot write " + file +
                                    ": the folder " + closed +
                                    " does not let this user create files "
                                    "(Permission denied)\n";
    if (c.folder_named) {
      EXPECT_EQ(run.err, folder_says) << c.what;
    } else {
      EXPECT_EQ(run.err.find("the folder"), std::string::npos) << c.what;
      EXPECT_NE(run.err.find(file), std::string::npos) << c.what;
    }
  }
  ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
}

}  // namespace
}  // namespace morvalt_test
