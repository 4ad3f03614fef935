// Looking and finding (show SECTION, list, find), the pager, and the safety
// nets of the writing subcommands (--dry-run, --backup).

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/posix_only.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// Runs the tool's looking, finding and writing subcommands on one small configuration and compares
// exit status, output and the files left in the folder. SetUp writes that configuration anew for
// each test, and Run puts its path where the subcommands expect it. The read-only cases can
// therefore share one table, while the backup test makes several changes in a row, each building
// on the file the last one left. Status 1 stands for something not found and 2 for a wrong command
// line.
class LookingTest : public CfgFileTest {
 protected:
  void SetUp() override {
    CfgFixture fixture;
    fixture.memo = "file memo";
    // The values are chosen for the searches: "office" occurs once in a value and once in a
    // section name, which lets --values and --names give different results. One value has two
    // lines, and the last section has no keys. The attribute 1 marks the values shown as integers.
    fixture.sections = {
        {"Main", "", {{"Port", "42", 1, ""}, {"Title", "Back office", 0, ""}}},
        {"View", "", {{"Width", "1280", 1, ""}, {"Note", "two\nlines", 0, ""}}},
        {"Empty office", "", {}}};
    WriteFixture(fixture);
  }

  // The path goes in right after the subcommand, so args must hold at least that one word.
  ToolRun Run(std::vector<std::string> args) {
    args.insert(args.begin() + 1, path_);
    return RunTool(args);
  }
};

TEST_F(LookingTest, ShowListAndFind) {
  // An existing section without keys lists as nothing with status 0, while an unknown one gives 1.
  // The -z output has zero bytes inside, so its length is given: 4 + 1 + 4 + 1 + 12 + 1 = 23. show
  // indents the second line of Note by 9, the width of "  Note = ", while find keeps a value on
  // one line and writes the break as \n.
  static const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } kCases[] = {
      {{"show", "view"},
       0,
       "[View]\n  Width = 1280  (integer)\n  Note = two\n         lines\n"},
      {{"show", "Nope"}, 1, ""},
      {{"list"}, 0, "Main\nView\nEmpty office\n"},
      {{"list", "-z"}, 0, std::string("Main\0View\0Empty office\0", 23)},
      {{"list", "MAIN"}, 0, "Port\nTitle\n"},
      {{"list", "Empty office"}, 0, ""},
      {{"list", "Nope"}, 1, ""},
      {{"find", "office"}, 0, "[Main] Title = Back office\n[Empty office]\n"},
      {{"find", "office", "--values"}, 0, "[Main] Title = Back office\n"},
      {{"find", "office", "--names"}, 0, "[Empty office]\n"},
      {{"find", "OFFICE"}, 0, "[Main] Title = Back office\n[Empty office]\n"},
      {{"find", "OFFICE", "--case-sensitive"}, 1, ""},
      {{"find", "port", "--names"}, 0, "[Main] Port = 42\n"},
      {{"find", "port", "--names", "--case-sensitive"}, 1, ""},
      // A glob matches the whole name or value.
      {{"find", "w*"}, 0, "[View] Width = 1280\n"},
      {{"find", "*office"}, 0, "[Main] Title = Back office\n[Empty office]\n"},
      {{"find", "?ort"}, 0, "[Main] Port = 42\n"},
      {{"find", "[0-9][0-9]"}, 0, "[Main] Port = 42\n"},
      {{"find", "[!0-9]*", "--values"},
       0,
       "[Main] Title = Back office\n[View] Note = two\\nlines\n"},
      {{"find", "P*", "--case-sensitive"}, 0, "[Main] Port = 42\n"},
      {{"find", "ort*"}, 1, ""},
      {{"find", "OFFICE", "-i", "--values"}, 0, "[Main] Title = Back office\n"},
      {{"find", "^[0-9]+$", "--regex"},
       0,
       "[Main] Port = 42\n[View] Width = 1280\n"},
      {{"find", "^[0-9]+$"}, 1, ""},  // plain text, not a pattern
      {{"find", "^T", "-E", "--names"}, 0, "[Main] Title = Back office\n"},
      {{"find", "w", "-E", "-i"},
       0,
       "[View] Width = 1280\n[View] Note = two\\nlines\n"},
      {{"find", "(", "--regex"}, 2, ""},
      {{"find", "x", "--names", "--values"}, 2, ""},
  };
  for (const auto& c : kCases) {
    ToolRun run = Run(c.args);
    // list is also run without a further argument, hence the check of the size.
    std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << what;
  }
}

