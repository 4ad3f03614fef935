// The file lock between real processes on Windows: this test program started
// again as the holder excludes others until it is killed, and a save by
// another process still replaces the file the holder has locked.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "support/file_bytes.h"
#include "support/start_process_windows.h"
#include "support/temp_dir.h"

namespace morvalt {
namespace {

using morvalt_test::ReadBytes;
using morvalt_test::TempDir;
using morvalt_test::WriteBytes;
using std::chrono::milliseconds;

// The holder's file and the event it sets once it holds the lock, passed to
// the started copy of this program.
constexpr char kPathVariable[] = "MORVALT_LOCK_HOLDER_PATH";
constexpr char kEventVariable[] = "MORVALT_LOCK_HOLDER_EVENT";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Run only in the started copy: locks the file, says so, and holds the lock
// until it is killed.
TEST(FileLockWindowsTest, HolderProcess) {
  const std::string path = Variable(kPathVariable);
  if (path.empty()) GTEST_SKIP() << "runs only in the holder process";
  FileLock lock;
  ASSERT_TRUE(LockFileAt(path, milliseconds(10000), &lock).ok());
  HANDLE locked =
      OpenEventA(EVENT_MODIFY_STATE, FALSE, Variable(kEventVariable).c_str());
  ASSERT_NE(locked, nullptr);
  SetEvent(locked);
  Sleep(60000);  // killed long before, unless the test itself died
}

// This program again, running HolderProcess on `path`.
class HolderProcess {
 public:
  explicit HolderProcess(const std::string& path) {
    static int holders = 0;
    const std::string event_name = "morvalt-lock-holder-" +
                                   std::to_string(GetCurrentProcessId()) + "-" +
                                   std::to_string(++holders);
    locked_ = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
    started_ = morvalt_test::StartThisProgram(
        "FileLockWindowsTest.HolderProcess",
        {{kPathVariable, path}, {kEventVariable, event_name}}, &process_);
  }
  ~HolderProcess() {
    Kill();
    if (locked_ != nullptr) CloseHandle(locked_);
  }
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

  // True once the holder has the lock.
  bool AwaitLock() {
    if (!started_ || locked_ == nullptr) return false;
    HANDLE both[] = {locked_, process_.hProcess};
    return WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
  }
  void Kill() {
    if (!started_) return;
    TerminateProcess(process_.hProcess, 9);
    WaitForSingleObject(process_.hProcess, INFINITE);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    started_ = false;
  }

 private:
  HANDLE locked_ = nullptr;
  PROCESS_INFORMATION process_ = {};
  bool started_ = false;
};

TEST(FileLockWindowsTest, AnotherProcessHoldsTheLockUntilItIsKilled) {
  TempDir dir;
  const std::string path = dir.File("c.cfg");
  WriteBytes(path, "content");
  HolderProcess holder(path);
  ASSERT_TRUE(holder.AwaitLock());
  FileLock lock;
  const Status busy = LockFileAt(path, milliseconds(100), &lock);
  EXPECT_NE(busy.message().find("locked by another process"), std::string::npos)
      << busy.message();
  EXPECT_EQ(ReadBytes(path), "content");  // the lock keeps no reader out
  holder.Kill();  // the system drops the lock with the process
  const Status status = LockFileAt(path, milliseconds(10000), &lock);
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"c.cfg"});
}

// A save replaces the file while another process holds it locked (its
// handle shares deletion); the new file is free to lock at once.
TEST(FileLockWindowsTest, ASaveReplacesAFileAnotherProcessHoldsLocked) {
  TempDir dir;
  const std::string path = dir.File("c.cfg");
  WriteBytes(path, "old");
  HolderProcess holder(path);
  ASSERT_TRUE(holder.AwaitLock());
  const Status saved = ReplaceFileContents(path, "new");
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(ReadBytes(path), "new");
  FileLock lock;
  const Status status = LockFileAt(path, milliseconds(0), &lock);
  ASSERT_TRUE(status.ok()) << status.message();
  FileIdentity named;
  ASSERT_TRUE(IdentityOf(path, &named).ok());
  EXPECT_EQ(lock.identity(), named);
  std::string read;
  ASSERT_TRUE(lock.ReadAll(&read).ok());
  EXPECT_EQ(read, "new");
  // Wine keeps the replaced file under a name of its own in the folder
  // while a handle holds it; it goes with the holder.
  holder.Kill();
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"c.cfg"});
}

}  // namespace
}  // namespace morvalt
