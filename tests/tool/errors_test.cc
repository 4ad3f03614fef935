// Every error: its exit status, one line on stderr naming the file and the
// reason, nothing on stdout, and the file's bytes as they were (no
// temporary file left either).

#include <gtest/gtest.h>

#include <cstdio>

#include "support/file_bytes.h"
#include "support/posix_only.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// Runs commands that must fail, each on a file in a chosen starting state, and checks that the
// failure is reported and nothing is changed. StartBytes turns the state into file contents; the
// table test writes them, runs the tool and compares the report, the bytes and the folder listing
// with what was there before. Two further tests provoke failures in writing, one of the
// configuration file and one of the standard output. Each table row and each test has its own
// folder, so none depends on another.
enum class Start { kPlain, kProtected, kNotCfg, kDamaged, kMissing };

// For kMissing the result is empty and no file is written. The table test still compares it with
// what is read back, so a file created by mistake shows up in the folder listing instead.
std::string StartBytes(Start start) {
  CfgFixture fixture;
  fixture.sections = {{"Main", "", {{"Port", "42", 1, ""}}}};
  switch (start) {
    case Start::kPlain:
      return EncodeFixture(fixture);
    case Start::kProtected:
      // Rows that open this file successfully must pass the same "pw" in their environment.
      return EncodeFixture(fixture, "pw");
    case Start::kNotCfg:
      return "[Main]\nPort=42\nThis is an INI file, not a configuration.\n";
    case Start::kDamaged: {
      std::string image = EncodeFixture(fixture);
      // XOR with a value other than zero is sure to change the byte. Offset 40 lies past the
      // 30-byte header, so the file is still recognised and the error is damage, not a bad header.
      image[40] = static_cast<char>(image[40] ^ 0x55);
      return image;
    }
    case Start::kMissing:
      break;
  }
  // Only kMissing gets here; the other states return from the switch.
  return std::string();
}

