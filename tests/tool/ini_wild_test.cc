// INI files as other programs write them, imported by the real binary: each
// sample of the corpus below is read as its writer meant it, in its own
// encoding, and every refusal names the input, the line and the reason.

#include <gtest/gtest.h>

#include <iterator>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// The corpus: short files in the shape of those that other programs write.
constexpr char kWindowsApp[] =
    "; Settings of App\r\n"
    "\r\n"
    "[Paths]\r\n"
    "Path = C:\\Program Files\\App\r\n"
    "Temp=C:\\temp\\new\r\n"
    "Share = \\\\server\\share\\\r\n";

// The blank line after the banner makes the banner the file memo. The commented-out extension_dir
// has no blank after its ';' and sits directly above `engine`, so it becomes part of that key's
// memo. [Date] ends up without keys.
constexpr char kPhpIni[] =
    "[PHP]\n"
    ";;;;;;;;;;;;;;;;;;;\n"
    "; About php.ini   ;\n"
    ";;;;;;;;;;;;;;;;;;;\n"
    "\n"
    "; Directory in which the loadable extensions reside.\n"
    "; On windows:\n"
    ";extension_dir = \"C:\\windows\\ext\\\"\n"
    "engine = On\n"
    "include_path = \".;c:\\php\\includes\"\n"
    "error_reporting = E_ALL & ~E_DEPRECATED\n"
    "\n"
    "[Date]\n"
    ";date.timezone =\n";

// The literal is split after \xc3\x89 because a hexadecimal escape takes in every hex digit that
// follows, and the 'd' of "diteur" is one.
constexpr char kDesktopEntry[] =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Text Editor\n"
    "Name[de]=Texteditor\n"
    "Name[fr]=\xc3\x89"
    "diteur de texte\n"
    "Comment=Edit\\stext files\\nquickly\n"
    "Exec=editor %U\n"
    "Categories=Utility;TextEditor;\n";

// The keys are indented to differing depths, yet each has its own '=', so none of them continues
// the line above.
constexpr char kSmbConf[] =
    "# Global parameters\n"
    "[global]\n"
    "\tworkgroup = WORKGROUP\n"
    "\tserver string = %h server (Samba)\n"
    "   log file = /var/log/samba/log.%m\n"
    ";   interfaces = 127.0.0.0/8 eth0\n"
    "[printers]  ; shared printers\n"
    "   comment = All Printers\n"
    "   browseable = no\n";

// Two names are given twice, After and ExecStart, the latter first with an empty value. The tests
// below count on exactly these two: merged, they give two duplicate keys; kept, they are addressed
// by occurrence.
constexpr char kSystemdUnit[] =
    "[Unit]\n"
    "Description=Example daemon\n"
    "After=network.target\n"
    "After=syslog.target\n"
    "\n"
    "[Service]\n"
    "ExecStart=\n"
    "ExecStart=/usr/bin/example --flag\n"
    "Environment=\"A=1\" \"B=2\"\n"
    "\n"
    "[Install]\n"
    "WantedBy=multi-user.target\n";

// Blanks at the ends of desktop values are text there.
constexpr char kDesktopBlanks[] =
    "[Desktop Entry]\n"
    "Name=Files \n"
    "Comment=Browse\xc2\xa0\n"
    "Keywords=\\sfolder;\n";

// A drop-in with a line continued by a backslash and a setting given twice.
constexpr char kSystemdDropIn[] =
    "[Service]\n"
    "ExecStart=/usr/bin/daemon \\\n"
    "    --verbose\n"
    "Restart=no\n"
    "Restart=always\n";

// configparser's file: ':' delimits, an indented line goes on with the
// value, a name alone is a flag.
constexpr char kPythonCfg[] =
    "[server]\n"
    "host: example.org\n"
    "ports = 80\n"
    "    443\n"
    "verbose\n"
    "Host = example.net\n";

// The blank line makes the comment the file memo; without it, it would be the memo of `name`.
constexpr char kKeysFirst[] =
    "; no section yet\n"
    "\n"
    "name = top\n"
    "level=1\n"
    "[S]\n"
    "k = v\n";

