// What a save keeps from other users and gives back to the file's own: no
// other user can open the temporary file, the owner, group, mode, ACL and
// extended attributes stay, and a symbolic link someone else swapped in does
// not carry the save to another file. Most cases need root (to own files as
// others and to drop to another user) and skip without it.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <morvalt.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/other_users.h"
#include "platform/temporary_name.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt {
namespace {

using namespace morvalt_test;  // the users, groups and helpers of other_users.h
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The temporary file is never open to another user.

// The size of SlowValue, the data of the saves watched.
constexpr off_t kSlowValueSize = 2 << 20;

// What the watcher saw, sent back through a pipe.
struct WatcherReport {
  int ready_error = 0;  // errno of a failed inotify set-up, or 0
  bool canary_opened = false;
  int temporaries = 0;        // temporary files of the configuration made
  int opened = 0;             // of those, opened by the watcher
  int opened_incomplete = 0;  // of those, with fewer than kSlowValueSize bytes
  int denied = 0;             // refused with EACCES until they were gone
  int gone = 0;               // renamed in place before the watcher got to them
  int other_errors = 0;
  bool final_opened = false;  // c.cfg, tried once the saves were done
};

// Watches `dir` with inotify and tries to open every file made in it, a
// temporary file again and again while it is refused (a short moment of a
// wider mode is enough for an attacker), until a file named "stop"
// appears. Runs as another user.
WatcherReport Watch(const std::string& dir, int ready_fd) {
  WatcherReport report;
  // Polled, not waited on: a waiting reader wakes too late for a window of
  // a few system calls, which an attacker's busy loop does not miss.
  const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify < 0 || ::inotify_add_watch(inotify, dir.c_str(), IN_CREATE) < 0) {
    report.ready_error = errno;
  }
  const char ready = 'r';
  if (::write(ready_fd, &ready, 1) != 1 || report.ready_error != 0) {
    return report;
  }
  alignas(struct inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(inotify, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return report;
    for (ssize_t at = 0; at < got;) {
      const auto* event =
          reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof *event + event->len);
      const std::string name = event->len > 0 ? event->name : "";
      if (name == "stop") {
        const int fd = ::open((dir + "/c.cfg").c_str(), O_RDONLY | O_CLOEXEC);
        report.final_opened = fd >= 0;
        if (fd >= 0) ::close(fd);
        return report;
      }
      const bool temporary = IsTemporaryNameFor(name, "c.cfg");
      if (!temporary && name != "canary") continue;
      const std::string file = dir + "/" + name;
      int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      int error = fd < 0 ? errno : 0;
      bool refused = false;
      for (int tries = 0; temporary && error == EACCES && tries < 5000;
           ++tries) {
        refused = true;
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        error = fd < 0 ? errno : 0;
      }
      if (name == "canary") {
        report.canary_opened = fd >= 0;
      } else {
        ++report.temporaries;
        struct stat opened;
        if (fd >= 0) {
          ++report.opened;
          if (::fstat(fd, &opened) == 0 && opened.st_size < kSlowValueSize) {
            ++report.opened_incomplete;
          }
        } else if (refused || error == EACCES) {
          ++report.denied;
        } else if (error == ENOENT) {
          ++report.gone;
        } else {
          ++report.other_errors;
        }
      }
      if (fd >= 0) ::close(fd);
    }
  }
}

