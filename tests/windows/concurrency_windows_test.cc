// Several processes on one configuration file under Wine: this test program
// started again as a peer, with the file open in both, keeps every process's
// changes; a change waits for another process's lock and fails past the
// wait; the first change removes the temporary files killed saves left.

#include <gtest/gtest.h>
#include <morvalt.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "persist/locked_edit.h"
#include "platform/file_lock.h"
#include "support/file_bytes.h"
#include "support/start_process_windows.h"
#include "support/temp_dir.h"

namespace morvalt {
namespace {

using morvalt_test::ReadBytes;
using morvalt_test::TempDir;
using morvalt_test::WriteBytes;
using std::chrono::milliseconds;

// What the started copy does, and with what; set only in its environment.
constexpr char kRoleVariable[] = "MORVALT_PEER_ROLE";  // alternate, free, hold
constexpr char kPathVariable[] = "MORVALT_PEER_PATH";
constexpr char kPrefixVariable[] = "MORVALT_PEER_PREFIX";  // of its own keys
constexpr char kCountVariable[] = "MORVALT_PEER_COUNT";    // sets, or hold ms
constexpr char kGoVariable[] = "MORVALT_PEER_GO";          // event names
constexpr char kDoneVariable[] = "MORVALT_PEER_DONE";

// Long enough for a slow Wine start, short enough that a lost peer fails
// the test instead of hanging it.
constexpr DWORD kPatienceMs = 60000;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string Key(const std::string& prefix, int i) {
  return prefix + std::to_string(i);
}

// A named event of this test; auto-reset ones pass turns back and forth.
class Event {
 public:
  explicit Event(const std::string& name, bool manual = false)
      : name_(name),
        handle_(CreateEventA(nullptr, manual, FALSE, name.c_str())) {}
  ~Event() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  const std::string& name() const { return name_; }
  HANDLE get() const { return handle_; }
  void Set() const { SetEvent(handle_); }

 private:
  std::string name_;
  HANDLE handle_;
};

std::string EventName(const char* what) {
  static int made = 0;
  return "morvalt-concurrency-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++made) + "-" + what;
}

// This program again, running ConcurrencyWindowsPeer.Run with `role`.
class Peer {
 public:
  Peer(const std::string& role, const std::string& path,
       const std::string& prefix, int count, const Event& go,
       const Event& done) {
    started_ =
        morvalt_test::StartThisProgram("ConcurrencyWindowsPeer.Run",
                                       {{kRoleVariable, role},
                                        {kPathVariable, path},
                                        {kPrefixVariable, prefix},
                                        {kCountVariable, std::to_string(count)},
                                        {kGoVariable, go.name()},
                                        {kDoneVariable, done.name()}},
                                       &process_);
  }
  ~Peer() { Kill(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool started() const { return started_; }
  bool running() const {
    return started_ &&
           WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
  }

  // True once `event` is set; false when the peer ended first.
  bool Await(const Event& event) const {
    if (!started_) return false;
    HANDLE both[] = {event.get(), process_.hProcess};
    return WaitForMultipleObjects(2, both, FALSE, kPatienceMs) == WAIT_OBJECT_0;
  }
  // The peer's exit code once it ended by itself: 0 when its test passed.
  DWORD Finish() {
    if (!started_) return STILL_ACTIVE;
    if (WaitForSingleObject(process_.hProcess, kPatienceMs) != WAIT_OBJECT_0) {
      return STILL_ACTIVE;
    }
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &code);
    Close();
    return code;
  }
  void Kill() {
    if (!started_) return;
    TerminateProcess(process_.hProcess, 9);
    WaitForSingleObject(process_.hProcess, INFINITE);
    Close();
  }

 private:
  void Close() {
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    started_ = false;
  }

  PROCESS_INFORMATION process_ = {};
  bool started_ = false;
};

HANDLE OpenPeerEvent(const char* variable) {
  return OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE,
                    Variable(variable).c_str());
}

// Run only in a started copy.
//  alternate: waits for its turn (go), sets its own key i, checks that the
//             other side's key i is in memory already (the set refreshed),
//             hands the turn back (done); `count` times.
//  free:      waits for go, then sets its own `count` keys as fast as it can.
//  hold:      locks the file, sets done, holds the lock `count` ms (0: until
//             killed).
TEST(ConcurrencyWindowsPeer, Run) {
  const std::string role = Variable(kRoleVariable);
  if (role.empty()) GTEST_SKIP() << "runs only in a started peer process";
  const std::string path = Variable(kPathVariable);
  const std::string prefix = Variable(kPrefixVariable);
  const int count = std::atoi(Variable(kCountVariable).c_str());
  HANDLE go = OpenPeerEvent(kGoVariable);
  HANDLE done = OpenPeerEvent(kDoneVariable);
  ASSERT_NE(go, nullptr);
  ASSERT_NE(done, nullptr);

  if (role == "hold") {
    FileLock lock;
    const Status locked = LockFileAt(path, milliseconds(10000), &lock);
    ASSERT_TRUE(locked.ok()) << locked.message();
    SetEvent(done);
    Sleep(count > 0 ? static_cast<DWORD>(count) : INFINITE);
    return;
  }

  const unsigned long cfg = cfgOpenFile(path.c_str(), "");
  ASSERT_GT(cfg, 1ul);
  if (role == "alternate") {
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(WaitForSingleObject(go, kPatienceMs), WAIT_OBJECT_0) << i;
      ASSERT_TRUE(cfgSetValue(cfg, "S", Key(prefix, i).c_str(), "v", 0)) << i;
      EXPECT_STREQ(cfgGetValue(cfg, "S", Key("p", i).c_str(), "missing"), "v")
          << i;
      SetEvent(done);
    }
  } else {
    ASSERT_EQ(WaitForSingleObject(go, kPatienceMs), WAIT_OBJECT_0);
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(cfgSetValue(cfg, "S", Key(prefix, i).c_str(), "v", 0)) << i;
    }
  }
  cfgClose(cfg);
}

