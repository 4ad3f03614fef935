// morvalt batch: the script's words as a shell would split them, its lines
// refused with their place, and the real binary applying a script all or
// nothing in one write.

#include <gtest/gtest.h>

#include "forms/batch_script.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "system/tool_error.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

using morvalt::BatchCommand;
using morvalt::ParseBatchScript;
using morvalt::SplitScript;

// The words of each line as [word] [word] ..., a line per command, each
// led by its line number.
std::string Split(const std::string& script) {
  // A word that is empty prints as [], so '' can be told from no word at all, and a newline kept
  // inside a word shows up as a line break in the result. The name "s" is passed only because
  // SplitScript needs one; no expected text contains it.
  std::string out;
  for (const morvalt::ScriptLine& line : SplitScript(script, "s")) {
    out += std::to_string(line.line) + ":";
    for (const std::string& word : line.words) out += " [" + word + "]";
    out += "\n";
  }
  return out;
}

// The number before each command is the line it starts on, so a quoted line break or a backslash
// at a line's end still moves the count on: in "set S \\\n  K v\nrm S" the joined command is 1 and
// rm is 3. A # opens a comment only at the start of a word, which is why a#b stays whole. Nothing
// is expanded: $HOME, ~ and * come through as typed. A CRLF counts as one line end and becomes a
// plain newline inside quotes.
TEST(BatchScriptTest, SplitsWordsAsAShellDoes) {
  const struct {
    const char* script;
    const char* words;
  } kCases[] = {
      {"set Main Port 42", "1: [set] [Main] [Port] [42]\n"},
      {"  set\tMain  Port 42  \n\n\nrm X\n",
       "1: [set] [Main] [Port] [42]\n"
       "4: [rm] [X]\n"},
      {"set S K 'a  b' \"c  d\"", "1: [set] [S] [K] [a  b] [c  d]\n"},
      {"set S K ''", "1: [set] [S] [K] []\n"},
      {"set S K \"\"x", "1: [set] [S] [K] [x]\n"},
      {"set S K a'b c'\"d\"e", "1: [set] [S] [K] [ab cde]\n"},
      {"set S K 'it''s'", "1: [set] [S] [K] [its]\n"},
      {"set S K \"it's\"", "1: [set] [S] [K] [it's]\n"},
      {"set S K 'a\\nb\\'", "1: [set] [S] [K] [a\\nb\\]\n"},
      {"set S K \"q\\\"q \\\\ \\$ \\` \\n\"",
       "1: [set] [S] [K] [q\"q \\ $ ` \\n]\n"},
      {"set S K a\\ b \\'c\\\" \\#", "1: [set] [S] [K] [a b] ['c\"] [#]\n"},
      {"set S K $HOME ~ * `x`", "1: [set] [S] [K] [$HOME] [~] [*] [`x`]\n"},
      {"# a comment\nset S K v # and one after\n#", "2: [set] [S] [K] [v]\n"},
      {"set S K a#b", "1: [set] [S] [K] [a#b]\n"},
      {"set S K '# kept'", "1: [set] [S] [K] [# kept]\n"},
      {"set S K 'two\nlines'\nrm S",
       "1: [set] [S] [K] [two\nlines]\n"
       "3: [rm] [S]\n"},
      {"set S \\\n  K v\nrm S", "1: [set] [S] [K] [v]\n3: [rm] [S]\n"},
      {"set S K \"a\\\nb\"", "1: [set] [S] [K] [ab]\n"},
      {"set S K v\r\nrm 'a\r\nb'\r\n",
       "1: [set] [S] [K] [v]\n"
       "2: [rm] [a\nb]\n"},
      {"\n\n  rm X", "3: [rm] [X]\n"},
      {"", ""},
  };
  // Each expected text is the full output, so an extra, lost or wrongly numbered command fails the
  // case, and the script is printed to tell which one it was.
  for (const auto& c : kCases) {
    EXPECT_EQ(Split(c.script), c.words) << c.script;
  }
}

// A refusal as the tool prints it, or "" when the script is accepted.
std::string Refusal(const std::string& script) {
  // The kind is checked without stopping the test, so a refusal of the wrong kind still has its
  // text compared by the caller. An accepted script gives "", which matches no row of the refusal
  // table and so fails there.
  try {
    ParseBatchScript(script, "edits.txt");
  } catch (const morvalt::ToolError& error) {
    EXPECT_EQ(error.kind(), morvalt::ErrorKind::kBadInput) << script;
    return error.what();
  }
  return "";
}

