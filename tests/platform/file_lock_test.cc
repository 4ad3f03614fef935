// The exclusive file lock and file identities, as every operating system
// gives them: two locks of one file exclude each other (two opens in one
// process are enough to show it), a waiter follows a save that replaced the
// locked file, identities tell every rewrite, and no file is ever made.

#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/file_system.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt {
namespace {

using morvalt_test::ReadBytes;
using morvalt_test::TempDir;
using morvalt_test::WriteBytes;
using std::chrono::milliseconds;

constexpr milliseconds kShort(50);
constexpr milliseconds kLong(10000);

class FileLockTest : public ::testing::Test {
 protected:
  void TearDown() override { (void)DisarmFileFault(); }

  std::string Path() const { return dir_.File("c.cfg"); }

  FileIdentity IdentityNow() const {
    FileIdentity id;
    EXPECT_TRUE(IdentityOf(Path(), &id).ok());
    return id;
  }

  // A second lock of the file gives up after a short wait.
  void ExpectBusy() {
    FileLock other;
    const Status status = LockFileAt(Path(), kShort, &other);
    EXPECT_EQ(status.code(), Status::Code::kIoError);
    EXPECT_NE(status.message().find(Path()), std::string::npos);
    EXPECT_NE(status.message().find("locked by another process"),
              std::string::npos)
        << status.message();
    EXPECT_FALSE(other.held());
  }

  void ExpectFree() {
    FileLock other;
    EXPECT_TRUE(LockFileAt(Path(), milliseconds(0), &other).ok());
    EXPECT_TRUE(other.held());
  }

  TempDir dir_;
};

TEST_F(FileLockTest, ASecondLockWaitsForTheFirst) {
  WriteBytes(Path(), "content");
  {
    FileLock lock;
    ASSERT_TRUE(LockFileAt(Path(), kLong, &lock).ok());
    EXPECT_TRUE(lock.held());
    ExpectBusy();
    lock.Release();
    EXPECT_FALSE(lock.held());
    ExpectFree();
  }
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"c.cfg"});
  EXPECT_EQ(ReadBytes(Path()), "content");
}

TEST_F(FileLockTest, AWaiterGetsTheLockOnceTheHolderLetsGo) {
  WriteBytes(Path(), "content");
  FileLock holder;
  ASSERT_TRUE(LockFileAt(Path(), kLong, &holder).ok());
  std::thread releaser([&holder] {
    std::this_thread::sleep_for(milliseconds(150));
    holder.Release();
  });
  FileLock waiter;
  const auto start = std::chrono::steady_clock::now();
  const Status status = LockFileAt(Path(), kLong, &waiter);
  const auto waited = std::chrono::steady_clock::now() - start;
  releaser.join();
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_TRUE(waiter.held());
  EXPECT_GE(waited, milliseconds(100));  // it did wait for the holder
}

TEST_F(FileLockTest, MovingKeepsTheLockAndDestructionReleasesIt) {
  WriteBytes(Path(), "content");
  {
    FileLock outer;
    {
      FileLock inner;
      ASSERT_TRUE(LockFileAt(Path(), kLong, &inner).ok());
      outer = std::move(inner);
      EXPECT_FALSE(inner.held());  // NOLINT(bugprone-use-after-move)
    }
    EXPECT_TRUE(outer.held());
    ExpectBusy();
    FileLock moved(std::move(outer));
    EXPECT_TRUE(moved.held());
    ExpectBusy();
    // Locking again through the same object lets go of the old lock first.
    ASSERT_TRUE(LockFileAt(Path(), kShort, &moved).ok());
    ExpectBusy();
  }
  ExpectFree();
}

