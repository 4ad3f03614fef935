// What each editing and reading command does to a real file, seen through
// the library's own decoder.

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CfgFixture fixture;
    fixture.memo = "file memo";
    fixture.sections = {{"Main",
                         "main memo",
                         {{"Port", "42", 1, "port memo"},
                          {"Title", "  12abc", 0, ""},
                          {"port", "shadowed", 0, ""}}},
                        {"Other", "", {{"K", "v", 0, ""}}},
                        {"main", "shadowed section", {}}};
    WriteBytes(path_, EncodeFixture(fixture));
  }

  // Runs a command that must succeed and returns its output.
  std::string Ok(std::vector<std::string> args) {
    args.insert(args.begin() + 1, path_);
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
    EXPECT_EQ(run.err, "") << args[0];
    return run.out;
  }

  std::unique_ptr<morvalt::Config> Records() { return ReadCfg(path_); }

  TempDir dir_;
  std::string path_ = dir_.File("app.cfg");
};

TEST_F(CommandsTest, GetReadsTextIntegersAndDefaults) {
  static const struct {
    std::vector<std::string> args;
    int status;
    const char* out;
  } kCases[] = {
      {{"get", "Main", "Port"}, 0, "42\n"},
      {{"get", "MAIN", "port"}, 0, "42\n"},  // first match, any case
      {{"get", "Main", "Title"}, 0, "  12abc\n"},
      {{"get", "Main", "Title", "--int"}, 0, "12\n"},
      {{"get", "Other", "K", "--int"}, 0, "0\n"},
      {{"get", "Main", "Nope"}, 1, ""},
      {{"get", "Nope", "Port"}, 1, ""},
      {{"get", "Main", "Nope", "--default", "fallback"}, 0, "fallback\n"},
      {{"get", "Main", "Nope", "--int", "--default", "-5"}, 0, "-5\n"},
      {{"get", "Main", "Nope", "--int", "--default", "x"}, 2, ""},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, path_);
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, c.status) << args[2] << " " << args[3];
    EXPECT_EQ(run.out, c.out) << args[2] << " " << args[3];
    if (c.status == 1) {
      EXPECT_EQ(run.err, "") << "absence is silent";
    }
  }
}

TEST_F(CommandsTest, SetStoresLikeTheLibrarysSetter) {
  Ok({"set", "MAIN", "PORT", "8080", "--int"});
  Ok({"set", "Other", "K", "007"});
  Ok({"set", "New", "Negative", "--int", "--", "-12"});
  Ok({"set", "New", "Text", "--", "-starts with a dash"});
  auto cfg = Records();
  ASSERT_NE(cfg, nullptr);
  const auto& main = cfg->sections.front();
  EXPECT_EQ(main.name, "MAIN");  // the names take the case given
  EXPECT_EQ(main.keys.front().name, "PORT");
  EXPECT_EQ(main.keys.front().value, "8080");
  EXPECT_EQ(main.keys.front().attribute, 1);
  EXPECT_EQ(main.keys.front().memo, "port memo");
  const auto& other = *std::next(cfg->sections.begin());
  EXPECT_EQ(other.keys.front().value, "007");
  EXPECT_EQ(other.keys.front().attribute, 0);
  const auto& added = cfg->sections.back();
  EXPECT_EQ(added.name, "New");
  ASSERT_EQ(added.keys.size(), 2u);
  EXPECT_EQ(added.keys.front().value, "-12");
  EXPECT_EQ(added.keys.front().attribute, 1);
  EXPECT_EQ(added.keys.back().value, "-starts with a dash");

  // A value stored as text loses the integer mark.
  Ok({"set", "Main", "Port", "99"});
  EXPECT_EQ(Records()->sections.front().keys.front().attribute, 0);
}