TEST(BatchScriptTest, RefusesWhatIsNoCommandWithItsLine) {
  const struct {
    const char* script;
    const char* refusal;
  } kCases[] = {
      {"set S K v\nget S K",
       "edits.txt:2: unknown command \"get\"; a line is "
       "set, rm, rename or memo"},
      {"SET S K v",
       "edits.txt:1: unknown command \"SET\"; a line is set, rm, "
       "rename or memo"},
      {"set S K", "edits.txt:1: set SECTION KEY VALUE, not set with 2 words"},
      {"set S K v w",
       "edits.txt:1: set SECTION KEY VALUE, not set with 4 "
       "words"},
      {"rm", "edits.txt:1: rm SECTION [KEY], not rm with 0 words"},
      {"rm S K L", "edits.txt:1: rm SECTION [KEY], not rm with 3 words"},
      {"rename S",
       "edits.txt:1: rename SECTION NEWNAME or rename SECTION KEY "
       "NEWNAME, not rename with 1 word"},
      {"memo",
       "edits.txt:1: memo [SECTION [KEY]] TEXT, not memo with 0 "
       "words"},
      {"memo S K T U",
       "edits.txt:1: memo [SECTION [KEY]] TEXT, not memo with "
       "4 words"},
      {"set S K v --int --text",
       "edits.txt:1: set takes --int or --text, not "
       "both"},
      {"rm S --int",
       "edits.txt:1: unknown option --int of rm (it takes none; "
       "a value that starts with -- goes after --)"},
      {"set S K --40",
       "edits.txt:1: unknown option --40 of set (it takes "
       "--int, --text, --existing; a value that starts with -- "
       "goes after --)"},
      {"\n\nset S K 'open\n\n",
       "edits.txt:3: the single quote opened here is "
       "not closed"},
      {"set S K \"open\\\"",
       "edits.txt:1: the double quote opened here is not "
       "closed"},
      {"rm S\nrm \\", "edits.txt:2: a backslash ends the script"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Refusal(c.script), c.refusal) << c.script;
  }
}

TEST(BatchScriptTest, TakesEachCommandsOwnOptionsAnywhereBeforeTwoDashes) {
  // The script starts with a UTF-8 byte order mark, which must become part of neither the first
  // verb nor the line count.
  std::vector<BatchCommand> commands = ParseBatchScript(
      "\xEF\xBB\xBF"
      "set --int S K 7 --existing\n"
      "set S K -- --int\n"
      "set S K -40 --text\n"
      "rename --allow-duplicate S T\n"
      "memo ''\n",
      "s");
  // The checks below index the vector up to 4, so the test has to stop here when the count is
  // wrong.
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[0].verb, BatchCommand::Verb::kSet);
  EXPECT_EQ(commands[0].args, (std::vector<std::string>{"S", "K", "7"}));
  EXPECT_TRUE(commands[0].integer);
  EXPECT_TRUE(commands[0].existing);
  EXPECT_FALSE(commands[0].text);
  // After -- the word --int is the value itself, so it lands in args and the integer flag stays
  // off.
  EXPECT_EQ(commands[1].args, (std::vector<std::string>{"S", "K", "--int"}));
  EXPECT_FALSE(commands[1].integer);
  // One leading dash does not make an option, so a negative number needs no -- before it.
  EXPECT_EQ(commands[2].args, (std::vector<std::string>{"S", "K", "-40"}));
  EXPECT_TRUE(commands[2].text);
  EXPECT_EQ(commands[3].verb, BatchCommand::Verb::kRename);
  EXPECT_TRUE(commands[3].allow_duplicate);
  EXPECT_EQ(commands[4].verb, BatchCommand::Verb::kMemo);
  // The quoted empty text counts as one argument. That is what separates clearing a memo from a
  // bare memo, which is refused for having 0 words.
  EXPECT_EQ(commands[4].args, (std::vector<std::string>{""}));
  EXPECT_EQ(commands[4].line, 5u);
}

// The records of a file as one line each, to compare whole files.
std::string Describe(const morvalt::Config& cfg) {
  // Names, values and memos are printed as the bytes held in the records, in stored order, so a
  // comparison also catches a changed order or a wrong conversion to the file's code page. Any
  // attribute other than 0 is shown as an integer.
  std::string out = "memo=" + cfg.memo + "\n";
  for (const morvalt::Section& section : cfg.sections) {
    out += "[" + section.name + "] memo=" + section.memo + "\n";
    for (const morvalt::Key& key : section.keys) {
      out += "  " + key.name + "=" + key.value +
             (key.attribute != 0 ? " (integer)" : "") + " memo=" + key.memo +
             "\n";
    }
  }
  return out;
}