// Rows are grouped by exit status. An import checks the file it would replace as well as its
// input, so a file that is no configuration gives 4 even with valid JSON. Sections and keys in
// import messages are counted from 1. The value 2147483648 is one more than the largest signed
// 32-bit integer, and an import refuses "07" for a marked key where set would rewrite such digits.
TEST(ErrorsTest, EachErrorHasItsStatusAndMessageAndWritesNothing) {
  using Env = std::vector<std::pair<std::string, std::string>>;
  static const struct {
    Start start;
    std::vector<std::string> args;  // "@" stands for the file
    // Variables for this one run, as name and value. A password set for a file that has none is an
    // error too, not ignored.
    Env env;
    // Standard input for the run. It can serve just one purpose, so a row asking for both the
    // import text and the password from it must fail with 2.
    std::string input;
    int status;
    // A part of the message is enough, which leaves room for details such as the JSON parser's own
    // wording. Each "@" in it stands for the file's path.
    const char* message;
  } kCases[] = {
      // 1: absent
      {Start::kPlain, {"rm", "@", "Nope"}, {}, "", 1, "@: no section \"Nope\""},
      {Start::kPlain,
       {"rm", "@", "Main", "Nope"},
       {},
       "",
       1,
       "@: no key \"Nope\" in section \"Main\""},
      {Start::kPlain,
       {"rename", "@", "Main", "Nope", "X"},
       {},
       "",
       1,
       "no key \"Nope\""},
      {Start::kPlain, {"rename", "@", "Nope", "X"}, {}, "", 1, "no section"},
      {Start::kPlain,
       {"memo", "@", "Main", "Nope", "--set", "x"},
       {},
       "",
       1,
       "no key \"Nope\""},
      {Start::kPlain, {"memo", "@", "Nope"}, {}, "", 1, "no section \"Nope\""},
      // 2: command line
      {Start::kPlain,
       {"frobnicate", "@"},
       {},
       "",
       2,
       "unknown subcommand \"frobnicate\" (see --help)"},
      {Start::kPlain, {"get", "@", "Main"}, {}, "", 2, "KEY is required"},
      {Start::kPlain,
       {"show", "@", "--encoding", "ebcdic"},
       {},
       "",
       2,
       "unknown encoding ebcdic"},
      {Start::kPlain, {"export", "@", "--format", "xml"}, {}, "", 2, "xml"},
      {Start::kMissing,
       {"import", "@", "--format", "ini", "--password-file", "-"},
       {},
       "[S]\nk = v\n",
       2,
       "the input and --password-file cannot both be standard input"},
      {Start::kPlain,
       {"show", "@", "--password", "pw"},
       {},
       "",
       2,
       "--password"},
      // 3: cannot read
      {Start::kMissing,
       {"show", "@"},
       {},
       "",
       3,
       "cannot open @: No such file or directory"},
      {Start::kMissing, {"rm", "@", "Main"}, {}, "", 3, "cannot open @"},
      {Start::kPlain,
       {"show", "@", "--password-file", "@.nope"},
       {},
       "",
       3,
       "cannot open @.nope: No such file or directory"},
      {Start::kPlain,
       {"import", "@", "--input", "@.nope"},
       {},
       "",
       3,
       "cannot open @.nope"},
      // 4: not a configuration file, or damaged
      {Start::kNotCfg,
       {"show", "@"},
       {},
       "",
       4,
       "@: not a configuration file: bad header magic"},
      {Start::kNotCfg,
       {"set", "@", "Main", "Port", "1"},
       {},
       "",
       4,
       "not a configuration file"},
      {Start::kNotCfg,
       {"import", "@"},
       {},
       "{}",
       4,
       "not a configuration file"},
      {Start::kDamaged,
       {"get", "@", "Main", "Port"},
       {},
       "",
       4,
       "@: damaged file: "},
      // 5: passwords
      {Start::kProtected,
       {"show", "@"},
       {{"MORVALT_PASSWORD", "nope"}},
       "",
       5,
       "@: wrong password"},
      {Start::kProtected,
       {"show", "@"},
       {},
       "",
       5,
       "@: has a password; give it with --password-file, MORVALT_PASSWORD or "
       "on a terminal"},
      {Start::kPlain,
       {"show", "@"},
       {{"MORVALT_PASSWORD", "pw"}},
       "",
       5,
       "@ has no password, but MORVALT_PASSWORD is set"},
      {Start::kProtected,
       {"passwd", "@"},
       {{"MORVALT_PASSWORD", "pw"}},
       "",
       5,
       "no terminal to type the new password on"},
      // 6: texts and numbers the file cannot hold
      {Start::kPlain,
       {"set", "@", "Main", "a</key:nam>b", "v"},
       {},
       "",
       6,
       "the key name contains \"</key:nam>\", which the file cannot hold"},
      {Start::kPlain,
       {"set", "@", "</sec:nam>", "k", "v"},
       {},
       "",
       6,
       "the section name contains"},
      {Start::kPlain,
       {"set", "@", "Main", "Port", "</key:val>"},
       {},
       "",
       6,
       "the value contains"},
      {Start::kPlain,
       {"set", "@", "Main", "Port", "12x", "--int"},
       {},
       "",
       6,
       "the value \"12x\" is not a 32-bit integer"},
      {Start::kPlain,
       {"set", "@", "Main", "Port", "2147483648", "--int"},
       {},
       "",
       6,
       "not a 32-bit integer"},
      {Start::kPlain,
       {"set", "@", "Main", "Port", "\xe4\xb8\xad"},
       {},
       "",
       6,
       "the value has a character windows-1252 cannot hold (U+4E2D)"},
      {Start::kPlain,
       {"memo", "@", "--set", "</cfg:mem>"},
       {},
       "",
       6,
       "the memo contains \"</cfg:mem>\""},
      {Start::kPlain,
       {"memo", "@", "Main", "Port", "--set", "</key:mem>"},
       {},
       "",
       6,
       "\"</key:mem>\""},
      {Start::kPlain,
       {"rename", "@", "Main", "a</sec:nam>"},
       {},
       "",
       6,
       "the new name contains"},
      {Start::kPlain,
       {"import", "@"},
       {},
       R"({"sections": [{"name": "A"}, {"name": "B", "keys": [)"
       R"({"name": "k", "value": "</key:val>"}]}]})",
       6,
       "@: section 2 \"B\", key 1 \"k\": the value contains \"</key:val>\""},
      {Start::kPlain,
       {"import", "@"},
       {},
       R"({"sections": [{"name": "A", "keys": [)"
       R"({"name": "k", "value": "07", "integer": true}]}]})",
       6,
       "key 1 \"k\": marked as an integer, but the value \"07\""},
      {Start::kPlain,
       {"import", "@"},
       {},
       R"({"memo": "a\u0000b"})",
       6,
       "the file memo contains a zero character"},
      // 7: import input
      {Start::kPlain,
       {"import", "@"},
       {},
       "{\"sections\": [",
       7,
       "standard input: not valid JSON: "},
      {Start::kPlain,
       {"import", "@"},
       {},
       R"({"sectoins": []})",
       7,
       "standard input: unknown member \"sectoins\""},
      {Start::kPlain,
       {"import", "@"},
       {},
       R"({"sections": [{"memo": ""}]})",
       7,
       "standard input: section 1: missing member \"name\""},
      {Start::kPlain,
       {"import", "@"},
       {},
       R"({"sections": [{"name": "S", "keys": [{"name": "k", "integer": 1}]}]})",
       7,
       "section 1, key 1: \"integer\" must be true or false"},
      {Start::kPlain,
       {"import", "@", "--format", "ini"},
       {},
       "[S]\nno equals\n",
       7,
       "standard input: line 2: expected NAME = VALUE"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    std::string path = dir.File("app.cfg");
    std::string before = StartBytes(c.start);
    if (c.start != Start::kMissing) WriteBytes(path, before);
    // Taken after the starting file is written, so that any name added later, such as a temporary
    // file, makes the comparison at the end fail.
    std::vector<std::string> names_before = dir.Names();
    ToolCall call;
    for (const std::string& arg : c.args) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // "@.nope" becomes the path with ".nope" added, while an "@" further inside an argument is
      // kept.
      call.args.push_back(arg.rfind('@', 0) == 0 ? path + arg.substr(1) : arg);
    }
    call.env = c.env;
    call.input = c.input;
    std::string message = c.message;
    // Unlike in the arguments, "@" is replaced wherever it stands. The path must not contain one,
    // as each search begins again at the start.
    for (size_t at; (at = message.find('@')) != std::string::npos;) {
      message.replace(at, 1, path);
    }
    std::string what = c.args[0] + " " + message;

    ToolRun run = RunTool(call);
    EXPECT_EQ(run.status, c.status) << what << "\n" << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << what << "\n"
                                                        << run.err;
    // The prefix must open the output, so nothing may be printed before the message.
    EXPECT_EQ(run.err.rfind("morvalt: ", 0), 0u) << what;
    // Exactly one newline means one error gives one line, with no usage text or second message
    // after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1)
        << what << ": " << run.err;
    // Output begun before the failure would also count as an error here: a script must not receive
    // half a result.
    EXPECT_EQ(run.out, "") << what;
    EXPECT_EQ(ReadBytes(path), before) << what;
    // Equal bytes alone would not show a file left beside the original, nor one created empty
    // where none was.
    EXPECT_EQ(dir.Names(), names_before) << what;
  }
}