// The lock reads the very file it locked, even after a save replaced it:
// the save goes on while the lock's handle holds the old file.
TEST_F(FileLockTest, TheLockReadsTheFileItLockedAndASaveStillReplacesIt) {
  std::string old_bytes(100000, '\0');
  for (size_t i = 0; i < old_bytes.size(); ++i) {
    old_bytes[i] = static_cast<char>(i * 7 + i / 251);
  }
  WriteBytes(Path(), old_bytes);
  FileLock lock;
  ASSERT_TRUE(LockFileAt(Path(), kLong, &lock).ok());
  std::string read;
  ASSERT_TRUE(lock.ReadAll(&read).ok());
  EXPECT_EQ(read, old_bytes);
  ASSERT_TRUE(lock.ReadAll(&read).ok());  // again, from the start
  EXPECT_EQ(read, old_bytes);
  const FileIdentity locked = lock.identity();
  EXPECT_TRUE(locked.exists);
  EXPECT_EQ(locked, IdentityNow());
  EXPECT_EQ(locked.size, old_bytes.size());

  const Status saved = ReplaceFileContents(Path(), "new content");
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(ReadBytes(Path()), "new content");
  EXPECT_NE(IdentityNow(), locked);
  ASSERT_TRUE(lock.ReadAll(&read).ok());
  EXPECT_EQ(read, old_bytes);
  lock.Release();
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"c.cfg"});
}

// The holder saves (a new file renamed over the path) while another waits:
// the waiter ends up holding the new file, not the one it first opened.
TEST_F(FileLockTest, AWaiterEndsUpOnTheFileASaveRenamedIn) {
  WriteBytes(Path(), "old");
  FileLock holder;
  ASSERT_TRUE(LockFileAt(Path(), kLong, &holder).ok());
  Status saved;
  std::thread saver([this, &holder, &saved] {
    std::this_thread::sleep_for(milliseconds(200));  // the waiter waits
    saved = ReplaceFileContents(Path(), "new");
    std::this_thread::sleep_for(milliseconds(50));
    holder.Release();
  });
  FileLock waiter;
  const Status status = LockFileAt(Path(), kLong, &waiter);
  saver.join();
  ASSERT_TRUE(saved.ok()) << saved.message();
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(waiter.identity(), IdentityNow());
  EXPECT_EQ(waiter.identity_when_locked(), IdentityNow());  // not the old one
  std::string read;
  ASSERT_TRUE(waiter.ReadAll(&read).ok());
  EXPECT_EQ(read, "new");
  ExpectBusy();  // and the new file is the one locked
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"c.cfg"});
}

// Each step changes the file on disk in one way; the identity must tell
// every one from the step before, within the same second.
TEST_F(FileLockTest, IdentityTellsEveryRewrite) {
  EXPECT_FALSE(IdentityNow().exists);
  EXPECT_EQ(IdentityNow(), FileIdentity());

  WriteBytes(Path(), "aaaa");
  const FileIdentity written = IdentityNow();
  EXPECT_TRUE(written.exists);
  EXPECT_EQ(written.size, 4u);
  EXPECT_EQ(IdentityNow(), written);  // nothing changed, nothing differs

  // A save of the same size: a new file renamed in.
  ASSERT_TRUE(ReplaceFileContents(Path(), "bbbb").ok());
  const FileIdentity saved = IdentityNow();
  EXPECT_NE(saved, written);
  EXPECT_NE(saved.file, written.file);

  // Another program rewriting the same file in place, shorter.
  WriteBytes(Path(), "cc");
  const FileIdentity rewritten = IdentityNow();
  EXPECT_NE(rewritten, saved);
  EXPECT_EQ(rewritten.file, saved.file);

  ASSERT_TRUE(std::remove(Path().c_str()) == 0);
  EXPECT_EQ(IdentityNow(), FileIdentity());
}

TEST_F(FileLockTest, AMissingFileIsNotMadeByItsLock) {
  FileLock lock;
  ASSERT_TRUE(LockFileAt(Path(), kLong, &lock).ok());
  EXPECT_FALSE(lock.identity().exists);
  EXPECT_FALSE(lock.identity_when_locked().exists);
  std::string read = "stale";
  EXPECT_EQ(lock.ReadAll(&read).code(), Status::Code::kNotFound);
  EXPECT_EQ(read, "");
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{});

  // The save that creates it, then the next lock is on the file.
  ASSERT_TRUE(ReplaceFileContents(Path(), "created").ok());
  lock.Release();
  ASSERT_TRUE(LockFileAt(Path(), kLong, &lock).ok());
  EXPECT_EQ(lock.identity(), IdentityNow());
  EXPECT_EQ(lock.identity_when_locked(), IdentityNow());
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"c.cfg"});
}