// A child that runs Watch on a folder as another user, from its
// construction until Finish, which stops it and returns what it saw.
class Watcher {
 public:
  Watcher(const std::string& dir, uid_t uid, gid_t gid,
          const std::vector<gid_t>& groups)
      : dir_(dir) {
    if (::pipe(ready_) != 0 || ::pipe(results_) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      WatcherReport report;
      if (!BecomeUser(uid, gid, groups)) {
        report.ready_error = errno;
        (void)::write(ready_[1], "r", 1);
      } else {
        report = Watch(dir, ready_[1]);
      }
      (void)::write(results_[1], &report, sizeof report);
      ::_exit(0);
    }
    ::close(ready_[1]);
    ::close(results_[1]);
    char byte;
    started_ = child_ > 0 && ::read(ready_[0], &byte, 1) == 1;
    // Readable by all: shows that the watcher reaches into the folder and
    // opens what it may.
    WriteBytes(dir + "/canary", "open to all");
    ::chmod((dir + "/canary").c_str(), 0644);
  }
  ~Watcher() {
    ::close(ready_[0]);
    ::close(results_[0]);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  bool started() const { return started_; }
  WatcherReport Finish() {
    WriteBytes(dir_ + "/stop", "");
    WatcherReport report;
    if (::read(results_[0], &report, sizeof report) != sizeof report) {
      report.ready_error = -1;
    }
    int status = 0;
    ::waitpid(child_, &status, 0);
    return report;
  }

 private:
  std::string dir_;
  int ready_[2] = {-1, -1};
  int results_[2] = {-1, -1};
  pid_t child_ = -1;
  bool started_ = false;
};

// 2 MB that do not compress, so that each save's writes take a while; the
// first bytes tell save `i` from the others.
std::string SlowValue(int i) {
  std::string value(kSlowValueSize, 'a');
  unsigned seed = 12345;
  for (char& c : value) {
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>('!' + (seed >> 16) % 90);
  }
  value[0] = static_cast<char>('A' + i % 26);
  value[1] = static_cast<char>('A' + i / 26);
  return value;
}

// Saves c.cfg in `dir`, given `mode` (and no ACL) first, `saves` times
// while another user (nobody) tries to open every file made there, and
// checks that it opened none of the temporary files.
void ExpectNoTemporaryOpenedByAnotherUser(const SearchableDir& dir, mode_t mode,
                                          int saves) {
  const std::string path = dir.File("c.cfg");
  unsigned long h = cfgOpenFile(path.c_str(), "");
  ASSERT_GT(h, 1u);
  // A folder's default ACL gave the new file an ACL of its own.
  ::removexattr(path.c_str(), "system.posix_acl_access");
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);

  Watcher watcher(dir.path(), kNobody, kNobody, {});
  ASSERT_TRUE(watcher.started());
  int saved = 0;
  for (int i = 0; i < saves; ++i) {
    saved += cfgSetValue(h, "Secrets", "Big", SlowValue(i).c_str(), 0) ? 1 : 0;
  }
  cfgCloseAll();
  const WatcherReport report = watcher.Finish();

  EXPECT_EQ(saved, saves);
  ASSERT_EQ(report.ready_error, 0) << "the watcher could not start";
  EXPECT_TRUE(report.canary_opened) << "the watcher cannot open files here";
  EXPECT_EQ(report.temporaries, saves) << "the watcher missed saves";
  EXPECT_EQ(report.opened, 0) << "another user opened a temporary file";
  EXPECT_EQ(report.other_errors, 0);
  // Tried while the temporary files were there, not only after each rename.
  EXPECT_GT(report.denied, 0);
  EXPECT_EQ(Mode(StatOf(path).st_mode), Mode(mode));
  std::printf(
      "[ figures  ] %d temporary files seen, %d refused (EACCES), %d "
      "gone before the open, %d opened\n",
      report.temporaries, report.denied, report.gone, report.opened);
}

TEST(SecureSaveTest, AnotherUserNeverOpensATemporaryFile) {
  SKIP_UNLESS_ROOT();
  SearchableDir dir;
  if (!dir.ok()) GTEST_SKIP() << "no folder under /tmp that others can search";
  ExpectNoTemporaryOpenedByAnotherUser(dir, 0600, 50);
}

// A folder's default ACL that names another user gives each temporary file
// that user's entry when it is made; the file's own group-readable mode
// must not let the entry take effect before it is removed (the old file
// has no ACL, so nobody may read it).
TEST(SecureSaveTest, AFolderDefaultAclOpensNoTemporaryFile) {
  SKIP_UNLESS_ROOT();
  SearchableDir dir;
  if (!dir.ok()) GTEST_SKIP() << "no folder under /tmp that others can search";
  if (std::system(("setfacl -d -m u:nobody:r '" + dir.path() + "'").c_str()) !=
      0) {
    GTEST_SKIP() << "no setfacl (Debian package acl) or no ACLs here";
  }
  ExpectNoTemporaryOpenedByAnotherUser(dir, 0640, 20);
}