// The UTF-16 form of ASCII and Latin-1 `text`, with its byte order mark.
std::string Utf16(const std::string& latin1, bool big_endian) {
  // Each byte becomes one 16-bit unit with a zero high half, which holds because Latin-1 codes
  // equal the first 256 of Unicode: \xe9 gives 00 E9 or, little end first, E9 00. It does not hold
  // for windows-1252, where \x80 is the euro sign but would come out here as U+0080.
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : latin1) {
    char high = 0, low = c;
    // The braces build a string of two characters, so the zero byte is kept; a C string would end
    // at it.
    out += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

// The value of the `occurrence`-th key `key` (exact name) of the first
// section `section`; "<none>" when there is none.
std::string Value(const morvalt::Config& cfg, const std::string& section,
                  const std::string& key, int occurrence = 0) {
  for (const morvalt::Section& s : cfg.sections) {
    if (s.name != section) continue;
    for (const morvalt::Key& k : s.keys) {
      // The count goes down only when the name matches, since && stops before it otherwise. For
      // occurrence 1 of After, the first match compares 1 with 0 and leaves 0, and the second
      // match returns its value.
      if (k.name == key && occurrence-- == 0) return k.value;
    }
    break;
  }
  return "<none>";
}

// Each test gets a new fixture object and with it its own directory. Within one test, repeated
// imports go to the same file, and each has to replace what the one before left there.
class IniWildTest : public ::testing::Test {
 protected:
  // Imports `input` from standard input with `options` after FILE.
  ToolRun Import(const std::string& input,
                 std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"import", path_, "--format", "ini"};
    args.insert(args.end(), options.begin(), options.end());
    // The text goes in by standard input, which is why the messages expected below call it
    // "standard input" and not by a file name.
    return RunTool(args, input);
  }

  TempDir dir_;
  // dir_ has to stay declared above path_: members are initialized in the order of their
  // declaration, and path_ is made from dir_.
  std::string path_ = dir_.File("app.cfg");
};

