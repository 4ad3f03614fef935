// What each editing and reading command does to a real file, seen through
// the library's own decoder.

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// Runs the tool's commands against app.cfg in a temporary folder and checks the exit status, what
// is printed and the records that end up in the file. gtest calls SetUp before each test, and some
// table loops call it again so that a row starts from the untouched fixture. Commands that must
// succeed with nothing on the error stream can go through Ok(), which puts in the path; elsewhere
// the tests call RunTool directly. Records() decodes the file as it is at that moment, so it must
// come after the command whose effect is checked.
class CommandsTest : public CfgFileTest {
 protected:
  // The namesakes that differ only in letter case ("Port" and "port", "Main" and "main") show
  // which match a command takes: a lookup that ran on to the last one would meet "shadowed". The
  // order matters too, as the tests reach records by front(), back() and std::next().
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
    WriteFixture(fixture);
  }

  // Runs a command that must succeed and returns its output.
  std::string Ok(std::vector<std::string> args) {
    // The path goes right after the subcommand, so {"get", "Main", "Port"} becomes get, path,
    // Main, Port. `args` must hold at least the subcommand, or begin() + 1 would be past the end.
    args.insert(args.begin() + 1, path_);
    ToolRun run = RunTool(args);
    // These are EXPECT and not ASSERT because a fatal gtest assertion returns void and would not
    // compile in a function that returns a string.
    EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
    EXPECT_EQ(run.err, "") << args[0];
    return run.out;
  }

  // The caller owns the result, and references into its sections last only as long as it is held.
  std::unique_ptr<morvalt::Config> Records() { return ReadCfg(path_); }
};

TEST_F(CommandsTest, GetReadsTextIntegersAndDefaults) {
  // With --int the value is read up to the first character that does not fit: "  12abc" gives 12
  // and "v", which has no digits, gives 0. A missing name gives status 1 unless --default steps
  // in, and a default must itself be an integer under --int, so "x" is a usage error, status 2.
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
    // Only absence has to be silent. The row with status 2 leaves the error text unchecked.
    if (c.status == 1) {
      EXPECT_EQ(run.err, "") << "absence is silent";
    }
  }
}

TEST_F(CommandsTest, SetStoresValuesAndKeepsWhatWasNotNamed) {
  // "MAIN" and "PORT" must find the first "Main" and its first key, not add new ones or reach the
  // namesakes.
  Ok({"set", "MAIN", "PORT", "8080", "--int"});
  Ok({"set", "Other", "K", "007"});
  // The "--" ends the options, so "-12" is taken as the value. That is why --int stands before it.
  Ok({"set", "New", "Negative", "--int", "--", "-12"});
  Ok({"set", "New", "Text", "--", "-starts with a dash"});
  auto cfg = Records();
  ASSERT_NE(cfg, nullptr);
  // A reference into `cfg`, which stays alive to the end of the test.
  const auto& main = cfg->sections.front();
  EXPECT_EQ(main.name, "Main");  // existing names keep their letter case
  EXPECT_EQ(main.keys.front().name, "Port");
  EXPECT_EQ(main.keys.front().value, "8080");
  EXPECT_EQ(main.keys.front().attribute, 1);
  EXPECT_EQ(main.keys.front().memo, "port memo");
  const auto& other = *std::next(cfg->sections.begin());
  // "007" keeps its zeros because K carries no integer mark; a marked key would have its value
  // rewritten as a plain number.
  EXPECT_EQ(other.keys.front().value, "007");
  EXPECT_EQ(other.keys.front().attribute, 0);
  // New sections go to the end, behind the shadowed "main". Both commands that name "New" must
  // land in this one section, hence the two keys.
  const auto& added = cfg->sections.back();
  EXPECT_EQ(added.name, "New");  // new names take the case given
  ASSERT_EQ(added.keys.size(), 2u);
  EXPECT_EQ(added.keys.front().value, "-12");
  EXPECT_EQ(added.keys.front().attribute, 1);
  EXPECT_EQ(added.keys.back().value, "-starts with a dash");
}