// A user's save cannot always give the new file the old file's group: the
// file then has the user's group, or a set-group-ID folder's, whose members
// the old file did not let in. A member of that group, watching, opens
// neither a temporary file nor the saved file; nor does the folder's group
// open a new file before it is complete, though it may open it afterwards
// (the umask lets the group read it).
TEST(SecureSaveTest, AGroupTheOldFileDidNotLetInOpensNothing) {
  SKIP_UNLESS_ROOT();
  const struct {
    const char* label;
    mode_t folder_mode;
    gid_t folder_group;
    bool existing;  // c.cfg is kUser:9999 0640 first; else it is new
    int saves;
    gid_t group_after;
    const char* mode_after;
    bool final_opened;
  } kCases[] = {
      {"a group not the user's", 0755, kUserGroup, true, 8, kUserGroup, "0600",
       false},
      {"a set-group-ID folder", 02775, kSharedGroup, true, 8, kSharedGroup,
       "0600", false},
      {"a new file in a set-group-ID folder", 02775, kSharedGroup, false, 1,
       kSharedGroup, "0640", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    SearchableDir dir;
    if (!dir.ok()) GTEST_SKIP() << "no folder under /tmp others can search";
    const std::string folder = dir.File("home");
    const std::string path = folder + "/c.cfg";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), kUser, c.folder_group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    if (c.existing) {
      WriteBytes(path, "old");
      ASSERT_EQ(::chown(path.c_str(), kUser, 9999), 0);
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    }
    // The watcher is a member of the group the file is to get.
    Watcher watcher(folder, kThirdUser, c.group_after, {c.group_after});
    ASSERT_TRUE(watcher.started());
    const int result =
        RunAs(kUser, kUserGroup, {kUserGroup, kSharedGroup}, [&] {
          ::umask(027);
          for (int i = 0; i < c.saves; ++i) {
            if (!ReplaceFileContents(path, SlowValue(i)).ok()) return 1;
          }
          return 0;
        });
    const WatcherReport report = watcher.Finish();
    ASSERT_EQ(result, 0);
    ASSERT_EQ(report.ready_error, 0) << "the watcher could not start";
    EXPECT_TRUE(report.canary_opened) << "the watcher cannot open files here";
    EXPECT_EQ(report.temporaries, c.saves) << "the watcher missed saves";
    // A new file may be opened once it is complete, as its mode allows.
    EXPECT_EQ(c.existing ? report.opened : report.opened_incomplete, 0)
        << "the group opened a temporary file";
    EXPECT_EQ(report.final_opened, c.final_opened);
    const struct stat info = StatOf(path);
    EXPECT_EQ(info.st_uid, kUser);
    EXPECT_EQ(info.st_gid, c.group_after);
    EXPECT_EQ(Mode(info.st_mode), c.mode_after);
  }
}

// Whether `uid` (with its own group only) can open `path` for reading.
bool Opens(uid_t uid, gid_t gid, const std::string& path) {
  return RunAs(uid, gid, {gid}, [&] {
           const int fd = ::open(path.c_str(), O_RDONLY);
           return fd >= 0 ? 0 : 1;
         }) == 0;
}

// Where the group cannot be kept and the old file has an ACL, only the
// owning group's entry loses its access: a named user the old file let in
// still reads the saved file, while a member of the file's new group does
// not. Without an ACL the group bits go, as in the test above.
TEST(SecureSaveTest, AGroupNotKeptLeavesTheNamedEntriesOfTheAcl) {
  SKIP_UNLESS_ROOT();
  if (!Shell("command -v setfacl getfacl")) {
    GTEST_SKIP() << "setfacl or getfacl missing (Debian package acl)";
  }
  SearchableDir dir;
  if (!dir.ok()) GTEST_SKIP() << "no folder under /tmp others can search";
  const std::string folder = dir.File("home");
  const std::string path = folder + "/c.cfg";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chown(folder.c_str(), kUser, kUserGroup), 0);
  WriteBytes(path, "old");
  ASSERT_EQ(::chown(path.c_str(), kUser, 9999), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  if (!Shell("setfacl -m u:" + std::to_string(kThirdUser) + ":r " +
             Quoted(path))) {
    GTEST_SKIP() << "no ACL support here";
  }
  // A member of the user's group, which the saved file is to get.
  constexpr uid_t kGroupMember = 5555;
  ASSERT_TRUE(Opens(kThirdUser, kThirdUser, path));
  const int result = RunAs(kUser, kUserGroup, {kUserGroup}, [&] {
    return ReplaceFileContents(path, "new").ok() ? 0 : 1;
  });
  ASSERT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(StatOf(path).st_gid, kUserGroup);
  const std::string acl = AclOf(path);
  EXPECT_NE(acl.find("user:" + std::to_string(kThirdUser) + ":r--\n"),
            std::string::npos)
      << acl;
  EXPECT_NE(acl.find("group::---"), std::string::npos) << acl;
  EXPECT_NE(acl.find("mask::r--"), std::string::npos) << acl;
  EXPECT_TRUE(Opens(kThirdUser, kThirdUser, path)) << acl;
  EXPECT_FALSE(Opens(kGroupMember, kUserGroup, path)) << acl;
}