TEST_F(IniWildTest, EachSampleIsReadAsItsWriterMeantIt) {
  static const struct {
    const char* name;
    // A std::string and not a C string, because the UTF-16 samples are full of zero bytes.
    std::string input;
    std::vector<std::string> options;
    // Section, key, value in the file's windows-1252.
    std::vector<std::vector<std::string>> values;
  } kCases[] = {
      {"windows paths",
       kWindowsApp,
       {},
       {{"Paths", "Path", "C:\\Program Files\\App"},
        {"Paths", "Temp", "C:\\temp\\new"},
        {"Paths", "Share", "\\\\server\\share\\"}}},
      {"php.ini",
       kPhpIni,
       {},
       {{"PHP", "engine", "On"},
        {"PHP", "include_path", "\".;c:\\php\\includes\""},
        {"PHP", "error_reporting", "E_ALL & ~E_DEPRECATED"}}},
      {"desktop entry",
       kDesktopEntry,
       {"--ini-dialect", "desktop"},
       {{"Desktop Entry", "Name", "Text Editor"},
        {"Desktop Entry", "Name[de]", "Texteditor"},
        {"Desktop Entry", "Name[fr]",
         "\xc9"
         "diteur de texte"},
        {"Desktop Entry", "Comment", "Edit text files\nquickly"},
        {"Desktop Entry", "Categories", "Utility;TextEditor;"}}},
      {"desktop entry, auto",
       kDesktopEntry,
       {},
       {{"Desktop Entry", "Comment", "Edit text files\nquickly"}}},
      {"desktop blanks",
       kDesktopBlanks,
       {},
       {{"Desktop Entry", "Name", "Files "},
        {"Desktop Entry", "Comment", "Browse\xa0"},
        {"Desktop Entry", "Keywords", " folder;"}}},
      {"systemd unit",
       kSystemdUnit,
       {},
       {{"Unit", "After", "syslog.target"},
        {"Service", "ExecStart", "/usr/bin/example --flag"}}},
      {"systemd drop-in",
       kSystemdDropIn,
       {},
       {{"Service", "ExecStart", "/usr/bin/daemon      --verbose"},
        {"Service", "Restart", "always"}}},
      {"configparser",
       kPythonCfg,
       {"--ini-dialect", "python"},
       {{"server", "host", "example.net"},
        {"server", "ports", "80\n443"},
        {"server", "verbose", ""}}},
      {"desktop entry, plain",
       kDesktopEntry,
       {"--ini-dialect", "plain"},
       {{"Desktop Entry", "Comment", "Edit\\stext files\\nquickly"}}},
      {"smb.conf",
       kSmbConf,
       {},
       {{"global", "workgroup", "WORKGROUP"},
        {"global", "server string", "%h server (Samba)"},
        {"global", "log file", "/var/log/samba/log.%m"},
        {"printers", "browseable", "no"}}},
      {"keys before a section",
       kKeysFirst,
       {},
       {{"", "name", "top"}, {"", "level", "1"}, {"S", "k", "v"}}},
      {"UTF-8 with a byte order mark",
       "\xEF\xBB\xBF[S]\nk = caf\xc3\xa9 \xe2\x82\xac\n",
       {},
       {{"S", "k", "caf\xe9 \x80"}}},
      {"UTF-16, little end first",
       Utf16("[S]\r\nk = caf\xe9\r\n", false),
       {},
       {{"S", "k", "caf\xe9"}}},
      {"UTF-16, big end first",
       Utf16("; memo\n\n[S]\nk = caf\xe9\n", true),
       {},
       {{"S", "k", "caf\xe9"}}},
      {"windows-1252",
       "[S]\nk = caf\xe9 \x80\n",
       {"--input-encoding", "windows-1252"},
       {{"S", "k", "caf\xe9 \x80"}}},
      {"a byte order mark before --input-encoding",
       "\xEF\xBB\xBF[S]\nk = \xc3\xa9\n",
       {"--input-encoding", "windows-1252"},
       {{"S", "k", "\xe9"}}},
  };
  // Some values need working out. The drop-in's ExecStart has six blanks: the one before the
  // backslash, the one the backslash becomes, and four of indentation. In the configparser sample
  // `Host` is a namesake of `host`, so the later value is found under the earlier spelling. With
  // both a byte order mark and --input-encoding windows-1252 the mark wins: \xc3\xa9 gives the
  // single byte \xe9, not two characters.
  for (const auto& c : kCases) {
    ToolRun run = Import(c.input, c.options);
    // Only the status is checked, as a successful import may still write a notice: the systemd
    // samples have duplicates merged. A failed assertion ends the whole test, so later samples are
    // then not tried.
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    auto cfg = ReadCfg(path_);
    ASSERT_NE(cfg, nullptr) << c.name;
    for (const auto& v : c.values) {
      EXPECT_EQ(Value(*cfg, v[0], v[1]), v[2]) << c.name << ": " << v[1];
    }
  }
}

TEST_F(IniWildTest, CommentsStayMemosAsTheyStand) {
  ASSERT_EQ(Import(kPhpIni).status, 0);
  auto cfg = ReadCfg(path_);
  // The reference points into cfg, which has to stay alive until the memo is compared.
  const morvalt::Key& engine = cfg->sections.front().keys.front();
  EXPECT_EQ(engine.memo,
            "Directory in which the loadable extensions reside.\n"
            "On windows:\n"
            "extension_dir = \"C:\\windows\\ext\\\"");
  ASSERT_EQ(Import(kWindowsApp).status, 0);
  // This sample has CR LF line ends, so the comparison also shows that no CR is left at the end of
  // the memo.
  EXPECT_EQ(ReadCfg(path_)->memo, "Settings of App");
}

TEST_F(IniWildTest, DuplicatesAreKeptAndTheFirstIsTheOneAddressed) {
  // Auto takes this unit for systemd, which by default keeps the last value alone; the option
  // overrides that and leaves both.
  ASSERT_EQ(Import(kSystemdUnit, {"--duplicates", "keep"}).status, 0);
  auto cfg = ReadCfg(path_);
  EXPECT_EQ(Value(*cfg, "Unit", "After", 0), "network.target");
  EXPECT_EQ(Value(*cfg, "Unit", "After", 1), "syslog.target");
  EXPECT_EQ(Value(*cfg, "Service", "ExecStart", 0), "");
  EXPECT_EQ(Value(*cfg, "Service", "ExecStart", 1), "/usr/bin/example --flag");
  EXPECT_EQ(Value(*cfg, "Service", "Environment"), "\"A=1\" \"B=2\"");
  EXPECT_EQ(RunTool({"get", path_, "Unit", "After"}).out, "network.target\n");
  // rm has to take away just the first After. Were both removed, the get that follows would find
  // nothing instead of the second value.
  ASSERT_EQ(RunTool({"rm", path_, "Unit", "After"}).status, 0);
  EXPECT_EQ(RunTool({"get", path_, "Unit", "After"}).out, "syslog.target\n");
}

