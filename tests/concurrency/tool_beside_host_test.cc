// The real morvalt tool editing a file that a host holds open: the tool's
// edits survive the host's next change and show in the host's records, and
// parallel runs of the tool lose nothing.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <memory>
#include <string>
#include <vector>

#include "concurrency/host_fixture.h"
#include "concurrency/tool_process.h"
#include "support/file_bytes.h"

namespace morvalt_test {
namespace {

class ToolBesideHostTest : public HostTest {
 protected:
  // Starts `morvalt set <file> Tool k<n> v<n>`.
  std::unique_ptr<ToolProcess> StartSet(int n) {
    const std::string number = std::to_string(n);
    return std::make_unique<ToolProcess>(
        std::vector<std::string>{"set", path_, "Tool", "k" + number,
                                 "v" + number},
        ErrorFile(n));
  }
  std::string ErrorFile(int n) const {
    return dir_.File("tool" + std::to_string(n) + ".err");
  }
};

TEST_F(ToolBesideHostTest, ToolEditSurvivesTheHostsNextChange) {
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  ASSERT_TRUE(cfgSetValue(h, "Host", "a", "1", 0));
  ASSERT_EQ(StartSet(0)->Wait(), 0) << ReadBytes(ErrorFile(0));

  EXPECT_TRUE(cfgSetValue(h, "Host", "b", "2", 0));
  EXPECT_STREQ(cfgGetValue(h, "Tool", "k0", "missing"), "v0");
  const FileValues expected = {
      {"Host/a", "1"}, {"Host/b", "2"}, {"Tool/k0", "v0"}};
  EXPECT_EQ(Missing(expected, ValuesInFile(path_)), Names{});
}

TEST_F(ToolBesideHostTest, ParallelToolRunsAndTheHostKeepEveryKey) {
  constexpr int kRuns = 40;
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  std::vector<std::unique_ptr<ToolProcess>> runs;
  for (int n = 0; n < kRuns; ++n) runs.push_back(StartSet(n));
  // The host changes the file while the tools run.
  EXPECT_TRUE(cfgSetValue(h, "Host", "h", "host", 0));

  FileValues expected = {{"Host/h", "host"}};
  for (int n = 0; n < kRuns; ++n) {
    EXPECT_EQ(runs[n]->Wait(), 0)
        << "run " << n << ": " << ReadBytes(ErrorFile(n));
    expected["Tool/k" + std::to_string(n)] = "v" + std::to_string(n);
  }
  EXPECT_EQ(Missing(expected, ValuesInFile(path_)), Names{});
}

}  // namespace
}  // namespace morvalt_test
