// Eight threads calling the library at once, each on a file of its own and
// all on one shared file, mixing every kind of call: nothing crashes, no walk
// runs away, and afterwards every thread's keys are in the files.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <string>
#include <thread>
#include <vector>

#include "concurrency/host_fixture.h"

namespace morvalt_test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 40;

// What went wrong in one thread, counted there and checked after the join.
struct ThreadReport {
  int failed_changes = 0;
  int failed_opens = 0;
  int wrong_values = 0;
  int runaway_walks = 0;
};

std::string KeyName(int n) { return "k" + std::to_string(n); }
std::string Value(int thread, int n) {
  return "v" + std::to_string(thread) + "." + std::to_string(n);
}

// Walks the sections of `h`, then the keys of each of `sections`, the way a
// host's loops do; false when a walk has not ended after `limit` steps. Other
// threads add and erase records meanwhile: a position that goes stale ends
// its walk early. The names delivered are not read: a set stores the names
// of its section and key again, so they belong to the thread that sets.
bool WalkEnds(unsigned long h, const std::vector<std::string>& sections,
              int limit) {
  int steps = 0;
  for (__POSITION* s = cfgFindFirstSectionPosition(h); s != nullptr;) {
    if (++steps > limit) return false;
    (void)cfgFindNextSection(h, s);
  }
  for (const std::string& section : sections) {
    for (__POSITION* k = cfgFindFistKeyPosition(h, section.c_str());
         k != nullptr;) {
      if (++steps > limit) return false;
      const char* name;
      const char* value;
      int attribute;
      cfgFindNextKey(h, section.c_str(), k, name, value, attribute);
    }
  }
  return true;
}

class ThreadsTest : public HostTest {
 protected:
  std::string OwnPath(int t) const {
    return dir_.File("own" + std::to_string(t) + ".cfg");
  }
  static std::string OwnPassword(int t) { return "pw" + std::to_string(t); }

  // One thread's calls. Texts are only read from fields that no other thread
  // stores, as the lifetime rule of returned texts asks.
  void Run(int t, ThreadReport* report) const {
    const std::string own_path = OwnPath(t);
    // Two spellings of the shared file's path.
    const std::string shared_path =
        t % 2 == 0 ? dir_.File("shared.cfg") : dir_.path() + "/./shared.cfg";
    const std::string mine = "T" + std::to_string(t);
    const std::string password = OwnPassword(t);
    std::vector<std::string> all_sections;
    for (int i = 0; i < kThreads; ++i) {
      all_sections.push_back("T" + std::to_string(i));
    }
    unsigned long own = cfgOpenFile(own_path.c_str(), "");
    const unsigned long shared = cfgOpenFile(shared_path.c_str(), "");
    if (own <= 1 || shared <= 1) {
      ++report->failed_opens;
      return;
    }
    if (!cfgSetPassword(own, password.c_str())) ++report->failed_changes;
    for (int n = 0; n < kRounds; ++n) {
      const std::string key = KeyName(n), value = Value(t, n);
      int failed = 0;
      failed += !cfgSetValue(own, "Own", key.c_str(), value.c_str(), 0);
      failed +=
          !cfgSetValue(shared, mine.c_str(), key.c_str(), value.c_str(), 0);
      failed += !cfgSetValue(shared, mine.c_str(), "scratch", n);
      failed += !cfgEraseKey(shared, mine.c_str(), "scratch");
      failed += !cfgSetValue(own, "Scratch", key.c_str(), "1", 1);
      failed += !cfgEraseSection(own, "Scratch");
      failed += !cfgSetValue(own, "Count", "n", n);
      cfgSetKeyMemo(shared, mine.c_str(), key.c_str(), value.c_str());
      cfgSetMemo(shared, value.c_str());
      report->failed_changes += failed;

      if (cfgGetValue(shared, mine.c_str(), key.c_str(), "") != value ||
          cfgGetKeyMemo(shared, mine.c_str(), key.c_str()) != value ||
          cfgGetValue(own, "Own", key.c_str(), "") != value ||
          cfgGetValue(own, "Count", "n", -1L) != n) {
        ++report->wrong_values;
      }
      // Another thread's key: its value may change under this thread, so
      // only whether it is there is looked at.
      const std::string other = "T" + std::to_string((t + 1) % kThreads);
      (void)cfgGetValue(shared, other.c_str(), key.c_str(), 0L);
      if (!WalkEnds(shared, all_sections, 100000) ||
          !WalkEnds(own, {"Own", "Scratch", "Count"}, 100000)) {
        ++report->runaway_walks;
      }

      // One more reference to the shared file, given back at once.
      if (cfgOpenFile(shared_path.c_str(), "") != shared) {
        ++report->failed_opens;
      }
      cfgClose(shared);
      // The own file closed and read again from disk now and then.
      if (n % 10 == 9) {
        cfgClose(own);
        own = cfgOpenFile(own_path.c_str(), password.c_str());
        if (own <= 1) {
          ++report->failed_opens;
          return;
        }
        if (cfgGetValue(own, "Own", key.c_str(), "") != value) {
          ++report->wrong_values;
        }
      }
      if (cfgOpenFile(dir_.File("no/such/folder.cfg").c_str(), "") != 0) {
        ++report->failed_opens;
      }
    }
    cfgClose(own);
    cfgClose(shared);
  }
};