// ---------------------------------------------------------------------------
// Owner, group and mode.

TEST(SecureSaveTest, RootKeepsTheOwnerGroupAndMode) {
  SKIP_UNLESS_ROOT();
  const struct {
    Owner owner;
    mode_t mode;
  } kCases[] = {
      {{kUser, kUserGroup}, 0600},
      {{kUser, kSharedGroup}, 0640},
      {{kUser, kSharedGroup}, 02750},  // a change of owner clears set-group-ID
      {{kNobody, kNobody}, 0644},
      {{0, kSharedGroup}, 0660},
      {{kUser, 0}, 0400},
  };
  morvalt_test::TempDir dir;
  for (const auto& c : kCases) {
    const std::string path = dir.File("c.cfg");
    WriteBytes(path, "old");
    ASSERT_EQ(::chown(path.c_str(), c.owner.uid, c.owner.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    Status status = ReplaceFileContents(path, "new");
    ASSERT_TRUE(status.ok()) << status.message();
    const struct stat info = StatOf(path);
    const std::string label = std::to_string(c.owner.uid) + ":" +
                              std::to_string(c.owner.gid) + " " + Mode(c.mode);
    EXPECT_EQ(info.st_uid, c.owner.uid) << label;
    EXPECT_EQ(info.st_gid, c.owner.gid) << label;
    EXPECT_EQ(Mode(info.st_mode), Mode(c.mode)) << label;
    EXPECT_EQ(ReadBytes(path), "new") << label;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"c.cfg"}) << label;
  }
}