// Keys of `prefix` 0 to count-1 missing from what `path` holds on disk now.
std::vector<std::string> MissingOnDisk(const std::string& path,
                                       const std::string& prefix, int count) {
  const unsigned long cfg = cfgOpenFile(path.c_str(), "");
  if (cfg <= 1) return {"(cannot open " + path + ")"};
  std::vector<std::string> missing;
  for (int i = 0; i < count; ++i) {
    if (std::string(cfgGetValue(cfg, "S", Key(prefix, i).c_str(), "-")) !=
        "v") {
      missing.push_back(Key(prefix, i));
    }
  }
  cfgClose(cfg);
  return missing;
}

class ConcurrencyWindowsTest : public ::testing::Test {
 protected:
  ~ConcurrencyWindowsTest() override {
    cfgCloseAll();
    SetLockWaitForTesting(default_wait_);
  }

  std::string File(const std::string& name) const { return dir_.File(name); }
  std::vector<std::string> Names() const { return dir_.Names(); }

  // An existing, empty configuration at `name`, not open here.
  std::string NewCfg(const std::string& name) {
    const std::string path = File(name);
    const unsigned long cfg = cfgOpenFile(path.c_str(), "");
    EXPECT_GT(cfg, 1ul);
    cfgClose(cfg);
    return path;
  }

 private:
  TempDir dir_;
  const milliseconds default_wait_ = LockWait();
};

