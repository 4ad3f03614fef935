// The INI form directly: every name, value and memo comes back from its
// export, the comment rules give each memo its owner, each dialect reads its
// own spelling, and bad lines are refused with their line number.

#include <gtest/gtest.h>

#include "forms/exchange_forms.h"
#include "system/tool_error.h"
#include "text/code_page.h"
#include "tool/tool_fixtures.h"

namespace morvalt {
namespace {

// Reads `ini` into a fresh Config whose texts are in the default code page, windows-1252 as the
// refusals below name it, so an accented letter is expected as one byte: \xe9, not \xc3\xa9. A
// ToolError passes through to the caller, which is why the tests wrap their calls in
// ASSERT_NO_THROW or a try block. Under kAuto the text itself settles the dialect.
std::unique_ptr<Config> Import(const std::string& ini,
                               IniDialect dialect = IniDialect::kAuto) {
  auto cfg = NewCfg("t.cfg", "", FormatVersion::kVersion20);
  ImportIni(ini, "input", CodePage::Default(), cfg.get(), dialect);
  return cfg;
}

// Builds the Config by hand instead of by a reader, so that a round trip starts from exactly the
// fixture's texts. The pointer AddSection returns is used up before the next section is added, and
// the one from AddKey before the next key, so neither is used after its list has grown again. The
// number between a key's value and memo is not carried over.
std::unique_ptr<Config> Decode(const morvalt_test::CfgFixture& fixture) {
  std::unique_ptr<Config> cfg = NewCfg("t.cfg", "", FormatVersion::kVersion20);
  for (const auto& section_fixture : fixture.sections) {
    Section* section = AddSection(*cfg, section_fixture.name);
    section->memo = section_fixture.memo;
    for (const auto& key_fixture : section_fixture.keys) {
      Key* key = AddKey(*cfg, *section, key_fixture.name);
      key->value = key_fixture.value;
      key->memo = key_fixture.memo;
    }
  }
  cfg->memo = fixture.memo;
  return cfg;
}

TEST(IniFormTest, EveryTextComesBackFromItsExport) {
  // Each text is hostile to at least one place it is put in: "=" as a key name, "]" as a section
  // name, ";x" where a comment could start, a line break or an outer blank anywhere. "\\x41" must
  // come back as four characters and not as "A". The bytes \x81, \x8d, \x8f, \x90 and \x9d have no
  // character assigned in windows-1252 and must survive all the same.
  static const char* const kTexts[] = {
      "",
      " ",
      "  lead",
      "trail\t",
      "a = b",
      "=",
      "[x]",
      "]",
      ";x",
      "#x",
      "back\\",
      "\\n literal",
      "\\x41",
      "line\nbreak",
      "cr\rlf\r\n",
      "\n",
      "tab\tinside",
      "\x01\x1f\x7f",
      "\x81\x8d\x8f\x90\x9d",
      "\xe9\x80\xff",
  };
  for (const char* text : kTexts) {
    morvalt_test::CfgFixture fixture;
    fixture.memo = text;
    // The same text serves as section name, section memo, key name, value and key memo, and as the
    // file memo above, so one pass covers six places with their different escaping needs.
    fixture.sections = {{text, text, {{text, text, 0, text}}}};
    auto original = Decode(fixture);
    std::string ini = ExportIni(*original, CodePage::Default());
    std::unique_ptr<Config> back;
    // No dialect is passed: the mark on the export's first line has to lead auto to the export
    // dialect, or the escapes would come back as text.
    ASSERT_NO_THROW(back = Import(ini)) << ini;
    // An empty file memo and section memo are simply absent.
    EXPECT_EQ(back->memo, original->memo) << ini;
    // The counts are asserted before front() is called, which is undefined on an empty list. They
    // also catch a line break or bracket that leaked out of a text and made a second section or
    // key.
    ASSERT_EQ(back->sections.size(), 1u) << ini;
    const Section& section = back->sections.front();
    EXPECT_EQ(section.name, text) << ini;
    EXPECT_EQ(section.memo, text) << ini;
    ASSERT_EQ(section.keys.size(), 1u) << ini;
    EXPECT_EQ(section.keys.front().name, text) << ini;
    EXPECT_EQ(section.keys.front().value, text) << ini;
    EXPECT_EQ(section.keys.front().memo, text) << ini;
  }
}

TEST(IniFormTest, CommentsBelongToWhatFollowsThem) {
  // A run of comment lines belongs to the section or key directly below it. A run at the top that
  // a blank line or the end of the input closes is the file memo; any later run cut off by a blank
  // line is dropped. One blank after the comment sign goes with the sign and the rest is text, so
  // "#  two blanks" gives " two blanks", and a bare ";" gives an empty line within the memo.
  static const struct {
    const char* ini;
    const char* file_memo;
    const char* section_memo;
    const char* key_memo;
  } kCases[] = {
      {"; file\n\n; section\n[S]\n; key\nk = v\n", "file", "section", "key"},
      {"; section\n[S]\nk = v\n", "", "section", ""},
      {"; file\n\n[S]\nk = v\n", "file", "", ""},
      {"; one\n;two\n;\n; four\n\n[S]\n", "one\ntwo\n\nfour", "", ""},
      {"# hash\n\n[S]\n#  two blanks\nk=v\n", "hash", "", " two blanks"},
      {"; file\n\n; dropped\n\n[S]\n", "file", "", ""},
      {"[S]\n; dropped at the end\n", "", "", ""},
      {"[S]\n; dropped\n\nk = v\n", "", "", ""},
      {"; only a memo\n", "only a memo", "", ""},
      {"; crlf\r\n\r\n[S]\r\nk = v\r\n", "crlf", "", ""},
      {"\xef\xbb\xbf; bom\n\n[S]\n", "bom", "", ""},
      {"  ; indented\n\n  [S]  \n  k  =  v  \n", "indented", "", ""},
  };
  for (const auto& c : kCases) {
    std::unique_ptr<Config> cfg;
    ASSERT_NO_THROW(cfg = Import(c.ini)) << c.ini;
    EXPECT_EQ(cfg->memo, c.file_memo) << c.ini;
    // The input that is only a memo makes no section, so the file memo is all there is to compare.
    if (cfg->sections.empty()) continue;
    const Section& section = cfg->sections.front();
    EXPECT_EQ(section.name, "S") << c.ini;
    EXPECT_EQ(section.memo, c.section_memo) << c.ini;
    // Some inputs end after the section; their key_memo column is then a filler and is not
    // compared.
    if (!section.keys.empty()) {
      EXPECT_EQ(section.keys.front().name, "k") << c.ini;
      EXPECT_EQ(section.keys.front().value, "v") << c.ini;
      EXPECT_EQ(section.keys.front().memo, c.key_memo) << c.ini;
    }
  }
}

TEST(IniFormTest, ExportsMarkThemselvesAndOnlyTheyReadTheEscapes) {
  morvalt_test::CfgFixture fixture;
  fixture.sections = {{"S", "", {{"k", "C:\\new\\x41", 0, ""}}}};
  std::string ini = ExportIni(*Decode(fixture), CodePage::Default());
  // The layout is fixed to the byte: the mark, a blank line, then the section. Every backslash of
  // the value is doubled, so C:\new\x41 is written C:\\new\\x41, and neither \n nor \x41 in it can
  // be taken for an escape on the way back.
  EXPECT_EQ(ini,
            std::string(kIniExportMark) + "\n\n[S]\nk = C:\\\\new\\\\x41\n");
  EXPECT_EQ(Import(ini)->sections.front().keys.front().value, "C:\\new\\x41");
  // Without the mark the same lines are read as they stand, unless told.
  std::string unmarked = ini.substr(ini.find('['));
  // The cut starts at the first '[', which drops the mark and its blank line. Auto then settles on
  // plain, where two backslashes remain two.
  EXPECT_EQ(Import(unmarked)->sections.front().keys.front().value,
            "C:\\\\new\\\\x41");
  EXPECT_EQ(Import(unmarked, IniDialect::kExport)
                ->sections.front()
                .keys.front()
                .value,
            "C:\\new\\x41");
  // The mark counts only on the first line, where it is no memo.
  EXPECT_EQ(Import(ini)->memo, "");
  EXPECT_EQ(Import("\n" + ini)->memo, "morvalt INI export 1");
  EXPECT_EQ(Import("\n" + ini)->sections.front().keys.front().value,
            "C:\\\\new\\\\x41");
}

TEST(IniFormTest, EachDialectReadsItsSpelling) {
  static const struct {
    IniDialect dialect;
    const char* value_line;
    const char* value;
  } kCases[] = {
      {IniDialect::kPlain, R"(C:\temp\new)", R"(C:\temp\new)"},
      {IniDialect::kPlain, R"(C:\Program Files\App\)",
       R"(C:\Program Files\App\)"},
      {IniDialect::kPlain, R"(\s\n\\)", R"(\s\n\\)"},
      {IniDialect::kExport, R"(a\tb\\c\x41\n)", "a\tb\\cA\n"},
      {IniDialect::kDesktop, R"(\sOpen\sit\n\t\r\\)", " Open it\n\t\r\\"},
      {IniDialect::kDesktop, R"(a\;b\q\)", R"(a\;b\q\)"},
  };
  for (const auto& c : kCases) {
    std::string ini = std::string("[S]\nk = ") + c.value_line + "\n";
    std::unique_ptr<Config> cfg;
    ASSERT_NO_THROW(cfg = Import(ini, c.dialect)) << ini;
    EXPECT_EQ(cfg->sections.front().keys.front().value, c.value) << ini;
  }
  // Desktop escapes are for values only; names and comments stand as written.
  auto desktop =
      Import("# a\\sb\n[S\\s]\nName\\s[de]=x\n", IniDialect::kDesktop);
  EXPECT_EQ(desktop->sections.front().name, "S\\s");
  EXPECT_EQ(desktop->sections.front().memo, "a\\sb");
  EXPECT_EQ(desktop->sections.front().keys.front().name, "Name\\s[de]");
}

TEST(IniFormTest, ReadsTheLinesOfOtherWriters) {
  // The ']' that ends a name is neither simply the first nor the last on the line. In "[a]b]" the
  // first one is followed by text, so the name goes on to "a]b"; in "[S]\t# comment ] more" the
  // first is followed by a comment, so the name is "S". After a value, though, " ; " starts no
  // comment. An indented line that has its own '=' is a new key, not a continuation.
  static const struct {
    const char* ini;
    const char* section;
    const char* key;
    const char* value;
  } kCases[] = {
      {"[S]  ; comment\nk = v\n", "S", "k", "v"},
      {"[S]\t# comment ] more\nk = v\n", "S", "k", "v"},
      {"[S];x\nk = v\n", "S", "k", "v"},
      {"[a]b]\nk = v\n", "a]b", "k", "v"},
      {"k = v\n[S]\n", "", "k", "v"},
      {"; about k\nk = v\n", "", "k", "v"},
      {"[S]\n   k = v\n\tj = w\n", "S", "k", "v"},
      {"[S]\nk = a ; not a comment\n", "S", "k", "a ; not a comment"},
      {"[remote \"origin\"]\n\turl = x\n", "remote \"origin\"", "url", "x"},
  };
  for (const auto& c : kCases) {
    std::unique_ptr<Config> cfg;
    ASSERT_NO_THROW(cfg = Import(c.ini)) << c.ini;
    // Keys ahead of any section line are found in a section with an empty name, which comes first
    // in the list, so front() serves those inputs too.
    ASSERT_FALSE(cfg->sections.empty()) << c.ini;
    const Section& section = cfg->sections.front();
    EXPECT_EQ(section.name, c.section) << c.ini;
    ASSERT_FALSE(section.keys.empty()) << c.ini;
    EXPECT_EQ(section.keys.front().name, c.key) << c.ini;
    EXPECT_EQ(section.keys.front().value, c.value) << c.ini;
  }
  // The comment above a key before any section is the key's memo.
  EXPECT_EQ(Import("; about k\nk = v\n")->sections.front().keys.front().memo,
            "about k");
}

TEST(IniFormTest, ACommentLineNeverAborts) {
  // The memo holds \w, \q and a final backslash, none of them an escape. In an export's value \q
  // is an error, but in a comment it stays as written, and the final backslash does not draw in
  // the key line below.
  for (IniDialect dialect :
       {IniDialect::kAuto, IniDialect::kExport, IniDialect::kDesktop}) {
    std::unique_ptr<Config> cfg;
    ASSERT_NO_THROW(
        cfg = Import("[S]\n; see C:\\windows\\q\\\nk = v\n", dialect));
    EXPECT_EQ(cfg->sections.front().keys.front().memo, "see C:\\windows\\q\\");
  }
}

TEST(IniFormTest, RefusesBadLines) {
  // The two kinds part the failures: kBadInput for text that cannot be read as INI, kRefused for
  // text that was read but that the file cannot hold. Byte positions count from zero over the
  // whole input: in "[S]\nk = \xc3(" four bytes of section line and four of "k = " put the bad one
  // at 8. An indented line without '=' is called a continuation only directly below a key; after a
  // blank line it is just a bad line.
  static const struct {
    const char* ini;
    IniDialect dialect;
    ErrorKind status;
    const char* message;
  } kCases[] = {
      {"[S]\n\njust words\n", IniDialect::kAuto, ErrorKind::kBadInput,
       "input: line 3: expected NAME = VALUE"},
      {"  words\n", IniDialect::kAuto, ErrorKind::kBadInput,
       "input: line 1: expected NAME = VALUE"},
      {"[S]\nk = v\n\n  more\n", IniDialect::kAuto, ErrorKind::kBadInput,
       "input: line 4: expected NAME = VALUE"},
      {"[S]\nExec = run \\\n  --fast\n", IniDialect::kAuto,
       ErrorKind::kBadInput,
       "input: line 3: an indented line without '=' after the key \"Exec\" is "
       "a continuation line"},
      {"[S\n", IniDialect::kAuto, ErrorKind::kBadInput,
       "line 1: a section line must end with ']'"},
      {"[S] x\n", IniDialect::kAuto, ErrorKind::kBadInput,
       "line 1: a section line must end with ']', or with a comment"},
      {"[S]\nk = \\q\n", IniDialect::kExport, ErrorKind::kBadInput,
       "line 2: unknown escape \\q"},
      {"[S]\nk = \\x4\n", IniDialect::kExport, ErrorKind::kBadInput,
       "line 2: \\x needs two hexadecimal"},
      {"[S]\nk = \\\n", IniDialect::kExport, ErrorKind::kBadInput,
       "line 2: a backslash at the end of the line"},
      {"[S]\nk = \xc3(\n", IniDialect::kAuto, ErrorKind::kBadInput,
       "input: line 2: not valid UTF-8 (byte 8); 8-bit input needs its code "
       "page: --input-encoding"},
      {"[S]\nk = \\x00\n", IniDialect::kExport, ErrorKind::kRefused,
       "input: line 2: section 1 \"S\", key 1 \"k\": the value contains a "
       "zero character"},
      {"[S]\n\nk = \xe4\xb8\xad\n", IniDialect::kAuto, ErrorKind::kRefused,
       "input: line 3: section 1 \"S\", key 1 \"k\": the value has a "
       "character windows-1252 cannot hold (U+4E2D); a file whose texts are "
       "UTF-8 holds it (--encoding utf-8)"},
      {"; \xe4\xb8\xad\n\n[S]\n", IniDialect::kAuto, ErrorKind::kRefused,
       "input: line 1: the file memo has a character"},
      {"[S]\nk = </key:val>\n", IniDialect::kAuto, ErrorKind::kRefused,
       "input: line 2: section 1 \"S\", key 1 \"k\": the value contains "
       "\"</key:val>\", which the file cannot hold"},
      {"[</sec:nam>]\n", IniDialect::kAuto, ErrorKind::kRefused,
       "input: line 1: section 1 \"</sec:nam>\": the name"},
  };
  for (const auto& c : kCases) {
    try {
      Import(c.ini, c.dialect);
      ADD_FAILURE() << "accepted: " << c.ini;
    } catch (const ToolError& error) {
      EXPECT_EQ(error.kind(), c.status) << c.ini;
      // Messages are searched for, not compared whole, so a row may give only the part that
      // matters to it.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.ini << " gave: " << error.what();
    }
  }
  // Only a character the code page lacks points to UTF-8 texts.
  try {
    // Name and value are both unfit here: the name holds a closing tag, the value a character
    // windows-1252 lacks. The refusal has to be about the name, and advice to use --encoding would
    // not cure that.
    Import("[S]\n</key:nam> = \xe4\xb8\xad\n");
    ADD_FAILURE();
  } catch (const ToolError& error) {
    EXPECT_EQ(std::string(error.what()).find("--encoding"), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace morvalt