TEST_F(ThreadsTest, OwnAndSharedFilesKeepEveryThreadsKeys) {
  std::vector<ThreadReport> reports(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &reports] { Run(t, &reports[t]); });
  }
  for (std::thread& thread : threads) thread.join();

  FileValues shared;
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_EQ(reports[t].failed_changes, 0);
    EXPECT_EQ(reports[t].failed_opens, 0);
    EXPECT_EQ(reports[t].wrong_values, 0);
    EXPECT_EQ(reports[t].runaway_walks, 0);
    FileValues own;
    for (int n = 0; n < kRounds; ++n) {
      own["Own/" + KeyName(n)] = Value(t, n);
      shared["T" + std::to_string(t) + "/" + KeyName(n)] = Value(t, n);
    }
    EXPECT_EQ(Missing(own, ValuesInFile(OwnPath(t), OwnPassword(t))), Names{});
  }
  EXPECT_EQ(Missing(shared, ValuesInFile(dir_.File("shared.cfg"))), Names{});
}

// Threads walking and reading configurations of their own, each passing
// back the section names its walks hand out, while the library's last
// handle, section and name found change hands between them at every call and
// each thread closes and reopens its file now and then: every value read is
// the thread's own.
TEST_F(ThreadsTest, WalksOfManyHandlesKeepTheirOwnAnswers) {
  constexpr int kSections = 20;  // enough for the names to be indexed
  constexpr int kWalks = 30;
  auto section_name = [](int s) { return "S" + std::to_string(s); };
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string path = dir_.File("walk" + std::to_string(t) + ".cfg");
      unsigned long h = cfgOpenFile(path.c_str(), "");
      for (int s = 0; s < kSections; ++s) {
        if (!cfgSetValue(h, section_name(s).c_str(), "k", Value(t, s).c_str(),
                         0)) {
          ++wrong[t];
        }
      }
      for (int walk = 0; walk < kWalks; ++walk) {
        if (walk % 10 == 9) {  // a new handle for the same file
          cfgClose(h);
          h = cfgOpenFile(path.c_str(), "");
        }
        int s = 0;
        for (__POSITION* at = cfgFindFirstSectionPosition(h); at != nullptr;
             ++s) {
          const char* section = cfgFindNextSection(h, at);
          __POSITION* key = cfgFindFistKeyPosition(h, section);
          const char* name = nullptr;
          const char* value = nullptr;
          int attribute = 0;
          cfgFindNextKey(h, section, key, name, value, attribute);
          const std::string expected = Value(t, s);
          if (value == nullptr || expected != value) ++wrong[t];
          if (expected != cfgGetValue(h, section, "k", "")) ++wrong[t];
          if (expected != cfgGetValue(h, section_name(s).c_str(), "k", "")) {
            ++wrong[t];
          }
        }
        if (s != kSections) ++wrong[t];
      }
      cfgClose(h);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
  }
}

}  // namespace
}  // namespace morvalt_test