// Each test starts from the same small file and drives the tool through Batch, then checks the
// outcome either by the file's raw bytes, when nothing may change, or by Records, when the content
// should.
class BatchTest : public CfgFileTest {
 protected:
  BatchTest() : CfgFileTest("desk.cfg") {}

  // The records are chosen for the cases that use them: Port carries the integer mark and a memo,
  // to see both survive a new value; Title is plain text to rename or collide with; Legacy is a
  // whole section to remove.
  void SetUp() override {
    CfgFixture fixture;
    fixture.memo = "file memo";
    fixture.sections = {
        {"Main",
         "",
         {{"Port", "42", 1, "port memo"}, {"Title", "Front desk", 0, ""}}},
        {"Legacy", "", {{"Old", "1", 0, ""}}}};
    WriteFixture(fixture);
  }

  // The script goes to the tool's standard input, and `extra` follows the file name on the command
  // line. Tests that pass --input leave `script` empty.
  ToolRun Batch(const std::string& script,
                std::vector<std::string> extra = {}) {
    ToolCall call;
    call.args = {"batch", path_};
    call.args.insert(call.args.end(), extra.begin(), extra.end());
    call.input = script;
    return RunTool(call);
  }

  std::string Records() {
    // A file that cannot be read gives a text no test expects, so the comparison fails with a
    // message and a null pointer is never followed.
    auto cfg = ReadCfg(path_);
    return cfg ? Describe(*cfg) : "(unreadable)";
  }
};

