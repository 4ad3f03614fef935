// The input limit: --max-input sizes as written, and every kind of input
// over the limit (a configuration, an import, a script, standard input)
// refused with a message naming the limit, nothing written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/input_file.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

TEST(InputLimitTest, SizesAreReadAndShownInBinaryUnits) {
  static const struct {
    const char* text;
    bool ok;
    uint64_t bytes;
  } kCases[] = {
      {"4096", true, 4096},
      {"1b", true, 1},
      {"64K", true, 64 << 10},
      {"64kib", true, 64 << 10},
      {"512M", true, uint64_t{512} << 20},
      {"1MB", true, 1 << 20},
      {"1G", true, uint64_t{1} << 30},  // 2G is past what 32-bit memory holds
      {"", false, 0},
      {"0", false, 0},  // no input could be read at all
      {"0K", false, 0},
      {"K", false, 0},
      {"-1", false, 0},
      {"1.5M", false, 0},
      {"12x", false, 0},
      {"1T", false, 0},
      {" 1M", false, 0},
      {"99999999999999999999", false, 0},  // beyond 64 bits
      {"9999999999G", false, 0},           // beyond what memory holds
  };
  for (const auto& c : kCases) {
    uint64_t bytes = 0;
    EXPECT_EQ(morvalt::ParseInputSize(c.text, &bytes), c.ok) << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;  // untouched when refused
  }
  EXPECT_EQ(morvalt::DescribeSize(morvalt::kDefaultInputLimit), "256 MiB");
  EXPECT_EQ(morvalt::DescribeSize(uint64_t{3} << 30), "3 GiB");
  EXPECT_EQ(morvalt::DescribeSize(1536), "1536 bytes");
  EXPECT_EQ(morvalt::DescribeSize(1), "1 byte");
}

class InputLimitRunTest : public SmallCfgTest {
 protected:
  void SetUp() override {
    SmallCfgTest::SetUp();
    // Valid inputs of 2000 bytes and more: refused for their size alone.
    std::string json = "{\"memo\": \"" + std::string(2000, 'm') +
                       "\", \"sections\": [{\"name\": \"Main\"}]}";
    WriteBytes(dir_.File("big.json"), json);
    std::string script;
    while (script.size() < 2000) script += "set Main Port 1\n";
    WriteBytes(dir_.File("big.txt"), script);
  }
};

TEST_F(InputLimitRunTest, AnInputOverTheLimitIsRefusedNamingIt) {
  const std::string json = ReadBytes(dir_.File("big.json"));
  static const struct {
    std::vector<std::string> args;  // "@" the configuration, "%" the folder
    bool json_on_stdin;
    const char* named;  // "@" and "%" as in args
  } kCases[] = {
      {{"import", "@", "--input", "%big.json"}, false, "%big.json"},
      {{"import", "@"}, true, "standard input"},
      {{"batch", "@", "--input", "%big.txt"}, false, "%big.txt"},
      // The configuration itself, for reading and for changing.
      {{"show", "@"}, false, "@"},
      {{"set", "@", "Main", "Port", "7"}, false, "@"},
      {{"check", "@"}, false, "@"},
      {{"info", "@"}, false, "@"},
      {{"salvage", "@", "--output", "%new.cfg"}, false, "@"},
  };
  auto expand = [&](std::string text) {
    for (size_t at; (at = text.find_first_of("@%")) != std::string::npos;) {
      text.replace(at, 1, text[at] == '@' ? path_ : dir_.File(""));
    }
    return text;
  };
  const std::vector<std::string> names = dir_.Names();
  for (const auto& c : kCases) {
    ToolCall call;
    for (const std::string& arg : c.args) call.args.push_back(expand(arg));
    // Smaller than each input, larger than the configuration only where
    // the configuration is not the one refused.
    const bool cfg_refused = std::string(c.named) == "@";
    call.args.push_back("--max-input");
    call.args.push_back(cfg_refused ? "16" : "1K");
    if (c.json_on_stdin) call.input = json;
    const std::string what = c.args[0] + " " + c.named;
    ToolRun run = RunTool(call);
    EXPECT_EQ(run.status, 3) << what << ": " << run.err;
    EXPECT_EQ(run.err, "morvalt: " + expand(c.named) + " is larger than the " +
                           (cfg_refused ? "16 bytes" : "1 KiB") +
                           " input limit; --max-input raises it\n")
        << what;
    EXPECT_EQ(run.out, "") << what;
    EXPECT_EQ(ReadBytes(path_), before_) << what;
    EXPECT_EQ(dir_.Names(), names) << what;
  }
}

TEST_F(InputLimitRunTest, AnInputWithinTheLimitIsRead) {
  ToolRun run = RunTool(
      {"import", path_, "--input", dir_.File("big.json"), "--max-input", "2K"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadCfg(path_)->memo == std::string(2000, 'm'));
}

TEST_F(InputLimitRunTest, ASizeThatIsNoneIsAWrongCommandLine) {
  ToolRun run = RunTool({"show", path_, "--max-input", "12x"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("12x is not a size: digits with an optional K, M or "
                         "G, as in 512M"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace morvalt_test