// Strict turns: every set of either process finds the file rewritten by the
// other one since its own last save, so each set has to read it first.
TEST_F(ConcurrencyWindowsTest, AlternatingProcessesKeepEachOthersKeys) {
  constexpr int kRounds = 30;
  const std::string path = NewCfg("c.cfg");
  const unsigned long cfg = cfgOpenFile(path.c_str(), "");
  ASSERT_GT(cfg, 1ul);
  Event go(EventName("go")), done(EventName("done"));
  Peer peer("alternate", path, "c", kRounds, go, done);
  ASSERT_TRUE(peer.started());
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_TRUE(cfgSetValue(cfg, "S", Key("p", i).c_str(), "v", 0)) << i;
    if (i > 0) {
      EXPECT_STREQ(cfgGetValue(cfg, "S", Key("c", i - 1).c_str(), "missing"),
                   "v")
          << i;
    }
    go.Set();
    ASSERT_TRUE(peer.Await(done)) << "the peer ended in round " << i;
  }
  EXPECT_EQ(peer.Finish(), 0u);
  // Getters read memory; opening the path again brings it up to date.
  EXPECT_STREQ(cfgGetValue(cfg, "S", Key("c", kRounds - 1).c_str(), "not yet"),
               "not yet");
  const unsigned long again = cfgOpenFile(path.c_str(), "");
  EXPECT_EQ(again, cfg);
  EXPECT_STREQ(cfgGetValue(cfg, "S", Key("c", kRounds - 1).c_str(), "missing"),
               "v");
  cfgCloseAll();
  EXPECT_EQ(MissingOnDisk(path, "p", kRounds), std::vector<std::string>{});
  EXPECT_EQ(MissingOnDisk(path, "c", kRounds), std::vector<std::string>{});
  EXPECT_EQ(Names(), std::vector<std::string>{"c.cfg"});
}

// No turns: two peers and this process set their own keys at once, so the
// lock is contended and waited for.
TEST_F(ConcurrencyWindowsTest, FreeRunningProcessesKeepEveryKey) {
  constexpr int kSets = 40;
  const std::string path = NewCfg("c.cfg");
  const unsigned long cfg = cfgOpenFile(path.c_str(), "");
  ASSERT_GT(cfg, 1ul);
  Event go(EventName("go"), /*manual=*/true), done(EventName("done"));
  Peer first("free", path, "a", kSets, go, done);
  Peer second("free", path, "b", kSets, go, done);
  ASSERT_TRUE(first.started() && second.started());
  go.Set();
  for (int i = 0; i < kSets; ++i) {
    ASSERT_TRUE(cfgSetValue(cfg, "S", Key("p", i).c_str(), "v", 0)) << i;
  }
  EXPECT_EQ(first.Finish(), 0u);
  EXPECT_EQ(second.Finish(), 0u);
  cfgCloseAll();
  for (const char* prefix : {"a", "b", "p"}) {
    EXPECT_EQ(MissingOnDisk(path, prefix, kSets), std::vector<std::string>{})
        << prefix;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"c.cfg"});
}

// Opening the file while another process saves it again and again always
// reads a whole file: never nothing, never an empty file made in its place.
TEST_F(ConcurrencyWindowsTest, OpensWhileAnotherProcessSavesReadTheWholeFile) {
  constexpr int kSets = 40;
  const std::string path = NewCfg("c.cfg");
  Event go(EventName("go"), /*manual=*/true), done(EventName("done"));
  Peer peer("free", path, "a", kSets, go, done);
  ASSERT_TRUE(peer.started());
  go.Set();
  for (int opens = 0; peer.running(); ++opens) {
    const unsigned long cfg = cfgOpenFile(path.c_str(), "");
    ASSERT_GT(cfg, 1ul) << "open " << opens;
    cfgClose(cfg);
  }
  EXPECT_EQ(peer.Finish(), 0u);
  EXPECT_EQ(MissingOnDisk(path, "a", kSets), std::vector<std::string>{});
  EXPECT_EQ(Names(), std::vector<std::string>{"c.cfg"});
}

// Past the wait the change fails and the file stays as it was; the change
// is kept in memory and saved by the next one that gets the lock.
TEST_F(ConcurrencyWindowsTest, AChangeFailsWhileAnotherProcessHoldsTheLock) {
  const std::string path = NewCfg("c.cfg");
  const unsigned long cfg = cfgOpenFile(path.c_str(), "");
  ASSERT_GT(cfg, 1ul);
  ASSERT_TRUE(cfgSetValue(cfg, "S", "before", "v", 0));
  const std::string saved = ReadBytes(path);
  Event go(EventName("go")), done(EventName("done"));
  Peer holder("hold", path, "", 0, go, done);
  ASSERT_TRUE(holder.Await(done));

  const milliseconds wait(300);
  SetLockWaitForTesting(wait);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(cfgSetValue(cfg, "S", "during", "v", 0));
  EXPECT_GE(std::chrono::steady_clock::now() - start, wait);
  EXPECT_EQ(ReadBytes(path), saved);
  EXPECT_STREQ(cfgGetValue(cfg, "S", "during", "missing"), "v");

  holder.Kill();  // the system drops the lock with the process
  EXPECT_EQ(Names(), std::vector<std::string>{"c.cfg"});
  ASSERT_TRUE(cfgSetValue(cfg, "S", "after", "v", 0));
  cfgCloseAll();
  const unsigned long reread = cfgOpenFile(path.c_str(), "");
  for (const char* key : {"before", "during", "after"}) {
    EXPECT_STREQ(cfgGetValue(reread, "S", key, "missing"), "v") << key;
  }
}