// Later commands depend on earlier ones: the memo for Caption finds its key only because the
// rename came first, and View exists for Name because the set of Offset made it. "main port" in
// lower case must reach the existing Port, keeping its spelling, integer mark and memo.
TEST_F(BatchTest, AppliesEveryCommandInOrderInOneWrite) {
  const std::string before = ReadBytes(path_);
  ToolRun run = Batch(
      "# desk moved\n"
      "set Main Title 'Front desk (east)'\n"
      "set main port 8080\n"
      "set View Offset -40 --int\n"
      "rename Main Title Caption\n"
      "memo Main Caption \"shown \\\"on top\\\"\"\n"
      "memo Main 'the main\nsection'\n"
      "rm Legacy\n"
      "memo ''\n"
      "set View Name caf\xC3\xA9\n",
      {"--backup"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // The é typed as the two UTF-8 bytes C3 A9 is stored as the single byte E9, and the file memo is
  // empty after memo ''.
  EXPECT_EQ(Records(),
            "memo=\n"
            "[Main] memo=the main\nsection\n"
            "  Port=8080 (integer) memo=port memo\n"
            "  Caption=Front desk (east) memo=shown \"on top\"\n"
            "[View] memo=\n"
            "  Offset=-40 (integer) memo=\n"
            "  Name=caf\xE9 memo=\n");
  // The backup is the file before the whole script: no write came between.
  EXPECT_EQ(ReadBytes(path_ + "~"), before);
}

// A failure anywhere leaves the file as it was, whatever the commands
// before it did in memory.
TEST_F(BatchTest, AppliesAllOrNothing) {
  const std::string before = ReadBytes(path_);
  const std::string good = "set Main Title changed\nrm Legacy\n";
  // An @ in `err` stands for the file's path, known only at run time. An empty `err` means that
  // only the start of the message is checked. Status 1 is expected for a section or key that is
  // not there, 6 for a change that is refused, such as 99999999999, which is above the 32-bit
  // limit of 2147483647, and 7 for a script that does not parse. That last message names no
  // configuration file.
  const struct {
    std::string script;
    int status;
    std::string err;
  } kCases[] = {
      {good + "rm Nope", 1,
       "morvalt: @: standard input:3: no section \"Nope\"\n"},
      {good + "rm Main Nope", 1,
       "morvalt: @: standard input:3: no key \"Nope\" in section \"Main\"\n"},
      {good + "set Other K v --existing", 1,
       "morvalt: @: standard input:3: no section \"Other\"\n"},
      {good + "set Main Port abc", 6,
       "morvalt: @: standard input:3: the key \"Port\" is marked as an "
       "integer, but the value \"abc\" is not a 32-bit integer (--text "
       "stores it as text)\n"},
      {good + "rename Main Port title", 6,
       "morvalt: @: standard input:3: section \"Main\" has a key \"title\" "
       "already (--allow-duplicate renames all the same)\n"},
      {good + "set Main Title 'a</key:val>b'", 6, ""},
      {good + "set Main Title \xE2\x82\xAC\xF0\x9F\x98\x80", 6, ""},
      {good + "set Main Port --int 99999999999", 6, ""},
      {good + "frobnicate", 7,
       "morvalt: standard input:3: unknown command \"frobnicate\"; a line "
       "is set, rm, rename or memo\n"},
      // What another command removed is gone for the next one.
      {"rm Legacy\nset Legacy Old 2 --existing", 1,
       "morvalt: @: standard input:2: no section \"Legacy\"\n"},
  };
  // The cases share one file without rewriting it, which works because each of them must leave it
  // untouched.
  for (const auto& c : kCases) {
    ToolRun run = Batch(c.script);
    EXPECT_EQ(run.status, c.status) << c.script << "\n" << run.err;
    std::string err = c.err;
    for (size_t at; (at = err.find('@')) != std::string::npos;) {
      err.replace(at, 1, path_);
    }
    if (!err.empty()) {
      EXPECT_EQ(run.err, err) << c.script;
    } else {
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix.
      EXPECT_EQ(run.err.rfind("morvalt: " + path_ + ": standard input:3: ", 0),
                0u)
          << c.script << "\n"
          << run.err;
    }
    // Comparing bytes is stricter than comparing records: even a rewrite with equal records but
    // different bytes would fail.
    EXPECT_EQ(ReadBytes(path_), before) << c.script;
    EXPECT_FALSE(Exists(path_ + "~"));
  }
}

TEST_F(BatchTest, ReadsTheScriptFromInputAndShowsADryRun) {
  const std::string before = ReadBytes(path_);
  const std::string script = dir_.File("edits.txt");
  // The CRLF line ends check that a script file is split like standard input; a carriage return
  // left on 43 would spoil the integer.
  WriteBytes(script, "set Main Port 43\r\nrm Legacy\r\n");
  ToolRun run = Batch("", {"--input", script, "--dry-run"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("-  Port = 42  (integer)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("+  Port = 43  (integer)"), std::string::npos);
  EXPECT_NE(run.out.find("-[Legacy]"), std::string::npos);
  // The dry run printed its changes but must not have written them. The next run repeats the
  // script without --dry-run and does write.
  EXPECT_EQ(ReadBytes(path_), before);

  run = Batch("", {"--input", script});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Records(),
            "memo=file memo\n"
            "[Main] memo=\n"
            "  Port=43 (integer) memo=port memo\n"
            "  Title=Front desk memo=\n");

  WriteBytes(script, "set Main Port 44\nrm Nope\n");
  run = Batch("", {"--input", script});
  EXPECT_EQ(run.status, 1);
  // With --input the message names the script's own path where it otherwise says "standard input".
  EXPECT_EQ(run.err,
            "morvalt: " + path_ + ": " + script + ":2: no section \"Nope\"\n");

  // A script file that does not exist has its own status, 3.
  run = Batch("", {"--input", dir_.File("none.txt")});
  EXPECT_EQ(run.status, 3) << run.err;
  // Here the script and the password would both have to come from standard input, so the call is
  // refused with status 2.
  run = Batch("rm Legacy", {"--password-file", "-"});
  EXPECT_EQ(run.status, 2) << run.err;
}

TEST_F(BatchTest, CreatesAMissingFileButNotForAnEmptyScript) {
  const std::string fresh = dir_.File("fresh.cfg");
  ToolCall call;
  call.args = {"batch", fresh};
  // A comment and a blank line make no command, so the run succeeds and there is nothing to create
  // a file for.
  call.input = "# nothing yet\n\n";
  ToolRun run = RunTool(call);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Exists(fresh));

  // The set creates section A, which the memo on the next line then needs.
  call.input = "set A k v\nmemo A 'section a'\n";
  run = RunTool(call);
  ASSERT_EQ(run.status, 0) << run.err;
  auto cfg = ReadCfg(fresh);
  ASSERT_NE(cfg, nullptr);
  EXPECT_EQ(Describe(*cfg), "memo=\n[A] memo=section a\n  k=v memo=\n");

  // A file with a password takes it for the whole script.
  WriteBytes(path_, EncodeFixture(CfgFixture{}, "pw"));
  call.args = {"batch", path_};
  call.input = "set A k v\n";
  // The file was written with no sections, so finding one after reading it back with the same
  // password shows that the script was applied.
  call.env = {{"MORVALT_PASSWORD", "pw"}};
  run = RunTool(call);
  ASSERT_EQ(run.status, 0) << run.err;
  cfg = ReadCfg(path_, "pw");
  ASSERT_NE(cfg, nullptr);
  EXPECT_EQ(cfg->sections.size(), 1u);
}

}  // namespace
}  // namespace morvalt_test
