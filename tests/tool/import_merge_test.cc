// import --merge against real files: the input's records are added or
// overwrite their namesakes by occurrence, everything else stays, and a
// merge is written once or not at all.

#include <gtest/gtest.h>

#include <iterator>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

class ImportMergeTest : public CfgFileTest {
 protected:
  void SetUp() override {
    CfgFixture fixture;
    fixture.memo = "file memo";
    fixture.sections = {
        {"Main",
         "main memo",
         {{"Port", "42", 1, "port memo"}, {"Title", "Desk", 0, ""}}},
        {"Paths", "", {{"Root", "C:\\", 0, ""}}},
        {"Main", "second main", {{"Port", "43", 1, ""}}},
    };
    WriteFixture(fixture);
  }

  ToolRun Merge(const std::string& input, const std::string& format,
                std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"import", path_, "--merge", "--format",
                                     format};
    args.insert(args.end(), options.begin(), options.end());
    return RunTool(args, input);
  }

  // The section at `index` of the file as it is now.
  const morvalt::Section& SectionAt(size_t index) {
    cfg_ = ReadCfg(path_);
    EXPECT_NE(cfg_, nullptr);
    EXPECT_LT(index, cfg_->sections.size());
    return *std::next(cfg_->sections.begin(), static_cast<long>(index));
  }

  std::unique_ptr<morvalt::Config> cfg_;
};

TEST_F(ImportMergeTest, IniAddsAndOverwritesAndKeepsTheRest) {
  ToolRun run =
      Merge("[main]\nPort = 44\nNew = x\n\n; extra memo\n[Extra]\na = b\n",
            "ini", {"--backup"});
  ASSERT_EQ(run.status, 0) << run.err;
  const morvalt::Section& main = SectionAt(0);
  EXPECT_EQ(cfg_->memo, "file memo");
  ASSERT_EQ(cfg_->sections.size(), 4u);
  EXPECT_EQ(main.name, "Main");  // a matched name keeps its spelling
  EXPECT_EQ(main.memo, "main memo");
  ASSERT_EQ(main.keys.size(), 3u);
  const morvalt::Key& port = main.keys.front();
  EXPECT_EQ(port.value, "44");
  EXPECT_EQ(port.attribute, 1);  // INI has no mark: the key keeps its own
  EXPECT_EQ(port.memo, "port memo");
  EXPECT_EQ(std::next(main.keys.begin())->value, "Desk");
  EXPECT_EQ(main.keys.back().name, "New");
  EXPECT_EQ(SectionAt(1).keys.front().value, "C:\\");
  EXPECT_EQ(SectionAt(2).keys.front().value, "43");
  EXPECT_EQ(SectionAt(3).name, "Extra");
  EXPECT_EQ(SectionAt(3).memo, "extra memo");
  // One save: the backup is the file as it was before the merge.
  EXPECT_EQ(ReadBytes(path_ + "~"), before_);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"app.cfg", "app.cfg~"}));

  // A value that is no integer any more loses the mark.
  ASSERT_EQ(Merge("[Main]\nPort = many\n", "ini").status, 0);
  EXPECT_EQ(SectionAt(0).keys.front().attribute, 0);
}

TEST_F(ImportMergeTest, JsonGivesMemosAndMarksAndNamesakesMatchInOrder) {
  ToolRun run =
      Merge(R"({"memo": "new memo", "sections": [)"
            R"({"name": "Paths", "memo": "p memo", "keys": [)"
            R"({"name": "ROOT", "value": "D:\\", "memo": "root memo"},)"
            R"({"name": "Count", "value": "3", "integer": true}]},)"
            R"({"name": "MAIN"},)"
            R"({"name": "Main", "keys": [{"name": "Port", "value": "45"}]},)"
            R"({"name": "main", "keys": [{"name": "Port", "value": "46"}]}]})",
            "json");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(SectionAt(0).memo, "main memo");  // an empty memo keeps it
  EXPECT_EQ(SectionAt(0).keys.front().value, "42");
  EXPECT_EQ(cfg_->memo, "new memo");
  const morvalt::Section& paths = SectionAt(1);
  EXPECT_EQ(paths.memo, "p memo");
  EXPECT_EQ(paths.keys.front().name, "Root");
  EXPECT_EQ(paths.keys.front().value, "D:\\");
  EXPECT_EQ(paths.keys.front().memo, "root memo");
  EXPECT_EQ(paths.keys.back().attribute, 1);
  // The second namesake goes into the second; JSON says there is no mark.
  EXPECT_EQ(SectionAt(2).keys.front().value, "45");
  EXPECT_EQ(SectionAt(2).keys.front().attribute, 0);
  // The file has no third: it is added.
  ASSERT_EQ(SectionAt(3).name, "main");
  EXPECT_EQ(SectionAt(3).keys.front().value, "46");
}

TEST_F(ImportMergeTest, SectionLimitsTheMergeToOneName) {
  ToolRun run = Merge("; top\n\n[MAIN]\nPort = 50\n[Extra]\na = b\n", "ini",
                      {"--section", "main"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(SectionAt(0).keys.front().value, "50");
  EXPECT_EQ(cfg_->memo, "file memo");
  EXPECT_EQ(cfg_->sections.size(), 3u);

  static const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } kCases[] = {
      {{"import", "@", "--merge", "--format", "ini", "--section", "Nope"},
       1,
       "standard input: no section \"Nope\""},
      {{"import", "@", "--format", "ini", "--section", "Main"}, 2, "--merge"},
  };
  WriteBytes(path_, before_);
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.args;
    args[1] = path_;
    ToolRun refused = RunTool(args, "[Main]\nPort = 1\n");
    EXPECT_EQ(refused.status, c.status) << refused.err;
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    EXPECT_EQ(ReadBytes(path_), before_);
  }
}

TEST_F(ImportMergeTest, AllOrNothing) {
  ToolRun run = Merge("[Main]\nPort = 47\n[Bad]\nk = </key:val>\n", "ini");
  EXPECT_EQ(run.status, 6);
  EXPECT_NE(run.err.find("line 4"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(path_), before_);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"app.cfg"});

  run = Merge("[Main]\nPort = 47\n", "ini", {"--dry-run"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("47"), std::string::npos) << run.out;
  EXPECT_EQ(ReadBytes(path_), before_);

  // A file that is not there yet is made of the input.
  std::string fresh = dir_.File("new.cfg");
  ASSERT_EQ(
      RunTool({"import", fresh, "--merge", "--format", "ini"}, "[S]\nk = v\n")
          .status,
      0);
  EXPECT_EQ(ReadCfg(fresh)->sections.front().keys.front().value, "v");
}

}  // namespace
}  // namespace morvalt_test
