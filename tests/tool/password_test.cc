// Passwords from a file, from the environment and from the terminal (a
// pseudo-terminal here), never echoed; and passwd setting, changing and
// removing one.

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/posix_only.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// Locks a small configuration with a non-ASCII password and hands the tool passwords by file,
// environment and terminal. The tool is given UTF-8, while the fixture and ReadCfg take the
// windows-1252 bytes, so a success also proves the conversion. SetUp writes the file anew for each
// test, so a password changed in one does not reach the next. Within a test the steps often depend
// on the password the step before left behind.
class PasswordTest : public CfgFileTest {
 protected:
  PasswordTest() : CfgFileTest("locked.cfg") {}

  void SetUp() override {
    CfgFixture fixture;
    fixture.sections = {{"Main", "", {{"Port", "42", 1, ""}}}};
    WriteFixture(fixture, "p\xe4ss");  // "päss" in windows-1252
  }

  ToolRun Get(std::vector<std::pair<std::string, std::string>> env,
              std::vector<std::string> extra = {}) {
    ToolCall call;
    call.args = {"get", path_, "Main", "Port"};
    call.args.insert(call.args.end(), extra.begin(), extra.end());
    call.env = std::move(env);
    return RunTool(call);
  }

  // Five bytes here against four in the fixture, since the second letter is c3 a4 in UTF-8 and e4
  // in windows-1252.
  const std::string typed_ = "p\xc3\xa4ss";  // what a UTF-8 terminal sends
};

TEST_F(PasswordTest, FromAFileWithoutItsTrailingLineBreak) {
  static const struct {
    const char* content;
    int status;
  } kCases[] = {
      {"p\xc3\xa4ss", 0},
      {"p\xc3\xa4ss\n", 0},
      {"p\xc3\xa4ss\r\n", 0},
      {"p\xc3\xa4ss\n\n", 5},  // only one line break is dropped
      {"p\xc3\xa4ss ", 5},
      {"", 5},
  };
  for (const auto& c : kCases) {
    WriteBytes(dir_.File("pw"), c.content);
    // No password is set in the environment, so the outcome depends on the file's content alone.
    ToolRun run = Get({}, {"--password-file", dir_.File("pw")});
    EXPECT_EQ(run.status, c.status) << c.content << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.out, "42\n");
    }
  }
}