// A size limit on the process makes the write fail partway, after the new contents have been
// prepared. The old file must survive, which rules out writing over it in place.
TEST(ErrorsTest, AFailedWriteLeavesTheFileAndNoTemporary) {
  if (!kPosix) GTEST_SKIP() << "Windows has no file size limit (RLIMIT_FSIZE)";
  TempDir dir;
  std::string path = dir.File("app.cfg");
  std::string before = StartBytes(Start::kPlain);
  WriteBytes(path, before);
  ToolCall call;
  // A value that does not compress, so that the new file is large.
  std::string value;
  // A fixed seed gives the same text on every run, and the unsigned state wraps at 32 bits by
  // definition.
  for (uint32_t state = 1; value.size() < 4000;) {
    state = state * 1103515245 + 12345;
    // The upper bits are used because the low bits of such a generator repeat quickly. The
    // remainder is 0 to 89, so the characters run from "!" to "z", printable and without blanks.
    // In the first step the state is 1103527590, its upper half 16838, the remainder 8 and the
    // character ")".
    value += static_cast<char>('!' + (state >> 16) % 90);
  }
  call.args = {"set", path, "Main", "Long", value};
  // Characters drawn from 90 carry about 6.5 bits each, so 4000 of them still need some 3,200
  // bytes when compressed, well above this limit.
  call.file_size_limit = 200;  // the new file would be larger
  ToolRun run = RunTool(call);
  EXPECT_EQ(run.status, 8) << run.err;
  EXPECT_EQ(run.err, "morvalt: cannot write " + path + ": File too large\n");
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"app.cfg"});

  // With --backup the backup of the change before stays: FILE~ is written
  // only once the save has succeeded.
  WriteBytes(path + "~", "the backup of the change before");
  // The size limit set above still holds for this second run, so the save fails again, this time
  // with an older backup at stake.
  call.args.push_back("--backup");
  run = RunTool(call);
  EXPECT_EQ(run.status, 8) << run.err;
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(ReadBytes(path + "~"), "the backup of the change before");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"app.cfg", "app.cfg~"}));
  std::remove((path + "~").c_str());

  // A new file in a folder that is not there.
  run = RunTool({"set", dir.File("gone/new.cfg"), "S", "K", "V"});
  EXPECT_EQ(run.status, 8);
  // The message must name the file the user asked for, and the missing folder is reported instead
  // of being created.
  EXPECT_NE(run.err.find("cannot write " + dir.File("gone/new.cfg") +
                         ": No such file or directory"),
            std::string::npos)
      << run.err;
}

TEST(ErrorsTest, AnOutputThatCannotBeWrittenIsReported) {
  TempDir dir;
  WriteBytes(dir.File("app.cfg"), StartBytes(Start::kPlain));
  ToolCall call;
  call.args = {"export", dir.File("app.cfg")};
  // This Linux device can be opened like a file but fails writes with "no space left". Opening the
  // output therefore succeeds, and the tool has to notice the error when it writes.
  call.stdout_path = "/dev/full";
  ToolRun run = RunTool(call);
  // The same status as for a configuration file that cannot be written, though here only the
  // output was lost.
  EXPECT_EQ(run.status, 8);
  EXPECT_EQ(run.err,
            "morvalt: cannot write the output: No space left on device\n");
}

}  // namespace
}  // namespace morvalt_test
