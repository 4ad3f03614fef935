// The line of waiters for a file's lock (platform/lock_wait.h), seen from
// its places on the folder: a waiter keeps its place while it starts over on
// a file renamed over the path, gives it up once it holds the lock or dies,
// and a place whose deadline has passed holds nobody up; short timeouts.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "concurrency/child_process.h"
#include "platform/lock_wait_posix.h"
#include "platform/posix_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt_test {
namespace {

using morvalt::LockClock;
using morvalt::ScopedFd;
using std::chrono::milliseconds;

class WaitInTurnTest : public ::testing::Test {
 protected:
  WaitInTurnTest() { WriteBytes(path_, "old"); }

  int Open() const { return ::open(path_.c_str(), O_RDONLY | O_CLOEXEC); }

  // Whether any waiter holds a place in the folder: the places are read
  // locks far past any folder's size, at 2^62 on.
  bool PlaceHeld() const {
    ScopedFd folder(::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY));
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = static_cast<off_t>(std::uint64_t{1} << 62);
    probe.l_len = 0;  // to the end
    if (::fcntl(folder.get(), F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
  }

  // Waits (a few seconds at most) until a place is held, or no longer is.
  bool AwaitPlace(bool held) const {
    const auto stop = LockClock::now() + std::chrono::seconds(5);
    while (PlaceHeld() != held) {
      if (LockClock::now() > stop) return false;
      std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
  }

  // A save by another holder: a new file renamed over the path.
  void RenameNewFileOver() const {
    WriteBytes(path_ + ".new", "new");
    ASSERT_EQ(std::rename((path_ + ".new").c_str(), path_.c_str()), 0);
  }

  TempDir dir_;
  const std::string path_ = dir_.File("c.cfg");
};

// A waiter whose lock turns out to be on the file a save renamed away starts
// over on the new file; its place stays held in between, else the process
// that just saved, coming back at once, finds nobody waiting and takes the
// new file first.
TEST_F(WaitInTurnTest, AWaiterKeepsItsPlaceWhileItStartsOverOnTheNewFile) {
  ScopedFd held(Open());
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  const LockClock::time_point deadline =
      LockClock::now() + std::chrono::seconds(10);
  std::promise<int> first_try, second_try;
  std::promise<void> start_over;
  std::thread waiter([&] {
    ScopedFd old_file(Open());
    first_try.set_value(morvalt::FlockInTurn(old_file.get(), path_, deadline));
    start_over.get_future().wait();
    ScopedFd new_file(Open());
    second_try.set_value(morvalt::FlockInTurn(new_file.get(), path_, deadline));
  });
  EXPECT_TRUE(AwaitPlace(true));
  RenameNewFileOver();
  held.Reset(-1);  // the save lets go of the old file
  EXPECT_EQ(first_try.get_future().get(), 0);
  EXPECT_TRUE(PlaceHeld()) << "the place was given up with the stale lock";
  start_over.set_value();
  EXPECT_EQ(second_try.get_future().get(), 0);
  EXPECT_FALSE(PlaceHeld()) << "the holder of the lock still holds a place";
  waiter.join();
}

// A place left behind by a waiter whose deadline passed (one that gave up
// right after a stale lock) holds nobody up: a newcomer takes a free lock at
// once instead of giving way for half its time.
TEST_F(WaitInTurnTest, APlacePastItsDeadlineHoldsNobodyUp) {
  ScopedFd held(Open());
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  std::promise<void> done;
  std::thread waiter([&] {
    ScopedFd old_file(Open());
    (void)morvalt::FlockInTurn(old_file.get(), path_,
                               LockClock::now() + milliseconds(300));
    done.get_future().wait();
  });
  EXPECT_TRUE(AwaitPlace(true));
  RenameNewFileOver();
  held.Reset(-1);
  std::this_thread::sleep_for(milliseconds(400));
  ScopedFd new_file(Open());
  const LockClock::time_point start = LockClock::now();
  EXPECT_EQ(morvalt::FlockInTurn(new_file.get(), path_,
                                 start + std::chrono::seconds(2)),
            0);
  EXPECT_LT(LockClock::now() - start, milliseconds(500));
  done.set_value();
  waiter.join();
}

// A waiter killed while it waits gives up its place with its process: the
// next newcomer does not give way to it.
TEST_F(WaitInTurnTest, AKilledWaiterHoldsNoPlace) {
  ScopedFd held(Open());
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  {
    Child waiter([&] {
      ScopedFd file(Open());
      return morvalt::FlockInTurn(file.get(), path_,
                                  LockClock::now() + std::chrono::seconds(20));
    });
    EXPECT_TRUE(AwaitPlace(true));
  }  // killed
  EXPECT_TRUE(AwaitPlace(false));
  held.Reset(-1);
  ScopedFd file(Open());
  const LockClock::time_point start = LockClock::now();
  EXPECT_EQ(
      morvalt::FlockInTurn(file.get(), path_, start + std::chrono::seconds(2)),
      0);
  EXPECT_LT(LockClock::now() - start, milliseconds(500));
}

// Timeouts shorter than a poll, or past already: a free lock is still taken
// (one attempt is always made) and a held one gives up by the deadline.
TEST_F(WaitInTurnTest, TimeoutsShorterThanAPollTryOnceAndEndInTime) {
  const LockClock::duration timeouts[] = {-milliseconds(10),
                                          LockClock::duration::zero(),
                                          std::chrono::microseconds(100)};
  for (const LockClock::duration timeout : timeouts) {
    SCOPED_TRACE(
        std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
    ScopedFd free_file(Open());
    EXPECT_EQ(morvalt::FlockInTurn(free_file.get(), path_,
                                   LockClock::now() + timeout),
              0);
    ScopedFd busy_file(Open());
    const LockClock::time_point start = LockClock::now();
    EXPECT_EQ(morvalt::FlockInTurn(busy_file.get(), path_, start + timeout),
              EWOULDBLOCK);
    EXPECT_LT(LockClock::now() - start, milliseconds(20));
    EXPECT_FALSE(PlaceHeld());
  }
}

}  // namespace
}  // namespace morvalt_test