// The identity the lock saw is the locked file's, and stays so when a
// program that takes no lock then rewrites the file in place; a read goes by
// the file as it is now, whatever its size was when it was locked.
TEST_F(FileLockTest, TheIdentityWhenLockedIsKeptAndAReadFollowsTheFile) {
  WriteBytes(Path(), "twelve bytes");
  FileLock lock;
  EXPECT_FALSE(lock.identity_when_locked().exists);
  ASSERT_TRUE(LockFileAt(Path(), kLong, &lock).ok());
  const FileIdentity locked = lock.identity_when_locked();
  EXPECT_TRUE(locked.exists);
  EXPECT_EQ(locked, lock.identity());
  EXPECT_EQ(locked, IdentityNow());
  EXPECT_EQ(locked.size, 12u);

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"one byte longer", "thirteen byte"},
      {"much longer", std::string(100000, 'l')},
      {"shorter", "short"},
      {"empty", ""},
      {"the same size", "twelve BYTES"},
  };
  for (const Case& c : cases) {
    WriteBytes(Path(), c.bytes);
    std::string read = "stale";
    ASSERT_TRUE(lock.ReadAll(&read).ok()) << c.what;
    EXPECT_EQ(read, c.bytes) << c.what;
    EXPECT_EQ(lock.identity_when_locked(), locked) << c.what;
  }

  // It goes with the lock when moved, and with its release.
  FileLock moved(std::move(lock));
  EXPECT_EQ(moved.identity_when_locked(), locked);
  EXPECT_FALSE(lock.identity_when_locked().exists);
  moved.Release();
  EXPECT_FALSE(moved.identity_when_locked().exists);
}

TEST_F(FileLockTest, AFolderIsNoFileToLock) {
  FileLock lock;
  const Status status = LockFileAt(dir_.path(), kShort, &lock);
  EXPECT_EQ(status.code(), Status::Code::kIoError);
  EXPECT_FALSE(lock.held());
}

// Taking the lock and reading through it are steps of the fault seam, one
// each however long the lock takes.
TEST_F(FileLockTest, TheFaultSeamFailsTheLockAndTheRead) {
  WriteBytes(Path(), "content");
  FileLock lock;
  ArmFileFault(FileFault());
  ASSERT_TRUE(LockFileAt(Path(), kLong, &lock).ok());
  std::string read;
  ASSERT_TRUE(lock.ReadAll(&read).ok());
  EXPECT_EQ(DisarmFileFault(),
            (std::vector<FileOp>{FileOp::kLock, FileOp::kRead}));
  lock.Release();

  ArmFileFault(FileFault{1, EACCES, false, false});
  const Status refused = LockFileAt(Path(), kLong, &lock);
  EXPECT_EQ(DisarmFileFault(), std::vector<FileOp>{FileOp::kLock});
  EXPECT_EQ(refused.code(), Status::Code::kIoError);
  EXPECT_NE(refused.message().find("cannot lock " + Path()), std::string::npos)
      << refused.message();
  EXPECT_FALSE(lock.held());
  ExpectFree();  // a failed lock holds nothing

  ASSERT_TRUE(LockFileAt(Path(), kLong, &lock).ok());
  ArmFileFault(FileFault{1, EIO, false, false});
  read = "stale";
  const Status unread = lock.ReadAll(&read);
  EXPECT_EQ(DisarmFileFault(), std::vector<FileOp>{FileOp::kRead});
  EXPECT_EQ(unread.code(), Status::Code::kIoError);
  EXPECT_NE(unread.message().find("cannot read " + Path()), std::string::npos);
  EXPECT_EQ(read, "");
  ASSERT_TRUE(lock.ReadAll(&read).ok());  // the lock is still good
  EXPECT_EQ(read, "content");
}

}  // namespace
}  // namespace morvalt