TEST_F(IniWildTest, WhatTheDialectMergedOrSkippedIsTold) {
  // These notices go to standard error and leave the status at 0. In the repeated-section case [S]
  // is merged first, and only that makes its k a duplicate, so one section and one key are
  // counted, each in the singular.
  static const struct {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    const char* err;
  } kCases[] = {
      {"systemd, the last value",
       kSystemdUnit,
       {},
       "morvalt: standard input: merged 2 duplicate keys into the first of "
       "each name, keeping the last value (--duplicates keep keeps them "
       "all)\n"},
      {"the first value, a repeated section",
       "[S]\nk=1\n[S]\nk=2\n",
       {"--duplicates", "first"},
       "morvalt: standard input: merged 1 repeated section and 1 duplicate "
       "key into the first of each name, keeping the first value "
       "(--duplicates keep keeps them all)\n"},
      {"all kept", kSystemdUnit, {"--duplicates", "keep"}, ""},
      {"plain keeps them", "[S]\nk=1\nk=2\n", {}, ""},
      {"systemd skips a line without '='",
       "[Unit]\nDescription=x\nbogus\n",
       {},
       "morvalt: standard input: line 3: no '=', so skipped as systemd skips "
       "it\n"},
  };
  for (const auto& c : kCases) {
    ToolRun run = Import(c.input, c.options);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    // Compared whole, so an empty text demands silence: nothing is told when nothing was merged or
    // skipped.
    EXPECT_EQ(run.err, c.err) << c.name;
  }
  // Without --format ini the input is not taken as INI, and an option meant for INI alone is a
  // usage error, status 2, instead of being ignored.
  ToolRun json = RunTool({"import", path_, "--duplicates", "last"}, "{}");
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err, "morvalt: --duplicates is for --format ini\n");
}