// Within the wait, a change waits for the holder and goes through.
TEST_F(ConcurrencyWindowsTest, AChangeWaitsForAHolderThatLetsGo) {
  const std::string path = NewCfg("c.cfg");
  const unsigned long cfg = cfgOpenFile(path.c_str(), "");
  ASSERT_GT(cfg, 1ul);
  Event go(EventName("go")), done(EventName("done"));
  Peer holder("hold", path, "", 300, go, done);
  ASSERT_TRUE(holder.Await(done));
  SetLockWaitForTesting(milliseconds(10000));
  EXPECT_TRUE(cfgSetValue(cfg, "S", "K", "v", 0));
  EXPECT_EQ(holder.Finish(), 0u);
  cfgCloseAll();
  const unsigned long reread = cfgOpenFile(path.c_str(), "");
  EXPECT_STREQ(cfgGetValue(reread, "S", "K", "missing"), "v");
}

// The first change removes what killed saves of the same file left, and
// nothing else: not other files' temporaries, not names merely like ours.
TEST_F(ConcurrencyWindowsTest, TheFirstChangeRemovesLeftoverTemporaryFiles) {
  const std::vector<std::string> kLeftovers = {
      ".c.cfg.0123456789abcdef.morvalt-tmp",
      ".c.cfg.zzzzzzzzzzzzzzzz.morvalt-tmp"};
  const std::vector<std::string> kUnrelated = {
      ".d.cfg.0123456789abcdef.morvalt-tmp",  // another file's
      ".c.cfg.0123456789abcde.morvalt-tmp",   // 15 random characters
      ".c.cfg.0123456789abcdef.tmp",          // another suffix
      "c.cfg.0123456789abcdef.morvalt-tmp",   // no leading dot
      "rf0001.tmp"};                          // Wine's own kind of name
  // The host's spelling of the path need not be the file's.
  for (const char* spelling : {"c.cfg", "C.CFG"}) {
    SCOPED_TRACE(spelling);
    TempDir dir;
    const std::string path = dir.File("c.cfg");
    const unsigned long made = cfgOpenFile(path.c_str(), "");
    ASSERT_GT(made, 1ul);
    cfgClose(made);
    for (const auto& name : kLeftovers) WriteBytes(dir.File(name), "partial");
    for (const auto& name : kUnrelated) WriteBytes(dir.File(name), "other");

    const unsigned long cfg = cfgOpenFile(dir.File(spelling).c_str(), "");
    ASSERT_GT(cfg, 1ul);
    ASSERT_TRUE(cfgSetValue(cfg, "S", "K", "v", 0));
    cfgClose(cfg);
    std::vector<std::string> expected = kUnrelated;
    expected.push_back("c.cfg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Names(), expected);
  }
}

// Creating the file is its first save, and removes them too.
TEST_F(ConcurrencyWindowsTest, CreatingAFileRemovesItsLeftovers) {
  const std::string leftover = File(".new.cfg.abcdefghijklmnop.morvalt-tmp");
  WriteBytes(leftover, "partial");
  const unsigned long cfg = cfgOpenFile(File("new.cfg").c_str(), "");
  ASSERT_GT(cfg, 1ul);
  cfgClose(cfg);
  EXPECT_EQ(Names(), std::vector<std::string>{"new.cfg"});
}

}  // namespace
}  // namespace morvalt
