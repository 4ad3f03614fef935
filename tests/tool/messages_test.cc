// The messages for what a person gets wrong: each names the mistake and
// how to write it, on one line, with the usual exit status.

#include <gtest/gtest.h>

#include <sstream>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// Runs the tool on a table of wrong command lines and bad inputs, then on alias names and
// --version. Each row's placeholders are expanded in the arguments and in the expected message
// alike, so both name the same path. A row has to leave stdout empty and e.cfg as it was. Where
// the message offers a full command line, that line is cut out and run as well, so a hint cannot
// lead into another usage error.
TEST(MessagesTest, EachMistakeGetsItsHint) {
  TempDir dir;
  std::string path = dir.File("e.cfg");
  // At the start e.cfg holds only Main with its key Port, so View is a new section and "Main.Port"
  // is a section that cannot be found.
  WriteBytes(path, EncodeFixture({"", {{"Main", "", {{"Port", "1", 1, ""}}}}}));
  WriteBytes(dir.File("t.ini"), "[Main]\nPort = 1\n");
  using Env = std::vector<std::pair<std::string, std::string>>;
  static const struct {
    std::vector<std::string> args;  // "@" is e.cfg, "%" the folder
    Env env;
    std::string input;
    // In these rows 2 is a command line that cannot be used, 1 a missing section, 4 a file that is
    // no configuration, 5 a password problem, 6 a value that cannot be stored and 7 import text
    // that cannot be read.
    int status;
    const char* message;  // the whole line after "morvalt: "
  } kCases[] = {
      {{"@", "show"},
       {},
       "",
       2,
       "the subcommand comes before the file: morvalt show @"},
      {{"shwo", "@"},
       {},
       "",
       2,
       "unknown subcommand \"shwo\"; did you mean show? (see --help)"},
      {{"rnm", "@"},
       {},
       "",
       2,
       "unknown subcommand \"rnm\"; did you mean rm? (see --help)"},
      {{"imp", "@"},
       {},
       "",
       2,
       "unknown subcommand \"imp\"; did you mean import? (see --help)"},
      {{"set", "@", "View", "Z", "-x"},
       {},
       "",
       2,
       "VALUE is required; a value that starts with a dash goes after --: "
       "morvalt set @ View Z -- -x (see --help)"},
      {{"get", "@", "Main", "Port", "--password", "n3w"},
       {},
       "",
       2,
       "The following arguments were not expected: n3w --password; "
       "passwords are never "
       "taken from the command line: give --password-file PATH, set "
       "MORVALT_PASSWORD, or type it at the prompt (see --help)"},
      // Put after --, -x would be one argument too many.
      {{"get", "@", "Main", "Port", "-x"},
       {},
       "",
       2,
       "The following argument was not expected: -x; -x is not an option of "
       "get (see --help)"},
      {{"ls", "@", "Main", "Port"},
       {},
       "",
       2,
       "The following argument was not expected: Port (see --help)"},
      {{"lst", "@"},
       {},
       "",
       2,
       "unknown subcommand \"lst\"; did you mean list? (see --help)"},
      // Never a command that writes for a slip on one that looks.
      {{"sow", "@"},
       {},
       "",
       2,
       "unknown subcommand \"sow\"; did you mean show? (see --help)"},
      {{"lss", "@"},
       {},
       "",
       2,
       "unknown subcommand \"lss\"; did you mean list? (see --help)"},
      {{"get", "@", "Main.Port"},
       {},
       "",
       2,
       "KEY is required; a section and a key are separate arguments, write: "
       "morvalt get @ Main Port (see --help)"},
      {{"rm", "@", "Main.Port"},
       {},
       "",
       1,
       "@: no section \"Main.Port\" (a section and a key are separate "
       "arguments, write: Main Port)"},
      {{"show", "@"},
       {{"MORVALT_PASSWORD", "x"}},
       "",
       5,
       "@ has no password, but MORVALT_PASSWORD is set"},
      {{"import", "@", "--input", "%t.ini"},
       {},
       "",
       7,
       "%t.ini: expected an object (for INI input, give --format ini)"},
      {{"import", "@"}, {}, "; memo\n\n[Main]\n", 7, nullptr},
      {{"set", "@", "Main", "Port", "\xe4\xb8\xad", "--text"},
       {},
       "",
       6,
       "@: the value has a character windows-1252 cannot hold (U+4E2D)"},
      {{"set", "@", "Main", "Port", "12x", "--int"},
       {},
       "",
       6,
       "@: the value \"12x\" is not a 32-bit integer"},
      {{"show", "%t.ini"},
       {},
       "",
       4,
       "%t.ini: not a configuration file: shorter than its header (it is "
       "text; to make a configuration of JSON or INI text, use morvalt "
       "import, with --format ini for INI)"},
  };
  for (const auto& c : kCases) {
    auto expand = [&](std::string text) {
      // The search starts at the front in each round, so it relies on paths that hold neither sign
      // themselves. "%t.ini" has no slash of its own: dir.File("") has to bring the separator.
      for (size_t at; (at = text.find_first_of("@%")) != std::string::npos;) {
        text.replace(at, 1, text[at] == '@' ? path : dir.File(""));
      }
      return text;
    };
    ToolCall call;
    for (const std::string& arg : c.args) call.args.push_back(expand(arg));
    call.env = c.env;
    call.input = c.input;
    // Read again for each row, not once for the table, because the rerun below may write: set @
    // View Z -- -x is a valid command.
    std::string before = ReadBytes(path);
    ToolRun run = RunTool(call);
    std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
    if (c.message != nullptr) {
      EXPECT_EQ(run.err, "morvalt: " + expand(c.message) + "\n") << what;
    } else {
      EXPECT_NE(run.err.find("(for INI input, give --format ini)"),
                std::string::npos)
          << run.err;
    }
    EXPECT_EQ(run.out, "") << what;
    EXPECT_EQ(ReadBytes(path), before) << what;
    // A command line the hint suggests runs without another usage error.
    size_t suggested = run.err.find(": morvalt ");
    // The "morvalt: " that opens the message does not match, since its colon comes after the name.
    if (suggested != std::string::npos) {
      // Ten is the length of ": morvalt ", so the line begins at the subcommand. Where there is no
      // "(see --help)", find gives npos and the next substr keeps everything.
      std::string line = run.err.substr(suggested + 10);
      line = line.substr(0, line.find(" (see --help)"));
      line = line.substr(0, line.find('\n'));
      ToolCall again;
      // The words are split at white space with no quoting, so the path of the folder must not
      // contain a space.
      std::istringstream words(line);
      for (std::string word; words >> word;) again.args.push_back(word);
      ToolRun rerun = RunTool(again);
      EXPECT_NE(rerun.status, 2) << line << ": " << rerun.err;
    }
  }
}

