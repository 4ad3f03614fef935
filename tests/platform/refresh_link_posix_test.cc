// A host's refresh and open read a file only where its save would write it:
// a link someone swapped in towards a file the link rule protects is never
// read, so its records reach neither the host's memory nor any file it
// writes. Needs root (to act as the users) and skips without it.

#include <gtest/gtest.h>
#include <morvalt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/other_users.h"
#include "support/file_bytes.h"

namespace morvalt {
namespace {

using namespace morvalt_test;

// One side's end of a pair of pipes: a host child and the test take turns.
class Turns {
 public:
  Turns() { ok_ = ::pipe(to_parent_) == 0 && ::pipe(to_child_) == 0; }
  ~Turns() {
    for (int fd : {to_parent_[0], to_parent_[1], to_child_[0], to_child_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  bool ok() const { return ok_; }
  // Tells the other side to go on, then waits for its answer.
  bool ChildStep() { return Pass(to_parent_[1], to_child_[0]); }
  bool ParentWait() { return Read(to_parent_[0]); }
  bool ParentGo() { return Write(to_child_[1]); }

 private:
  static bool Write(int fd) { return ::write(fd, "x", 1) == 1; }
  static bool Read(int fd) {
    char byte;
    return ::read(fd, &byte, 1) == 1;
  }
  static bool Pass(int out, int in) { return Write(out) && Read(in); }

  int to_parent_[2] = {-1, -1};
  int to_child_[2] = {-1, -1};
  bool ok_ = false;
};

struct SwapCase {
  const char* label;
  uid_t host;          // runs the host
  uid_t folder_owner;  // owns the folder of the host's file
  mode_t folder_mode;
  uid_t swapper;       // owns the link swapped in
  uid_t secret_owner;  // owns the 0600 file the link points to
};

// What the host child saw, as bits of its exit status.
enum Seen {
  kFirstChangeFailed = 1,  // a setup step failed
  kChangeThroughLinkSaved = 2,
  kSecretInMemory = 4,
  kLaterChangeFailed = 8,
  kOpenThroughLinkWorked = 16,
};

class RefreshLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS_ROOT();
    if (!dir_.ok()) GTEST_SKIP() << "no folder under /tmp others can search";
  }

  // Makes `path` a configuration holding Secret/Key = "root only", owned by
  // `owner` and readable by it alone.
  void MakeSecret(const std::string& path, uid_t owner) {
    unsigned long h = cfgOpenFile(path.c_str(), "");
    ASSERT_GT(h, 1u);
    ASSERT_TRUE(cfgSetValue(h, "Secret", "Key", "root only", 0));
    cfgCloseAll();
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  }

  void Run(const SwapCase& c) {
    SCOPED_TRACE(c.label);
    const std::string secret_folder = dir_.File(std::string(c.label) + "-s");
    const std::string folder = dir_.File(std::string(c.label) + "-f");
    ASSERT_EQ(::mkdir(secret_folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(secret_folder.c_str(), c.secret_owner, c.secret_owner),
              0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const std::string secret = secret_folder + "/secret.cfg";
    MakeSecret(secret, c.secret_owner);
    const std::string secret_bytes = ReadBytes(secret);
    const std::string path = folder + "/app.cfg";

    Turns turns;
    ASSERT_TRUE(turns.ok());
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
      if (!BecomeUser(c.host, c.host, {c.host})) ::_exit(100);
      int seen = 0;
      const unsigned long h = cfgOpenFile(path.c_str(), "");
      if (h <= 1 || !cfgSetValue(h, "App", "k", "before", 0)) {
        seen |= kFirstChangeFailed;
      }
      turns.ChildStep();  // the link is swapped in
      if (cfgSetValue(h, "App", "k", "through the link", 0)) {
        seen |= kChangeThroughLinkSaved;
      }
      if (std::strcmp(cfgGetValue(h, "Secret", "Key", "none"), "none") != 0) {
        seen |= kSecretInMemory;
      }
      turns.ChildStep();  // the link is gone again
      if (!cfgSetValue(h, "App", "k", "after", 0)) seen |= kLaterChangeFailed;
      ::_exit(seen);
    }
    ASSERT_TRUE(turns.ParentWait());
    // The swapper's move, made by root and handed to the swapper: the same
    // link as the swapper's own.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(secret.c_str(), path.c_str()), 0);
    ASSERT_EQ(::lchown(path.c_str(), c.swapper, c.swapper), 0);
    // A first open through the link, by a process of the host's user.
    const int opened = RunAs(c.host, c.host, {c.host}, [&] {
      const unsigned long other = cfgOpenFile(path.c_str(), "");
      return other > 1 ? kOpenThroughLinkWorked : 0;
    });
    EXPECT_EQ(opened, 0) << "an open read the file behind the link";
    ASSERT_TRUE(turns.ParentGo());
    ASSERT_TRUE(turns.ParentWait());
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_TRUE(turns.ParentGo());
    int status = 0;
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    ASSERT_TRUE(WIFEXITED(status));
    const int seen = WEXITSTATUS(status);
    ASSERT_NE(seen, 100) << "could not run as the host's user";
    EXPECT_EQ(seen & kFirstChangeFailed, 0);
    EXPECT_EQ(seen & kChangeThroughLinkSaved, 0);
    EXPECT_EQ(seen & kSecretInMemory, 0) << "the refresh read the secret";
    EXPECT_EQ(seen & kLaterChangeFailed, 0);

    EXPECT_EQ(ReadBytes(secret), secret_bytes);
    EXPECT_EQ(Mode(StatOf(secret).st_mode), "0600");
    const unsigned long check = cfgOpenFile(path.c_str(), "");
    ASSERT_GT(check, 1u);
    EXPECT_STREQ(cfgGetValue(check, "Secret", "Key", "none"), "none")
        << "the secret reached the host's new file";
    EXPECT_STREQ(cfgGetValue(check, "App", "k", ""), "after");
    cfgCloseAll();
  }

  SearchableDir dir_;
};

TEST_F(RefreshLinkTest, ASwappedInLinkIsNeitherReadNorWrittenThrough) {
  const SwapCase kCases[] = {
      {"root-host", 0, kUser, 0755, kUser, 0},
      {"sticky", kUser, kThirdUser, 01777, kThirdUser, kUser},
  };
  for (const SwapCase& c : kCases) Run(c);
}

}  // namespace
}  // namespace morvalt