TEST_F(LookingTest, ShowPagesOnlyOnATerminal) {
  if (!kPosix)
    GTEST_SKIP() << "needs a pseudo-terminal, which Windows 7 and Wine lack";
  std::string paged = dir_.File("paged");
  ToolCall call;
  call.args = {"show", path_, "Main", "--color", "never"};
  // This pager writes what it receives to a file, which tells paged text from text sent to the
  // terminal. Colour is turned off so that the file can be compared exactly.
  call.env = {{"PAGER", "cat > " + paged}};
  ToolRun run = RunToolOnTerminal(call, {}, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadBytes(paged),
            "[Main]\n  Port = 42  (integer)\n  Title = Back office\n");
  EXPECT_EQ(run.out.find("Port"), std::string::npos) << run.out;

  // Not on a terminal, or with --no-pager: straight to standard output.
  WriteBytes(paged, "");
  run = RunTool(call);
  EXPECT_EQ(ReadBytes(paged), "");
  EXPECT_NE(run.out.find("Port = 42"), std::string::npos);
  call.args.push_back("--no-pager");
  run = RunToolOnTerminal(call, {}, {});
  EXPECT_EQ(ReadBytes(paged), "");
  EXPECT_NE(run.out.find("Port = 42"), std::string::npos);
}

TEST_F(LookingTest, DryRunPrintsTheDiffAndWritesNothing) {
  std::string before = ReadBytes(path_);
  // Only the passwd run at the end needs this file, but it must exist from the start because each
  // case compares the folder's full list of names.
  WriteBytes(dir_.File("pw"), "new\n");
  static const struct {
    std::vector<std::string> args;
    std::string input;
    std::string out;  // after the two header lines
  } kCases[] = {
      {{"set", "Main", "Port", "8080", "--dry-run"},
       "",
       "@@ -1,7 +1,7 @@\n memo: file memo\n \n [Main]\n-  Port = 42  "
       "(integer)\n+  Port = 8080  (integer)\n   Title = Back office\n \n"
       " [View]\n"},
      {{"memo", "--set", "new memo", "-n"},
       "",
       "@@ -1,4 +1,4 @@\n-memo: file memo\n+memo: new memo\n \n [Main]\n"
       "   Port = 42  (integer)\n"},
      {{"rm", "View", "-n"},
       "",
       "@@ -4,9 +4,4 @@\n   Port = 42  (integer)\n   Title = Back office\n"
       " \n-[View]\n-  Width = 1280  (integer)\n-  Note = two\n-         "
       "lines\n-\n [Empty office]\n"},
      {{"rename", "Empty office", "Spare", "-n"},
       "",
       "@@ -9,4 +9,4 @@\n   Note = two\n          lines\n \n-[Empty "
       "office]\n+[Spare]\n"},
      {{"import", "-n"},
       R"({"sections": [{"name": "Main"}]})",
       "@@ -1,12 +1 @@\n-memo: file memo\n-\n [Main]\n-  Port = 42  "
       "(integer)\n-  Title = Back office\n-\n-[View]\n-  Width = 1280  "
       "(integer)\n-  Note = two\n-         lines\n-\n-[Empty office]\n"},
      {{"set", "Main", "Port", "42", "-n"}, "", ""},  // no change
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, path_);
    ToolRun run = RunTool(args, c.input);
    EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
    // A change that alters nothing prints nothing, not even the two header lines.
    std::string expected = c.out.empty() ? ""
                                         : "--- " + path_ + "\n+++ " + path_ +
                                               " (after the change)\n" + c.out;
    EXPECT_EQ(run.out, expected) << args[0];
    EXPECT_EQ(ReadBytes(path_), before) << args[0];
    // An exact list, so a backup or a temporary file left behind would fail the test as well.
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"app.cfg", "pw"}));
  }
  ToolRun run = RunTool(
      {"passwd", path_, "--new-password-file", dir_.File("pw"), "--dry-run"});
  // A new password changes nothing in the text being compared, so a sentence takes the place of
  // the diff.
  EXPECT_EQ(run.out, path_ + ": the password would be set\n");
  EXPECT_EQ(ReadBytes(path_), before);
}

// The backup has one fixed name, the path with "~" added, and holds the file as it was before the
// latest successful change made with --backup. Each such change replaces the backup of the one
// before.
TEST_F(LookingTest, BackupKeepsThePreviousFile) {
  std::string first = ReadBytes(path_);
  ToolRun run = Run({"set", "Main", "Port", "1", "--backup"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(path_ + "~"), first);
  std::string second = ReadBytes(path_);
  // Makes sure that the file really changed; otherwise the next comparison could not tell a new
  // backup from the old one.
  EXPECT_NE(second, first);
  run = Run({"rm", "View", "--backup"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(path_ + "~"), second);
  // A failed change writes no backup either.
  std::string third = ReadBytes(path_);
  run = Run({"rm", "Nope", "--backup"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadBytes(path_ + "~"), second);
  EXPECT_EQ(ReadBytes(path_), third);
  // Without --backup the old backup stays as it was.
  run = Run({"set", "Main", "Port", "2"});
  // The file has changed once more since, but the backup still holds the state from before View
  // was removed.
  EXPECT_EQ(ReadBytes(path_ + "~"), second);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"app.cfg", "app.cfg~"}));
}

}  // namespace
}  // namespace morvalt_test