TEST_F(CommandsTest, SetKeepsTheIntegerMarkUnlessTold) {
  // Port starts as 42, marked; Title "  12abc", unmarked.
  static const struct {
    // The mark decides how a value without options is treated: "+0077" is stored as 77, and "wide"
    // is refused with status 6, leaving 42 in place. --text lifts the check and clears the mark,
    // even for a value such as "5" that would pass as an integer.
    std::vector<std::string> args;
    int status;
    const char* value;  // Port's value afterwards
    int attribute;
  } kCases[] = {
      {{"set", "main", "port", "1280"}, 0, "1280", 1},  // mark kept
      {{"set", "Main", "Port", "+0077"}, 0, "77", 1},   // as an integer
      {{"set", "Main", "Port", "wide"}, 6, "42", 1},    // refused
      {{"set", "Main", "Port", "wide", "--text"}, 0, "wide", 0},
      {{"set", "Main", "Port", "5", "--text"}, 0, "5", 0},  // unmarked
      {{"set", "Main", "Port", "5", "--int", "--text"}, 2, "42", 1},
  };
  for (const auto& c : kCases) {
    // Without a fresh file the row "5 --text" would prove nothing, since the row before it has
    // already cleared the mark.
    SetUp();
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, path_);
    ToolRun run = RunTool(args);
    // With the path put in, args[4] is the value and args[5] the first option, which the first
    // three rows lack.
    std::string what = args[4] + (args.size() > 5 ? " " + args[5] : "");
    EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
    auto cfg = Records();
    const auto& port = cfg->sections.front().keys.front();
    EXPECT_EQ(port.name, "Port") << what;
    EXPECT_EQ(port.value, c.value) << what;
    EXPECT_EQ(port.attribute, c.attribute) << what;
  }
  // This relies on the last row having been refused: Port is still 42 and marked, so "wide" is
  // turned down again and the whole message can be compared.
  ToolRun run = RunTool({"set", path_, "Main", "Port", "wide"});
  EXPECT_EQ(run.err, "morvalt: " + path_ +
                         ": the key \"Port\" is marked as an integer, but "
                         "the value \"wide\" is not a 32-bit integer (--text "
                         "stores it as text)\n");
}

TEST_F(CommandsTest, SetExistingChangesOnlyWhatIsThere) {
  static const struct {
    const char* file;  // "@" is the fixture
    const char* section;
    const char* key;
    int status;
    const char* message;
  } kCases[] = {
      {"@", "main", "title", 0, ""},
      {"@", "Main", "Nope", 1, "@: no key \"Nope\" in section \"Main\""},
      {"@", "Nope", "Port", 1, "@: no section \"Nope\""},
      {"@.typo", "Main", "Port", 1,
       "cannot open @.typo: No such file or directory (--existing)"},
  };
  for (const auto& c : kCases) {
    SetUp();
    // The "@" is skipped and the rest appended to the path, so "@" gives the fixture itself and
    // "@.typo" a name beside it that does not exist.
    std::string file = c.file[0] == '@' ? path_ + (c.file + 1) : c.file;
    std::string before = ReadBytes(path_);
    ToolRun run = RunTool({"set", file, c.section, c.key, "v", "--existing"});
    std::string message = c.message;
    if (!message.empty()) message = "morvalt: " + message + "\n";
    // The search starts over from the beginning after each replacement, so path_ must not contain
    // an "@" itself.
    for (size_t at; (at = message.find('@')) != std::string::npos;) {
      message.replace(at, 1, path_);
    }
    EXPECT_EQ(run.status, c.status) << c.file << " " << c.section;
    EXPECT_EQ(run.err, message);
    if (c.status != 0) {
      EXPECT_EQ(ReadBytes(path_), before);
      // With --existing a mistyped file name must not create that file, and a refusal must leave
      // no other file behind either.
      EXPECT_EQ(dir_.Names(), std::vector<std::string>{"app.cfg"});
    } else {
      auto cfg = Records();
      const auto& keys = cfg->sections.front().keys;
      // Title is the second key. It was asked for as "title", and its stored spelling must survive
      // the change.
      EXPECT_EQ(std::next(keys.begin())->value, "v");
      EXPECT_EQ(std::next(keys.begin())->name, "Title");
    }
  }
}