// A user without the privilege to give files away keeps the file as their
// own; the group follows the old file's when it is one of the user's, and
// otherwise loses its permission bits: the user's own group is not the one
// the old file let in.
TEST(SecureSaveTest, AUserKeepsTheGroupWhenItIsTheirs) {
  SKIP_UNLESS_ROOT();
  SearchableDir dir;
  if (!dir.ok()) GTEST_SKIP() << "no folder under /tmp that others can search";
  const std::string folder = dir.File("home");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chown(folder.c_str(), kUser, kUserGroup), 0);
  const struct {
    const char* label;
    Owner before;
    Owner after;
    const char* mode_after;
  } kCases[] = {
      {"own file, shared group",
       {kUser, kSharedGroup},
       {kUser, kSharedGroup},
       "0660"},
      {"own file, own group", {kUser, kUserGroup}, {kUser, kUserGroup}, "0660"},
      {"own file, a group not the user's",
       {kUser, 9999},
       {kUser, kUserGroup},
       "0600"},
      {"another's file, shared group",
       {kThirdUser, kSharedGroup},
       {kUser, kSharedGroup},
       "0660"},
  };
  for (const auto& c : kCases) {
    const std::string path = folder + "/c.cfg";
    WriteBytes(path, "old");
    ASSERT_EQ(::chown(path.c_str(), c.before.uid, c.before.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    const int result =
        RunAs(kUser, kUserGroup, {kUserGroup, kSharedGroup},
              [&] { return ReplaceFileContents(path, "new").ok() ? 0 : 1; });
    ASSERT_EQ(result, 0) << c.label;
    const struct stat info = StatOf(path);
    EXPECT_EQ(info.st_uid, c.after.uid) << c.label;
    EXPECT_EQ(info.st_gid, c.after.gid) << c.label;
    EXPECT_EQ(Mode(info.st_mode), c.mode_after) << c.label;
    EXPECT_EQ(ReadBytes(path), "new") << c.label;
  }
}

// Where another user owns the file replaced and the saving user cannot give
// the new file that owner, the mode was never the saving user's choice: in a
// folder others may write, the old file may be one planted open to all to
// catch the user's records. Others then get nothing, the "other" entry of an
// ACL included, while a team file's group keeps its access for a member and
// the user's own file keeps the mode they gave it.
TEST(SecureSaveTest, AnotherUsersFileLeavesOthersNoAccess) {
  SKIP_UNLESS_ROOT();
  SearchableDir dir;
  if (!dir.ok()) GTEST_SKIP() << "no folder under /tmp that others can search";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // no sticky bit
  const bool acls = Shell("command -v setfacl getfacl");
  const struct {
    const char* label;
    Owner before;
    mode_t mode;
    const char* acl;  // given to the old file with setfacl -m, or null
    gid_t group_after;
    const char* mode_after;
    bool others_read;
  } kCases[] = {
      // Writable by all, or the save would refuse it as read-only.
      {"a planted file open to all",
       {kThirdUser, kThirdUser},
       0666,
       nullptr,
       kUserGroup,
       "0600",
       false},
      {"a team file",
       {kThirdUser, kSharedGroup},
       0664,
       nullptr,
       kSharedGroup,
       "0660",
       false},
      {"the user's own file",
       {kUser, kUserGroup},
       0644,
       nullptr,
       kUserGroup,
       "0644",
       true},
      {"a planted file with an ACL",
       {kThirdUser, kThirdUser},
       0666,
       "u:65534:r",
       kUserGroup,
       "0660",  // the group bits are the mask; the group's entry is empty
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    if (c.acl != nullptr && !acls) continue;
    const std::string path = dir.File("c.cfg");
    WriteBytes(path, "old");
    ASSERT_EQ(::chown(path.c_str(), c.before.uid, c.before.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.acl != nullptr &&
        !Shell("setfacl -m " + std::string(c.acl) + " " + Quoted(path))) {
      continue;  // no ACL support here
    }
    const int result =
        RunAs(kUser, kUserGroup, {kUserGroup, kSharedGroup},
              [&] { return ReplaceFileContents(path, "new").ok() ? 0 : 1; });
    ASSERT_EQ(result, 0);
    const struct stat info = StatOf(path);
    EXPECT_EQ(info.st_uid, kUser);
    EXPECT_EQ(info.st_gid, c.group_after);
    EXPECT_EQ(Mode(info.st_mode), c.mode_after);
    EXPECT_EQ(ReadBytes(path), "new");
    // A user in none of the file's groups.
    EXPECT_EQ(Opens(kThirdUser, kThirdUser, path), c.others_read);
    if (c.acl != nullptr) {
      const std::string acl = AclOf(path);
      EXPECT_NE(acl.find("other::---"), std::string::npos) << acl;
      EXPECT_TRUE(Opens(kNobody, kNobody, path)) << "the named user: " << acl;
    }
    ASSERT_EQ(::unlink(path.c_str()), 0);
  }
}

// The umask is read, never set: the child's stays what it was.
TEST(SecureSaveTest, ANewFileGetsTheUmasksModeAndTheUmaskStays) {
  morvalt_test::TempDir dir;
  for (const mode_t mask : {027, 077, 002, 0}) {
    const std::string path = dir.File("new" + Mode(mask) + ".cfg");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::umask(mask);
      if (!ReplaceFileContents(path, "fresh").ok()) ::_exit(1);
      ::_exit(::umask(0) == mask ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "umask " << Mode(mask);
    EXPECT_EQ(Mode(StatOf(path).st_mode), Mode(0666 & ~mask))
        << "umask " << Mode(mask);
  }
}

// ---------------------------------------------------------------------------
// ACLs and extended attributes.

std::string AttributeOf(const std::string& path, const char* name) {
  std::string value;
  if (!Shell(
          std::string("getfattr --only-values -n ") + name + " " + Quoted(path),
          &value)) {
    return "(none)";
  }
  return value;
}

class AclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Shell("command -v setfacl getfacl setfattr getfattr")) {
      GTEST_SKIP() << "setfacl, getfacl, setfattr or getfattr missing "
                      "(Debian packages acl and attr)";
    }
    path_ = dir_.File("c.cfg");
    WriteBytes(path_, "old");
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  }

  // Gives the file an ACL that lets nobody read it while its group may not,
  // and an attribute of its user; false where the file system has neither.
  bool GiveAclAndAttribute() {
    return Shell("setfacl -m u:nobody:r,g::- " + Quoted(path_)) &&
           Shell("setfattr -n user.origin -v kept " + Quoted(path_));
  }

  morvalt_test::TempDir dir_;
  std::string path_;
};

TEST_F(AclTest, AclAndUserAttributeStayAndTheGroupIsNotWidened) {
  if (!GiveAclAndAttribute()) GTEST_SKIP() << "no ACL or user.* support here";
  const std::string acl = AclOf(path_);
  ASSERT_NE(acl.find("user:nobody:r--"), std::string::npos) << acl;
  ASSERT_NE(acl.find("group::---"), std::string::npos) << acl;
  const mode_t mode = StatOf(path_).st_mode;

  Status status = ReplaceFileContents(path_, "new");
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(ReadBytes(path_), "new");
  EXPECT_EQ(AclOf(path_), acl);
  EXPECT_EQ(AttributeOf(path_, "user.origin"), "kept");
  EXPECT_EQ(Mode(StatOf(path_).st_mode), Mode(mode));
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"c.cfg"});
}

