// show and both exports against checked-in golden files (set
// MORVALT_UPDATE_GOLDEN=1 to rewrite them after a deliberate change), and
// colour only where it belongs.

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/posix_only.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// gtest builds a new object for each test, so SetUp writes the configuration afresh and a test may
// overwrite path_ without changing what the next one reads.
class GoldenTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteBytes(path_, EncodeFixture(GoldenFixture())); }

  // Declared before path_, whose initialiser calls dir_.File: members are initialised in this
  // order, so swapping the two would use dir_ before it is built.
  TempDir dir_;
  std::string path_ = dir_.File("golden.cfg");
};

TEST_F(GoldenTest, OutputMatchesTheGoldenFiles) {
  static const struct {
    std::vector<std::string> args;
    // Two rows name export.json, so a plain export must give the same bytes as --format json.
    const char* golden;
  } kCases[] = {
      {{"show"}, "show.txt"},
      {{"export"}, "export.json"},
      {{"export", "--format", "json"}, "export.json"},
      {{"export", "--format", "ini"}, "export.ini"},
  };
  for (const auto& c : kCases) {
    // The command comes first, then the file, then the options: {"export", "--format", "ini"} runs
    // as export, path_, --format, ini.
    std::vector<std::string> args = {c.args[0], path_};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 0) << c.golden << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.golden;
    EXPECT_EQ(run.out, Golden(c.golden, run.out)) << c.golden;
  }
}

TEST_F(GoldenTest, EmptyConfigurationShowsNothingButTheMark) {
  WriteBytes(path_, EncodeFixture(CfgFixture{}));
  EXPECT_EQ(RunTool({"show", path_}).out, "");
  EXPECT_EQ(RunTool({"export", path_}).out,
            "{\n  \"memo\": \"\",\n  \"sections\": []\n}\n");
  // The INI export's first line says how the rest is written.
  EXPECT_EQ(RunTool({"export", path_, "--format", "ini"}).out,
            "; morvalt INI export 1\n");
}

TEST_F(GoldenTest, ColourOnlyOnATerminalAndWithoutNoColor) {
  // The terminal sequence for bold; finding it anywhere in the output counts as coloured.
  const std::string kBold = "\033[1m";
  static const struct {
    bool terminal;
    std::vector<std::pair<std::string, std::string>> env;
    // nullptr leaves --color off the command line.
    const char* colour_option;
    bool coloured;
  } kCases[] = {
      {true, {}, nullptr, true},
      {true, {{"NO_COLOR", "1"}}, nullptr, false},
      {true, {{"NO_COLOR", ""}}, nullptr, true},  // empty means unset
      {true, {}, "never", false},
      {false, {}, nullptr, false},
      {false, {}, "always", true},
  };
  for (const auto& c : kCases) {
    // No pseudo-terminal on Windows: only the pipe cases run there.
    if (c.terminal && !kPosix) continue;
    ToolCall call;
    call.args = {"show", path_};
    if (c.colour_option != nullptr) {
      call.args.insert(call.args.end(), {"--color", c.colour_option});
    }
    call.env = c.env;
    // Added to the call's own copy, so c.env[0] is still NO_COLOR when the label below reads it.
    call.env.push_back({"PAGER", ""});  // the colours, not a pager's
    ToolRun run = c.terminal ? RunToolOnTerminal(call, {}, {}) : RunTool(call);
    std::string where = std::string(c.terminal ? "terminal" : "pipe") +
                        (c.env.empty() ? "" : " NO_COLOR=" + c.env[0].second) +
                        " --color=" + (c.colour_option ? c.colour_option : "");
    EXPECT_EQ(run.status, 0) << where;
    // Must be found in coloured and plain runs alike, so no escape code may split the header; it
    // also keeps an empty output from passing the plain cases.
    EXPECT_NE(run.out.find("[Main]"), std::string::npos) << where;
    EXPECT_EQ(run.out.find(kBold) != std::string::npos, c.coloured) << where;
  }
}

}  // namespace
}  // namespace morvalt_test