TEST_F(CommandsTest, RenameRefusesANameInUse) {
  static const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } kCases[] = {
      {{"rename", "Other", "MAIN"},
       6,
       "@: a section \"MAIN\" exists already (--allow-duplicate renames all "
       "the same)"},
      {{"rename", "Main", "Title", "PORT"},
       6,
       "@: section \"Main\" has a key \"PORT\" already (--allow-duplicate "
       "renames all the same)"},
      {{"rename", "Other", "MAIN", "--allow-duplicate"}, 0, ""},
      {{"rename", "Main", "Title", "port", "--allow-duplicate"}, 0, ""},
      // A change of letter case alone is no duplicate.
      {{"rename", "Other", "OTHER"}, 0, ""},
      {{"rename", "Main", "Title", "TITLE"}, 0, ""},
  };
  for (const auto& c : kCases) {
    // Rows that succeed take names away: once "Other" has become "MAIN", the later row that
    // renames "Other" to "OTHER" would find nothing.
    SetUp();
    std::string before = ReadBytes(path_);
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, path_);
    ToolRun run = RunTool(args);
    std::string message = c.message;
    if (!message.empty()) message = "morvalt: " + message + "\n";
    for (size_t at; (at = message.find('@')) != std::string::npos;) {
      message.replace(at, 1, path_);
    }
    EXPECT_EQ(run.status, c.status) << args[2] << " " << args[3];
    EXPECT_EQ(run.err, message) << args[2] << " " << args[3];
    // Only a refusal is checked down to the bytes; for the accepted renames the status and the
    // silent error stream are enough here.
    if (c.status != 0) {
      EXPECT_EQ(ReadBytes(path_), before);
    }
  }
}

TEST_F(CommandsTest, ImportThatWouldEmptyTheFileIsRefused) {
  std::string before = ReadBytes(path_);
  // A missing list of sections and an empty one count the same, and a memo alone does not make the
  // input worth a file's sections.
  for (const char* input : {"{}", R"({"memo": "m", "sections": []})"}) {
    ToolRun run = RunTool({"import", path_}, input);
    EXPECT_EQ(run.status, 7) << input;
    EXPECT_EQ(run.err,
              "morvalt: standard input: has no sections; importing "
              "it would empty " +
                  path_ + " (--allow-empty imports it)\n");
    EXPECT_EQ(ReadBytes(path_), before);
  }
  // This has to come before the imports below: it leaves the file without sections, which is the
  // state in which a plain import of "{}" is accepted.
  ToolRun run = RunTool({"import", path_, "--allow-empty"}, "{}");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Records()->sections.empty());
  // Over an empty file, or a new one, nothing is lost.
  run = RunTool({"import", path_}, "{}");
  EXPECT_EQ(run.status, 0) << run.err;
  run = RunTool({"import", dir_.File("new.cfg")}, "{}");
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(CommandsTest, GetStrictIntegersAndJson) {
  static const struct {
    std::vector<std::string> args;
    int status;
    const char* out;
    // An empty string demands a silent error stream, while nullptr means that the text is not
    // compared, as for the usage error of --strict without --int.
    const char* err;
  } kCases[] = {
      {{"get", "Main", "Port", "--int", "--strict"}, 0, "42\n", ""},
      {{"get", "Main", "Title", "--int"}, 0, "12\n", ""},
      {{"get", "Main", "Title", "--int", "--strict"},
       6,
       "",
       "morvalt: @: the value \"  12abc\" is not a 32-bit integer "
       "(--strict)\n"},
      {{"get", "Main", "Title", "--strict"}, 2, "", nullptr},
      {{"get", "main", "port", "--json"},
       0,
       R"({"section":"Main","key":"Port","value":"42","integer":true,)"
       R"("memo":"port memo"})"
       "\n",
       ""},
      {{"get", "Main", "Nope", "--json"}, 1, "", ""},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, path_);
    ToolRun run = RunTool(args);
    // args[3] is the key and args[4] the first option; each row must have one.
    std::string what = args[3] + " " + args[4];
    EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << what;
    if (c.err != nullptr) {
      std::string err = c.err;
      for (size_t at; (at = err.find('@')) != std::string::npos;) {
        err.replace(at, 1, path_);
      }
      EXPECT_EQ(run.err, err) << what;
    }
  }
}