// The temporary file inherits the folder's default ACL when it is made; a
// file that had no ACL must not gain one, while a new file inherits it as
// any file made in that folder does.
TEST_F(AclTest, AFolderDefaultAclReachesOnlyNewFiles) {
  const std::string acl = AclOf(path_);
  if (!Shell("setfacl -d -m u:nobody:rw " + Quoted(dir_.path()))) {
    GTEST_SKIP() << "no ACL support here";
  }
  Status status = ReplaceFileContents(path_, "new");
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(AclOf(path_), acl);
  EXPECT_EQ(AclOf(path_).find("nobody"), std::string::npos) << AclOf(path_);
  EXPECT_EQ(Mode(StatOf(path_).st_mode), "0640");

  const std::string fresh = dir_.File("fresh.cfg");
  status = ReplaceFileContents(fresh, "fresh");
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_NE(AclOf(fresh).find("user:nobody:rw-"), std::string::npos)
      << AclOf(fresh);
}

// A failure to read the attributes or to set the ACL fails the save and
// leaves the old file as it was; a failure to set any other attribute only
// leaves that attribute out.
TEST_F(AclTest, AnAclThatCannotBeCarriedOverFailsTheSave) {
  if (!GiveAclAndAttribute()) GTEST_SKIP() << "no ACL or user.* support here";
  const std::string acl = AclOf(path_);
  ArmFileFault(FileFault());
  ASSERT_TRUE(ReplaceFileContents(path_, "counted").ok());
  const std::vector<FileOp> ops = DisarmFileFault();

  int failed = 0;
  int saved_without_attribute = 0;
  for (size_t nth = 1; nth <= ops.size(); ++nth) {
    if (ops[nth - 1] != FileOp::kAttributes) continue;
    WriteBytes(path_, "old");  // in place, keeping the ACL
    ASSERT_TRUE(Shell("setfattr -n user.origin -v kept " + Quoted(path_)));
    ArmFileFault(FileFault{static_cast<int>(nth), EIO, false, false});
    Status status = ReplaceFileContents(path_, "new");
    (void)DisarmFileFault();
    SCOPED_TRACE("attributes operation " + std::to_string(nth));
    EXPECT_EQ(AclOf(path_), acl);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"c.cfg"});
    if (!status.ok()) {
      ++failed;
      EXPECT_EQ(ReadBytes(path_), "old");
      EXPECT_EQ(AttributeOf(path_, "user.origin"), "kept");
    } else {
      ++saved_without_attribute;
      EXPECT_EQ(ReadBytes(path_), "new");
      EXPECT_EQ(AttributeOf(path_, "user.origin"), "(none)");
    }
  }
  // The list of attributes and the ACL are needed; user.origin is not.
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(saved_without_attribute, 1);
}