TEST_F(PasswordTest, FromTheEnvironmentUnlessAFileIsGiven) {
  EXPECT_EQ(Get({{"MORVALT_PASSWORD", typed_}}).out, "42\n");
  // Shows that "other" fails by itself; the run below gives the same value beside the right file
  // and succeeds, so the file is not passed over for it.
  EXPECT_EQ(Get({{"MORVALT_PASSWORD", "other"}}).status, 5);
  WriteBytes(dir_.File("pw"), typed_);
  ToolRun run = Get({{"MORVALT_PASSWORD", "other"}},
                    {"--password-file", dir_.File("pw")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The password is not in the code page: it cannot be the file's.
  run = Get({{"MORVALT_PASSWORD", "\xe4\xb8\xad"}});
  // Status 6 and not the 5 of a wrong password: the character is at fault, not the match.
  EXPECT_EQ(run.status, 6);
  EXPECT_NE(run.err.find("the password from MORVALT_PASSWORD has a character"),
            std::string::npos)
      << run.err;
}

TEST_F(PasswordTest, FromAPromptWithoutEcho) {
  if (!kPosix)
    GTEST_SKIP() << "needs a pseudo-terminal, which Windows 7 and Wine lack";
  ToolCall call;
  call.args = {"get", path_, "Main", "Port"};
  ToolRun run =
      RunToolOnTerminal(call, {"Password for " + path_ + ": "}, {typed_});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("42"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(typed_), std::string::npos) << "echoed: " << run.out;

  run = RunToolOnTerminal(call, {"Password for "}, {"wrong"});
  EXPECT_EQ(run.status, 5);
  // On the terminal the error message arrives in run.out, together with the prompt.
  EXPECT_NE(run.out.find("wrong password"), std::string::npos) << run.out;

  // No prompt for a file without a password.
  CfgFixture fixture;
  fixture.sections = {{"S", "", {{"K", "v", 0, ""}}}};
  WriteBytes(dir_.File("open.cfg"), EncodeFixture(fixture));
  call.args = {"get", dir_.File("open.cfg"), "S", "K"};
  run = RunToolOnTerminal(call, {}, {});
  EXPECT_EQ(run.status, 0);
  // The terminal turns the line break into \r\n. Comparing the whole output also shows that no
  // prompt came before the value.
  EXPECT_EQ(run.out, "v\r\n");
}

TEST_F(PasswordTest, PasswdTypedTwiceOnTheTerminal) {
  if (!kPosix)
    GTEST_SKIP() << "needs a pseudo-terminal, which Windows 7 and Wine lack";
  ToolCall call;
  call.args = {"passwd", path_};
  // The current password comes from the environment, so the terminal is asked only for the new
  // one, twice.
  call.env = {{"MORVALT_PASSWORD", typed_}};
  ToolRun run = RunToolOnTerminal(
      call, {"New password for " + path_ + ": ", "Repeat the new password: "},
      {"n\xc3\xa9w", "n\xc3\xa9w"});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("n\xc3\xa9w"), std::string::npos) << run.out;
  // The typed c3 a9 has to be stored as the single windows-1252 byte e9.
  EXPECT_NE(ReadCfg(path_, "n\xe9w"), nullptr);

  std::string before = ReadBytes(path_);
  // The run above changed the password, so the current one is now the new one; with the old one
  // the run could not test the differing answers.
  call.env = {{"MORVALT_PASSWORD", "n\xc3\xa9w"}};
  run = RunToolOnTerminal(call, {"New password", "Repeat"}, {"one", "two"});
  EXPECT_EQ(run.status, 5);
  EXPECT_NE(run.out.find("the new passwords differ"), std::string::npos);
  EXPECT_EQ(ReadBytes(path_), before);
}

TEST_F(PasswordTest, PasswdFromAFileSetsChangesAndRemoves) {
  WriteBytes(dir_.File("old"), typed_ + "\n");
  WriteBytes(dir_.File("new"), "fresh\n");
  ToolRun run = RunTool({"passwd", path_, "--password-file", dir_.File("old"),
                         "--new-password-file", dir_.File("new")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadCfg(path_, "fresh"), nullptr);

  // The one line break is dropped, which leaves an empty new password, and that removes the
  // protection.
  WriteBytes(dir_.File("empty"), "\n");
  run = RunTool({"passwd", path_, "--password-file", dir_.File("new"),
                 "--new-password-file", dir_.File("empty")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadCfg(path_, ""), nullptr);
  EXPECT_EQ(RunTool({"get", path_, "Main", "Port"}).out, "42\n");

  // Too long to store: refused, nothing changes.
  std::string before = ReadBytes(path_);
  // One byte more than the longest password that can be stored. The file has no password by now,
  // so the call below gives no current one.
  WriteBytes(dir_.File("long"), std::string(256, 'x'));
  run = RunTool({"passwd", path_, "--new-password-file", dir_.File("long")});
  EXPECT_EQ(run.status, 6);
  EXPECT_NE(run.err.find("longer than 255 bytes"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadBytes(path_), before);
}

// The same import runs twice: without the password it is refused, with it the new section comes in
// and the file still opens with the old password.
TEST_F(PasswordTest, ImportKeepsThePasswordOfTheFile) {
  ToolCall call;
  call.args = {"import", path_};
  call.input = R"({"sections": [{"name": "New"}]})";
  ToolRun run = RunTool(call);
  EXPECT_EQ(run.status, 5) << "imported without the password";
  call.env = {{"MORVALT_PASSWORD", typed_}};
  run = RunTool(call);
  ASSERT_EQ(run.status, 0) << run.err;
  auto cfg = ReadCfg(path_, "p\xe4ss");
  ASSERT_NE(cfg, nullptr);
  EXPECT_EQ(cfg->sections.front().name, "New");
}

TEST_F(PasswordTest, ANewFileTakesTheGivenPassword) {
  ToolCall call;
  call.args = {"set", dir_.File("new.cfg"), "S", "K", "V"};
  call.env = {{"MORVALT_PASSWORD", "given"}};
  ASSERT_EQ(RunTool(call).status, 0);
  EXPECT_NE(ReadCfg(dir_.File("new.cfg"), "given"), nullptr);
  // An empty password opens a file that has none, so null here shows that the new file is really
  // locked.
  EXPECT_EQ(ReadCfg(dir_.File("new.cfg"), ""), nullptr);
}

}  // namespace
}  // namespace morvalt_test