TEST_F(CommandsTest, SetCreatesAMissingFile) {
  std::string fresh = dir_.File("fresh.cfg");
  // Without --existing a missing file is no error: the command makes it, with the section and key
  // it needs.
  ToolRun run = RunTool({"set", fresh, "S", "K", "V"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto cfg = ReadCfg(fresh);
  ASSERT_NE(cfg, nullptr);
  ASSERT_EQ(cfg->sections.size(), 1u);
  EXPECT_EQ(cfg->sections.front().keys.front().value, "V");
}

TEST_F(CommandsTest, MemoReadsAndWritesAtEachLevel) {
  // The number of names picks the level: none is the file, one a section, two a key.
  EXPECT_EQ(Ok({"memo"}), "file memo\n");
  EXPECT_EQ(Ok({"memo", "main"}), "main memo\n");
  EXPECT_EQ(Ok({"memo", "Main", "PORT"}), "port memo\n");
  Ok({"memo", "--set", "new file memo\nline two"});
  Ok({"memo", "Other", "--set", "other memo"});
  Ok({"memo", "Other", "K", "--set", "k memo"});
  // An empty text after --set is still a write and clears the memo; it must not be mistaken for a
  // request to read it.
  Ok({"memo", "Main", "--set", ""});
  auto cfg = Records();
  EXPECT_EQ(cfg->memo, "new file memo\nline two");
  EXPECT_EQ(cfg->sections.front().memo, "");
  EXPECT_EQ(std::next(cfg->sections.begin())->memo, "other memo");
  EXPECT_EQ(std::next(cfg->sections.begin())->keys.front().memo, "k memo");
  EXPECT_EQ(Ok({"memo", "Other", "K"}), "k memo\n");
}

TEST_F(CommandsTest, RmAndRenameTakeTheFirstMatch) {
  // Of Port, Title and port the first goes, which leaves two keys with the namesake last.
  Ok({"rm", "Main", "PORT"});
  auto cfg = Records();
  ASSERT_EQ(cfg->sections.front().keys.size(), 2u);
  EXPECT_EQ(cfg->sections.front().keys.back().name, "port");  // the namesake

  // The key has to be renamed before its section. Once the first section is called "Primary",
  // "main" would lead to the shadowed section, which has no Title.
  Ok({"rename", "main", "Title", "Caption"});
  Ok({"rename", "main", "Primary"});
  cfg = Records();
  EXPECT_EQ(cfg->sections.front().name, "Primary");
  EXPECT_EQ(cfg->sections.front().keys.front().name, "Caption");
  EXPECT_EQ(cfg->sections.back().name, "main");  // the namesake stays

  // A section goes together with its keys, leaving "Primary" and "main".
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
  // The input gives no memo, so the old "file memo" is gone as well: without --merge nothing of
  // the former file is kept.
  EXPECT_EQ(cfg->memo, "");
  ASSERT_EQ(cfg->sections.size(), 1u);
  EXPECT_EQ(cfg->sections.front().name, "Only");
  EXPECT_EQ(cfg->sections.front().keys.front().attribute, 1);
  // One save leaves nothing else in the folder.
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"app.cfg"});

  // Written only after the folder's names were checked, as it adds one. The comment set off by a
  // blank line before the first section becomes the memo of the file.
  WriteBytes(dir_.File("in.ini"), "; memo\n\n[S]\nk = v\n");
  run = RunTool(
      {"import", path_, "--format", "ini", "--input", dir_.File("in.ini")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Records()->memo, "memo");
}

TEST_F(CommandsTest, EncodingChoosesTheBytesStored) {
  // The euro sign is always given in UTF-8, and the encoding decides what is stored: one byte,
  // 0x80 or 0xA4, or the three bytes of UTF-8 itself.
  static const struct {
    const char* encoding;
    const char* stored;
  } kCases[] = {
      {"windows-1252", "\x80"},
      {"iso-8859-15", "\xa4"},
      {"utf-8", "\xe2\x82\xac"},
  };
  for (const auto& c : kCases) {
    // The rows share one file: the first adds section "Euro" at the end and the others overwrite
    // its only key, so back() and front() still find it.
    ToolRun run = RunTool({"set", path_, "Euro", "Sign", "\xe2\x82\xac",
                           "--encoding", c.encoding});
    ASSERT_EQ(run.status, 0) << c.encoding << ": " << run.err;
    EXPECT_EQ(Records()->sections.back().keys.front().value, c.stored)
        << c.encoding;
    // Reading with the same encoding must turn the stored bytes back into the UTF-8 that was
    // given.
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
  // This fixture and `text` must describe the same records, because the length in the header comes
  // from `text` and the body from here.
  std::string image =
      EncodeFixture(CfgFixture{"old", {{"S", "", {{"K", "v", 0, ""}}}}});
  // `text` is 140 bytes long, so "140" follows the first 15 characters, and the resize pads these
  // 18 with zero bytes to the 30 at which the body starts.
  std::string header = "QRNCFG v1.0    " + std::to_string(text.size());
  header.resize(30, '\0');
  // The body of a 2.0 file without password is the same zlib stream.
  WriteBytes(path_, header + image.substr(30));
  EXPECT_EQ(Ok({"get", "S", "K"}), "v\n");
  Ok({"set", "S", "K", "w"});
  // The change writes the file in the newer format, and the old memo must come through the
  // conversion.
  EXPECT_EQ(ReadBytes(path_).substr(0, 11), "QRNCFG v2.0");
  EXPECT_EQ(Records()->memo, "old");
}

}  // namespace
}  // namespace morvalt_test