// ---------------------------------------------------------------------------
// Symbolic links.

// Every entry under `root` with its owner and content (or link text).
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    const struct stat info = StatOf(path);
    std::string line = path.substr(root.size()) + " " +
                       std::to_string(info.st_uid) + " " + Mode(info.st_mode);
    if (S_ISLNK(info.st_mode)) {
      line += " -> " + fs::read_symlink(path).string();
    } else if (S_ISREG(info.st_mode)) {
      line += " [" + ReadBytes(path) + "]";
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class LinkRuleTest : public ::testing::Test {
 protected:
  // root/        root's folder: root.cfg (root's), kept.cfg (root's)
  // home/        the user's folder: user.cfg (the user's)
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root (to own links as other users); CI runs "
                      "it as root";
    }
    if (!dir_.ok()) GTEST_SKIP() << "no folder under /tmp others can search";
    MakeFolder("root", 0);
    MakeFolder("home", kUser);
    MakeFile("root/root.cfg", 0);
    MakeFile("root/kept.cfg", 0);
    MakeFile("home/user.cfg", kUser);
  }

  void MakeFolder(const std::string& name, uid_t owner) {
    ASSERT_EQ(::mkdir(dir_.File(name).c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir_.File(name).c_str(), owner, owner), 0);
  }
  void MakeFile(const std::string& name, uid_t owner) {
    WriteBytes(dir_.File(name), "content of " + name);
    ASSERT_EQ(::chown(dir_.File(name).c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(dir_.File(name).c_str(), 0644), 0);
  }
  void MakeLink(const std::string& name, const std::string& text, uid_t owner) {
    ASSERT_EQ(::symlink(text.c_str(), dir_.File(name).c_str()), 0) << name;
    ASSERT_EQ(::lchown(dir_.File(name).c_str(), owner, owner), 0) << name;
  }

  SearchableDir dir_;
};