TEST_F(CommandsTest, SetCreatesAMissingFile) {
  std::string fresh = dir_.File("fresh.cfg");
  ToolRun run = RunTool({"set", fresh, "S", "K", "V"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto cfg = ReadCfg(fresh);
  ASSERT_NE(cfg, nullptr);
  ASSERT_EQ(cfg->sections.size(), 1u);
  EXPECT_EQ(cfg->sections.front().keys.front().value, "V");
}

TEST_F(CommandsTest, MemoReadsAndWritesAtEachLevel) {
  EXPECT_EQ(Ok({"memo"}), "file memo\n");
  EXPECT_EQ(Ok({"memo", "main"}), "main memo\n");
  EXPECT_EQ(Ok({"memo", "Main", "PORT"}), "port memo\n");
  Ok({"memo", "--set", "new file memo\nline two"});
  Ok({"memo", "Other", "--set", "other memo"});
  Ok({"memo", "Other", "K", "--set", "k memo"});
  Ok({"memo", "Main", "--set", ""});
  auto cfg = Records();
  EXPECT_EQ(cfg->memo, "new file memo\nline two");
  EXPECT_EQ(cfg->sections.front().memo, "");
  EXPECT_EQ(std::next(cfg->sections.begin())->memo, "other memo");
  EXPECT_EQ(std::next(cfg->sections.begin())->keys.front().memo, "k memo");
  EXPECT_EQ(Ok({"memo", "Other", "K"}), "k memo\n");
}

TEST_F(CommandsTest, RmAndRenameTakeTheFirstMatch) {
  Ok({"rm", "Main", "PORT"});
  auto cfg = Records();
  ASSERT_EQ(cfg->sections.front().keys.size(), 2u);
  EXPECT_EQ(cfg->sections.front().keys.back().name, "port");  // the namesake

  Ok({"rename", "main", "Title", "Caption"});
  Ok({"rename", "main", "Primary"});
  cfg = Records();
  EXPECT_EQ(cfg->sections.front().name, "Primary");
  EXPECT_EQ(cfg->sections.front().keys.front().name, "Caption");
  EXPECT_EQ(cfg->sections.back().name, "main");  // the namesake stays

  Ok({"rm", "Other"});
  cfg = Records();
  ASSERT_EQ(cfg->sections.size(), 2u);
  EXPECT_EQ(cfg->sections.back().name, "main");
}

TEST_F(CommandsTest, ImportReplacesEverythingAndSavesOnce) {
  ToolRun run = RunTool({"import", path_},
                        R"({"sections": [{"name": "Only", "keys": [)"
                        R"({"name": "n", "value": "1", "integer": true}]}]})");
  ASSERT_EQ(run.status, 0) << run.err;
  auto cfg = Records();
  EXPECT_EQ(cfg->memo, "");
  ASSERT_EQ(cfg->sections.size(), 1u);
  EXPECT_EQ(cfg->sections.front().name, "Only");
  EXPECT_EQ(cfg->sections.front().keys.front().attribute, 1);
  // One save leaves nothing else in the folder.
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"app.cfg"});

  WriteBytes(dir_.File("in.ini"), "; memo\n\n[S]\nk = v\n");
  run = RunTool(
      {"import", path_, "--format", "ini", "--input", dir_.File("in.ini")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Records()->memo, "memo");
}

TEST_F(CommandsTest, EncodingChoosesTheBytesStored) {
  static const struct {
    const char* encoding;
    const char* stored;
  } kCases[] = {
      {"windows-1252", "\x80"},
      {"iso-8859-15", "\xa4"},
      {"utf-8", "\xe2\x82\xac"},
  };
  for (const auto& c : kCases) {
    ToolRun run = RunTool({"set", path_, "Euro", "Sign", "\xe2\x82\xac",
                           "--encoding", c.encoding});
    ASSERT_EQ(run.status, 0) << c.encoding << ": " << run.err;
    EXPECT_EQ(Records()->sections.back().keys.front().value, c.stored)
        << c.encoding;
    EXPECT_EQ(
        RunTool({"get", path_, "Euro", "Sign", "--encoding", c.encoding}).out,
        "\xe2\x82\xac\n")
        << c.encoding;
  }
}

TEST_F(CommandsTest, Version10FilesAreReadAndRewrittenAsVersion20) {
  // Header "QRNCFG v1.0", four non-zero bytes, the length in decimal, then
  // the plain body.
  std::string text =
      "<cfg:mem>old</cfg:mem><sec:nam>S</sec:nam>"
      "<sec:mem></sec:mem><key:nam>K</key:nam>"
      "<key:val>v</key:val><key:att>0</key:att>"
      "<key:mem></key:mem>";
  std::string image =
      EncodeFixture(CfgFixture{"old", {{"S", "", {{"K", "v", 0, ""}}}}});
  std::string header = "QRNCFG v1.0    " + std::to_string(text.size());
  header.resize(30, '\0');
  // The body of a 2.0 file without password is the same zlib stream.
  WriteBytes(path_, header + image.substr(30));
  EXPECT_EQ(Ok({"get", "S", "K"}), "v\n");
  Ok({"set", "S", "K", "w"});
  EXPECT_EQ(ReadBytes(path_).substr(0, 11), "QRNCFG v2.0");
  EXPECT_EQ(Records()->memo, "old");
}

}  // namespace
}  // namespace morvalt_test
