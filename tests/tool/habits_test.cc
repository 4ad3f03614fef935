// A shell user's habits: a configuration piped in as "-", and an empty file
// made by touch taken as a new configuration.

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// Checks two ways of naming a configuration that is no ordinary file: "-" for standard input and a
// file of zero bytes. For "-", before_ is piped in, and commands that read must accept it while
// those that write must refuse it. The empty file is followed through a sequence of commands, each
// relying on the state the one before left.
class HabitsTest : public SmallCfgTest {};

TEST_F(HabitsTest, ReadingSubcommandsReadStandardInput) {
  static const struct {
    std::vector<std::string> args;  // "-" is the configuration
    std::string out;                // what it prints, or a part of it
  } kCases[] = {
      {{"show", "-"}, "[Main]\n  Port = 42  (integer)\n"},
      {{"get", "-", "main", "port"}, "42\n"},
      {{"list", "-"}, "Main\n"},
      {{"find", "-", "PORT"}, "[Main] Port = 42\n"},
      {{"check", "-"}, "-: ok (1 section, 1 key)\n"},
      {{"info", "-"}, "sections:    1\n"},
      {{"export", "-"}, "\"name\": \"Port\""},
  };
  for (const auto& c : kCases) {
    ToolRun run = RunTool(c.args, before_);
    EXPECT_EQ(run.status, 0) << c.args[0] << ": " << run.err;
    // A search and not a comparison, because some rows hold only a part of the output, such as one
    // line of info.
    EXPECT_NE(run.out.find(c.out), std::string::npos)
        << c.args[0] << ": " << run.out;
  }
}

TEST_F(HabitsTest, WritingSubcommandsRefuseStandardInput) {
  // The first entry spells out its type because the loop cannot deduce one from bare braces.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"set", "-", "A", "b", "c"},
        {"rm", "-", "Main"},
        {"rename", "-", "Main", "Top"},
        {"memo", "-", "--set", "x"},
        {"import", "-"},
        {"batch", "-"}}) {
    // The input is the same that the reading commands accept, so the refusal is due to "-" and not
    // to the content.
    ToolRun run = RunTool(args, before_);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_NE(run.err.find("a change needs the file's name"), std::string::npos)
        << args[0] << ": " << run.err;
  }
  EXPECT_FALSE(Exists("-"));
}

TEST_F(HabitsTest, AnEmptyFileIsANewConfiguration) {
  const std::string note = "morvalt: note: " + path_ +
                           " is empty; taken as a new, empty configuration\n";
  WriteBytes(path_, "");
  ToolRun get = RunTool({"get", path_, "A", "b"});
  EXPECT_EQ(get.status, 1);
  // The note does not decide the status: get ends with 1 because the key is absent, and check with
  // 0.
  EXPECT_EQ(get.err, note);
  ToolRun check = RunTool({"check", path_});
  EXPECT_EQ(check.status, 0) << check.err;
  ToolRun set = RunTool({"set", path_, "A", "b", "c"});
  EXPECT_EQ(set.status, 0) << set.err;
  // The note appears again, so the commands before this one left the file empty. After this write
  // it has content, and the last get must be silent.
  EXPECT_EQ(set.err, note);
  ToolRun got = RunTool({"get", path_, "A", "b"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "c\n");
  EXPECT_EQ(got.err, "");
}

}  // namespace
}  // namespace morvalt_test