TEST_F(LinkRuleTest, FollowsOnlyLinksThatCannotRedirectTheSave) {
  const struct {
    const char* label;
    uid_t saver;
    const char* link;  // made under the test folder
    const char* text;
    uid_t link_owner;
    const char* path;      // saved, under the test folder
    const char* receiver;  // the file that gets the content, or nullptr
  } kCases[] = {
      {"root's own link to root's file", 0, "root/own.lnk", "root.cfg", 0,
       "root/own.lnk", "root/root.cfg"},
      {"root's link to the user's file", 0, "root/to-user.lnk",
       "../home/user.cfg", 0, "root/to-user.lnk", "home/user.cfg"},
      {"the user's link to their own file, saved by root", 0, "home/own.lnk",
       "user.cfg", kUser, "home/own.lnk", "home/user.cfg"},
      {"the user's link to a new file in their folder, saved by root", 0,
       "home/new.lnk", "new.cfg", kUser, "home/new.lnk", "home/new.cfg"},
      {"the user's link to root's file", 0, "home/c.cfg", "../root/root.cfg",
       kUser, "home/c.cfg", nullptr},
      {"a chain through the user's link to root's file", 0, "root/chain.lnk",
       "../home/c.cfg", 0, "root/chain.lnk", nullptr},
      {"the user's link to a new file in root's folder", 0, "home/new-root.lnk",
       "../root/new.cfg", kUser, "home/new-root.lnk", nullptr},
      {"the user's link to root's folder", 0, "home/sub", "../root", kUser,
       "home/sub/kept.cfg", nullptr},
      {"a third user's link to the user's file, saved by root", 0,
       "home/third.lnk", "user.cfg", kThirdUser, "home/third.lnk", nullptr},
      {"the user's own link, saved by the user", kUser, "home/mine.lnk",
       "user.cfg", kUser, "home/mine.lnk", "home/user.cfg"},
      {"root's link to the user's file, saved by the user", kUser,
       "home/roots.lnk", "user.cfg", 0, "home/roots.lnk", "home/user.cfg"},
      {"a third user's link, saved by the user", kUser, "home/other.lnk",
       "user.cfg", kThirdUser, "home/other.lnk", nullptr},
  };
  for (const auto& c : kCases) {
    MakeLink(c.link, c.text, c.link_owner);
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir_.File(c.path);
    const std::string data = std::string("saved via ") + c.label;
    const std::vector<std::string> before = Tree(dir_.path());
    const std::string receiver_before =
        c.receiver != nullptr ? ReadBytes(dir_.File(c.receiver)) : "";
    // The lock walks by the same rule: it refuses what the save refuses,
    // and reads the very file the save replaces (none for a new one).
    const auto lock_and_read = [&](std::string* message) {
      FileLock lock;
      Status status = LockFileAt(path, std::chrono::milliseconds(100), &lock);
      std::string read;
      if (status.ok() && lock.identity_when_locked().exists) {
        status = lock.ReadAll(&read);
      }
      *message = status.message();
      return status.ok() && read == receiver_before;
    };
    bool locked = false;
    bool ok = false;
    std::string message;
    std::string lock_message;
    if (c.saver == 0) {
      locked = lock_and_read(&lock_message);
      Status status = ReplaceFileContents(path, data);
      ok = status.ok();
      message = status.message();
    } else {
      const int result = RunAs(c.saver, c.saver, {c.saver}, [&] {
        const int lock_result = lock_and_read(&lock_message) ? 0 : 2;
        return (ReplaceFileContents(path, data).ok() ? 0 : 1) | lock_result;
      });
      ASSERT_GE(result, 0) << "could not run as the user";
      ok = (result & 1) == 0;
      locked = (result & 2) == 0;
    }
    EXPECT_EQ(locked, c.receiver != nullptr) << lock_message;
    if (c.receiver == nullptr) {
      if (c.saver == 0) {
        EXPECT_NE(lock_message.find("symbolic link"), std::string::npos)
            << lock_message;
      }
      EXPECT_FALSE(ok) << "the link was followed";
      EXPECT_EQ(Tree(dir_.path()), before) << "something was written";
      if (c.saver == 0) {
        EXPECT_NE(message.find("symbolic link"), std::string::npos) << message;
      }
    } else {
      ASSERT_TRUE(ok) << message;
      EXPECT_EQ(ReadBytes(dir_.File(c.receiver)), data);
      EXPECT_TRUE(fs::is_symlink(dir_.File(c.link))) << "the link must stay";
      const struct stat receiver = StatOf(dir_.File(c.receiver));
      EXPECT_TRUE(S_ISREG(receiver.st_mode));
    }
  }
}

// The swap the rule is for: a root process has a user's configuration open,
// the user (who owns its folder) replaces it with a link to a configuration
// of root's, and root's next change must return false and write nothing.
TEST_F(LinkRuleTest, AChangeThroughASwappedInLinkReturnsFalse) {
  const std::string victim = dir_.File("root/victim.cfg");
  unsigned long root_cfg = cfgOpenFile(victim.c_str(), "");
  ASSERT_GT(root_cfg, 1u);
  ASSERT_TRUE(cfgSetValue(root_cfg, "Root", "Secret", "root only", 0));
  cfgCloseAll();
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  const std::string victim_bytes = ReadBytes(victim);

  const std::string path = dir_.File("home/app.cfg");
  unsigned long h = cfgOpenFile(path.c_str(), "");
  ASSERT_GT(h, 1u);
  ASSERT_EQ(::chown(path.c_str(), kUser, kUserGroup), 0);
  ASSERT_TRUE(cfgSetValue(h, "App", "k", "before the swap", 0));
  EXPECT_EQ(StatOf(path).st_uid, kUser) << "a root save gave the file away";

  const int swapped = RunAs(kUser, kUserGroup, {kUserGroup}, [&] {
    return ::unlink(path.c_str()) == 0 &&
                   ::symlink(victim.c_str(), path.c_str()) == 0
               ? 0
               : 1;
  });
  ASSERT_EQ(swapped, 0) << "the user could not swap the link in";
  EXPECT_FALSE(cfgSetValue(h, "App", "k", "after the swap", 0));
  cfgCloseAll();
  EXPECT_EQ(ReadBytes(victim), victim_bytes) << "root's file was overwritten";
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(StatOf(path).st_uid, kUser);
  EXPECT_EQ(Mode(StatOf(victim).st_mode), "0600");
}

}  // namespace
}  // namespace morvalt