TEST_F(IniWildTest, KeysBeforeASectionExportAsTheEmptySection) {
  ASSERT_EQ(Import(kKeysFirst).status, 0);
  ToolRun run = RunTool({"export", path_, "--format", "ini"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The section without a name is written as "[]", which reads back as the same empty name. The
  // memo stands apart from the mark above it and the section below it by blank lines, so it stays
  // the file's and does not become the section's. "level=1" gains its blanks because an export has
  // one spelling only.
  EXPECT_EQ(run.out,
            "; morvalt INI export 1\n\n; no section yet\n\n"
            "[]\nname = top\nlevel = 1\n\n[S]\nk = v\n");
}

TEST_F(IniWildTest, ExportsComeBackAndOlderOnesReadAsWrittenOrWhenTold) {
  CfgFixture fixture;
  fixture.sections = {{"Paths", "", {{"Root", "C:\\Program Files\\x", 0, ""}}}};
  WriteBytes(path_, EncodeFixture(fixture));
  ToolRun out = RunTool({"export", path_, "--format", "ini"});
  ASSERT_EQ(out.status, 0) << out.err;
  // The export is imported over the file it came from, without naming a dialect, so the mark alone
  // has to undo the doubled backslashes.
  ASSERT_EQ(Import(out.out).status, 0);
  EXPECT_EQ(Value(*ReadCfg(path_), "Paths", "Root"), "C:\\Program Files\\x");
  // An export made before the mark: without it, the escapes are text.
  std::string older = out.out.substr(out.out.find('['));
  ASSERT_EQ(Import(older).status, 0);
  EXPECT_EQ(Value(*ReadCfg(path_), "Paths", "Root"),
            "C:\\\\Program Files\\\\x");
  ASSERT_EQ(Import(older, {"--ini-dialect", "export"}).status, 0);
  EXPECT_EQ(Value(*ReadCfg(path_), "Paths", "Root"), "C:\\Program Files\\x");
}

TEST_F(IniWildTest, RefusalsNameTheInputTheLineAndTheReason) {
  CfgFixture fixture;
  fixture.sections = {{"Keep", "", {{"k", "v", 0, ""}}}};
  // These bytes are put in place before each case and compared after it, so a refused import has
  // to leave an existing file untouched to the last byte.
  const std::string before = EncodeFixture(fixture);
  // Status 7 is input that cannot be read, 6 input the file cannot hold. Byte positions count from
  // zero over the raw input, byte order mark included: in the unpaired surrogate two bytes of mark
  // and four units of two bytes put it at 10. The case with a zero byte gives its length, 17,
  // since the literal alone would end at the zero.
  static const struct {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    int status;
    const char* message;
  } kCases[] = {
      {"continuation line",
       "[Service]\nExecStart=/bin/run \\\n    --fast\n",
       {"--ini-dialect", "plain"},
       7,
       "standard input: line 3: an indented line without '=' after the key "
       "\"ExecStart\" is a continuation line, which is not read; put the "
       "whole value on the key's line"},
      {"8-bit input without --input-encoding",
       "[S]\nk = caf\xe9\n",
       {},
       7,
       "standard input: line 2: not valid UTF-8 (byte 11); 8-bit input needs "
       "its code page: --input-encoding NAME (windows-1252 or another of "
       "import --help)"},
      {"UTF-16 without a byte order mark",
       Utf16("[S]\n", false).substr(2),
       {},
       7,
       "standard input: line 1: a zero character, which no text can hold "
       "(byte 1); UTF-16 input needs a byte order mark"},
      {"a zero byte inside UTF-8 text",
       std::string("[S]\nkey = va\0lue\n", 17),
       {},
       7,
       "standard input: line 2: a zero character, which no text can hold "
       "(byte 12)"},
      {"UTF-16 cut in half",
       Utf16("[S]\nk", false) + "\x01",
       {},
       7,
       "standard input: line 2: not valid UTF-16: an odd number of bytes "
       "(byte 12)"},
      {"UTF-16 unpaired surrogate",
       Utf16("[S]\n", true) + std::string("\xD8\x00\x00k", 4),
       {},
       7,
       "standard input: line 2: not valid UTF-16: a high surrogate without a "
       "low one (byte 10)"},
      {"a character the code page lacks",
       "[S]\nk = \xe4\xb8\xad\n",
       {},
       6,
       "@: standard input: line 2: section 1 \"S\", key 1 \"k\": the value "
       "has a character windows-1252 cannot hold (U+4E2D); a file whose "
       "texts are UTF-8 holds it (--encoding utf-8)"},
  };
  for (const auto& c : kCases) {
    WriteBytes(path_, before);
    ToolRun run = Import(c.input, c.options);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    std::string message = c.message;
    // "@" stands for the path of the file, which is known only at run time. It leads the message
    // when the file cannot hold the text; complaints about the input itself begin with the input's
    // name.
    if (message.rfind("@:", 0) == 0) message.replace(0, 1, path_);
    EXPECT_EQ(run.err, "morvalt: " + message + "\n") << c.name;
    EXPECT_EQ(ReadBytes(path_), before) << c.name;
  }
  ToolRun json = RunTool({"import", path_, "--ini-dialect", "plain"}, "{}");
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err, "morvalt: --ini-dialect is for --format ini\n");
  // A new file is refused alike, and not made.
  std::string fresh = dir_.File("new.cfg");
  ToolRun refused =
      RunTool({"import", fresh, "--format", "ini"}, "[S]\nk = \xe4\xb8\xad\n");
  EXPECT_EQ(refused.status, 6);
  EXPECT_NE(refused.err.find("(U+4E2D); a file whose texts are UTF-8 holds "
                             "it (--encoding utf-8)\n"),
            std::string::npos)
      << refused.err;
  // The refusal has to come before anything is written, so that no empty or partial file is left
  // behind.
  EXPECT_FALSE(Exists(fresh));
  // The file of UTF-8 texts the refusal points to holds the character.
  ToolRun run = Import("[S]\nk = \xe4\xb8\xad\n", {"--encoding", "utf-8"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Here the value is compared as the three UTF-8 bytes it was given in, since the file's own
  // texts are now UTF-8.
  EXPECT_EQ(Value(*ReadCfg(path_), "S", "k"), "\xe4\xb8\xad");
}

}  // namespace
}  // namespace morvalt_test