// The calls build on each other: mv turns Main into Top, delete takes Top's only key, and remove
// still finds the emptied section, since a missing one would give status 1. Only then has ls
// nothing to print.
TEST(MessagesTest, HabitualNamesRunTheirSubcommand) {
  TempDir dir;
  std::string path = dir.File("a.cfg");
  WriteBytes(path, EncodeFixture({"", {{"Main", "", {{"Port", "1", 1, ""}}}}}));
  EXPECT_EQ(RunTool({"ls", path}).out, "Main\n");
  EXPECT_EQ(RunTool({"cat", path}).out, RunTool({"show", path}).out);
  EXPECT_EQ(RunTool({"mv", path, "Main", "Top"}).status, 0);
  EXPECT_EQ(RunTool({"delete", path, "Top", "Port"}).status, 0);
  EXPECT_EQ(RunTool({"remove", path, "Top"}).status, 0);
  EXPECT_EQ(RunTool({"ls", path}).out, "");
  std::string help = RunTool({"--help"}).out;
  for (const char* names :
       {"list, ls", "show, cat", "rm, delete, remove", "rename, mv"}) {
    // The line break and two spaces pin the names to the start of a help line. The space after
    // them rules out a further alias, which would follow a comma.
    EXPECT_NE(help.find(std::string("\n  ") + names + " "), std::string::npos)
        << names;
  }
}

TEST(MessagesTest, VersionNamesTheTool) {
  ToolRun run = RunTool({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("morvalt ", 0), 0u) << run.out;
  // Two dots fit a number of three parts, such as 1.2.3; a full stop after it would make three.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '.'), 2) << run.out;
}

}  // namespace
}  // namespace morvalt_test
