// The file lock between real processes on POSIX (fork): a holder excludes
// others until it ends or is killed, a waiter follows another process's save,
// a missing file locks its folder until the file appears; and the lock
// through symbolic links and in a folder that cannot be read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt {
namespace {

namespace fs = std::filesystem;
using morvalt_test::TempDir;
using morvalt_test::WriteBytes;
using std::chrono::milliseconds;

constexpr milliseconds kShort(50);
constexpr milliseconds kLong(10000);

// A forked process running `body`, whose result becomes its exit status.
// It can tell the parent it got somewhere with Signal().
class Child {
 public:
  explicit Child(const std::function<int(Child&)>& body) {
    if (::pipe(pipe_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // A forked process shares the open files of its parent, locks
      // included: it lets go of them, so that a lock the parent releases is
      // free.
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != pipe_[1]) ::close(fd);
      }
      ::_exit(body(*this));
    }
    ::close(pipe_[1]);
  }
  ~Child() {
    if (pid_ > 0) Kill();
    ::close(pipe_[0]);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  // In the child.
  void Signal() { (void)!::write(pipe_[1], "s", 1); }
  // In the parent: true once the child signalled.
  bool AwaitSignal() {
    char byte;
    return ::read(pipe_[0], &byte, 1) == 1;
  }
  // The exit status, or -1 when it did not exit by itself.
  int Wait() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    (void)Wait();
  }

 private:
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// 0 when a lock of `path` gives up as busy, 1 otherwise.
int TimesOut(const std::string& path) {
  FileLock lock;
  const Status status = LockFileAt(path, kShort, &lock);
  const bool busy =
      status.message().find("locked by another process") != std::string::npos;
  return busy ? 0 : 1;
}

class FileLockPosixTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.File("c.cfg"); }

  FileIdentity IdentityNow() const {
    FileIdentity id;
    EXPECT_TRUE(IdentityOf(Path(), &id).ok());
    return id;
  }

  TempDir dir_;
};

TEST_F(FileLockPosixTest, AnotherProcessIsExcludedUntilTheHolderIsKilled) {
  WriteBytes(Path(), "content");
  {
    FileLock lock;
    ASSERT_TRUE(LockFileAt(Path(), kLong, &lock).ok());
    Child other([this](Child&) { return TimesOut(Path()); });
    ASSERT_TRUE(other.started());
    EXPECT_EQ(other.Wait(), 0) << "the other process got the lock";
  }

  Child holder([this](Child& self) {
    FileLock lock;
    if (!LockFileAt(Path(), kLong, &lock).ok()) return 1;
    self.Signal();
    ::sleep(60);  // killed long before, unless the test itself died
    return 0;
  });
  ASSERT_TRUE(holder.AwaitSignal());
  FileLock lock;
  EXPECT_EQ(TimesOut(Path()), 0) << "got the lock the other process holds";
  holder.Kill();  // SIGKILL: nothing of it runs, the system drops the lock
  const Status status = LockFileAt(Path(), kShort, &lock);
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"c.cfg"});
}

TEST_F(FileLockPosixTest, AWaiterFollowsTheSaveOfTheHolderProcess) {
  WriteBytes(Path(), "old");
  Child holder([this](Child& self) {
    FileLock lock;
    if (!LockFileAt(Path(), kLong, &lock).ok()) return 1;
    self.Signal();
    std::this_thread::sleep_for(milliseconds(200));  // the parent waits
    if (!ReplaceFileContents(Path(), "new").ok()) return 2;
    std::this_thread::sleep_for(milliseconds(50));
    return 0;  // exiting lets go of the lock
  });
  ASSERT_TRUE(holder.AwaitSignal());
  FileLock lock;
  const Status status = LockFileAt(Path(), kLong, &lock);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(lock.identity(), IdentityNow());
  std::string read;
  ASSERT_TRUE(lock.ReadAll(&read).ok());
  EXPECT_EQ(read, "new");
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"c.cfg"});
}

// While the file does not exist its folder is locked, so two processes
// cannot both create it; a waiter then locks the file the holder made.
TEST_F(FileLockPosixTest, AMissingFileLocksItsFolderUntilTheFileAppears) {
  FileLock lock;
  ASSERT_TRUE(LockFileAt(Path(), kLong, &lock).ok());
  EXPECT_TRUE(lock.held());
  EXPECT_FALSE(lock.identity().exists);
  {
    Child other([this](Child&) { return TimesOut(Path()); });
    EXPECT_EQ(other.Wait(), 0) << "the other process got the folder's lock";
  }

  Child waiter([this](Child& self) {
    self.Signal();
    FileLock mine;
    if (!LockFileAt(Path(), kLong, &mine).ok()) return 1;
    FileIdentity named;
    if (!IdentityOf(Path(), &named).ok() || !named.exists) return 2;
    if (mine.identity() != named) return 3;
    std::string read;
    if (!mine.ReadAll(&read).ok() || read != "created") return 4;
    return 0;
  });
  ASSERT_TRUE(waiter.AwaitSignal());
  std::this_thread::sleep_for(milliseconds(100));  // it waits on the folder
  ASSERT_TRUE(ReplaceFileContents(Path(), "created").ok());
  std::this_thread::sleep_for(milliseconds(50));
  lock.Release();
  EXPECT_EQ(waiter.Wait(), 0);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"c.cfg"});
}

// A link is followed: the lock is on the file (or, for a link to nothing
// yet, on the folder) that a save through the link writes.
TEST_F(FileLockPosixTest, ALockThroughALinkIsOnWhatItNames) {
  fs::create_directory(dir_.File("real"));
  const std::string real = dir_.File("real/c.cfg");
  fs::create_symlink("real/c.cfg", Path());

  FileLock through_link;
  ASSERT_TRUE(LockFileAt(Path(), kLong, &through_link).ok());
  EXPECT_TRUE(through_link.held());  // the folder real/, the file is missing
  EXPECT_EQ(TimesOut(real), 0);
  ASSERT_TRUE(ReplaceFileContents(Path(), "content").ok());
  through_link.Release();

  ASSERT_TRUE(LockFileAt(Path(), kLong, &through_link).ok());
  FileIdentity target;
  ASSERT_TRUE(IdentityOf(real, &target).ok());
  EXPECT_EQ(through_link.identity(), target);
  EXPECT_EQ(TimesOut(real), 0);
  EXPECT_TRUE(fs::is_symlink(Path()));
}

TEST_F(FileLockPosixTest, AFolderThatCannotBeReadLeavesTheCreationUnlocked) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0300), 0);
  FileLock lock;
  const Status status = LockFileAt(Path(), kLong, &lock);
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(lock.identity().exists);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0700), 0);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{});
}

TEST_F(FileLockPosixTest, AFifoIsNoFileToLockAndDoesNotHang) {
  ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0);
  FileLock lock;
  EXPECT_EQ(LockFileAt(Path(), kShort, &lock).code(), Status::Code::kIoError);
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace morvalt
