// Several processes with one file open, each setting keys of its own, either
// strictly taking turns or all at once: every set succeeds and the file ends
// up with every process's keys.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "concurrency/child_process.h"
#include "concurrency/host_fixture.h"
#include "persist/locked_edit.h"

namespace morvalt_test {
namespace {

struct WritersCase {
  const char* name;
  int processes;
  int sets;         // by each process
  bool take_turns;  // else all run free from one start signal
};

// Test failures name the case, not its bytes.
void PrintTo(const WritersCase& c, std::ostream* os) { *os << c.name; }

const WritersCase kWriters[] = {
    {"TwoTakingTurns", 2, 100, true},
    {"FourRunningFree", 4, 100, false},
};

class WritersTest : public HostTest,
                    public ::testing::WithParamInterface<WritersCase> {};

std::string KeyName(int process, int n) {
  return "p" + std::to_string(process) + "k" + std::to_string(n);
}

std::string Value(int process, int n) {
  return "value " + std::to_string(process) + "." + std::to_string(n);
}

TEST_P(WritersTest, EverySetSucceedsAndEveryKeyIsInTheFile) {
  const WritersCase& c = GetParam();
  // Under memcheck a save is some fifty times slower, and three writers
  // running free can hold the lock longer than the library's bound; the
  // test is about lost updates, so it waits as long as a set takes there.
  if (std::getenv("MORVALT_UNDER_MEMCHECK") != nullptr) {
    morvalt::SetLockWaitForTesting(std::chrono::minutes(2));
  }
  ASSERT_GT(cfgOpenFile(path_.c_str(), ""), 1u);  // creates the file
  cfgCloseAll();

  Pipe ready;
  // turns[i] lets process i make its next set (taking turns) or its first.
  std::vector<std::unique_ptr<Pipe>> turns;
  for (int i = 0; i < c.processes; ++i)
    turns.push_back(std::make_unique<Pipe>());
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < c.processes; ++i) {
    children.push_back(std::make_unique<Child>([&, i] {
      // Everyone has the file open, and so stale records, before the first
      // set.
      const unsigned long h = cfgOpenFile(path_.c_str(), "");
      ready.Send();
      if (h <= 1) return 100;
      int failed = 0;
      for (int n = 0; n < c.sets; ++n) {
        if ((c.take_turns || n == 0) && !turns[i]->Receive()) return 101;
        const std::string key = KeyName(i, n), value = Value(i, n);
        if (!cfgSetValue(h, "S", key.c_str(), value.c_str(), 0)) ++failed;
        if (c.take_turns) turns[(i + 1) % c.processes]->Send();
      }
      return failed;  // the number of sets that returned false
    }));
  }
  for (int i = 0; i < c.processes; ++i) ASSERT_TRUE(ready.Receive());
  if (c.take_turns) {
    turns[0]->Send();
  } else {
    for (auto& turn : turns) turn->Send();
  }
  for (int i = 0; i < c.processes; ++i) {
    EXPECT_EQ(children[i]->Wait(), 0)
        << "process " << i << ": the number of sets that failed (100: the "
        << "open failed, 101: its turn never came)";
  }

  FileValues expected;
  for (int i = 0; i < c.processes; ++i) {
    for (int n = 0; n < c.sets; ++n)
      expected["S/" + KeyName(i, n)] = Value(i, n);
  }
  const FileValues in_file = ValuesInFile(path_);
  EXPECT_EQ(Missing(expected, in_file), Names{});
  EXPECT_EQ(in_file.size(), expected.size());
  EXPECT_EQ(dir_.Names(), Names{"c.cfg"}) << "a temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Processes, WritersTest, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvalt_test
