// The INI form directly: every name, value and memo comes back from its
// export, the comment rules give each memo its owner, and bad lines are
// refused with their line number.

#include <gtest/gtest.h>

#include "code_page.h"
#include "exchange_forms.h"
#include "tool/tool_fixtures.h"
#include "tool_error.h"

namespace morvalt {
namespace {

std::unique_ptr<Config> Import(const std::string& ini) {
  auto cfg = NewCfg("t.cfg", "", FormatVersion::kVersion20);
  ImportIni(ini, "input", CodePage::Default(), cfg.get());
  return cfg;
}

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
    fixture.sections = {{text, text, {{text, text, 0, text}}}};
    auto original = Decode(fixture);
    std::string ini = ExportIni(*original, CodePage::Default());
    std::unique_ptr<Config> back;
    ASSERT_NO_THROW(back = Import(ini)) << ini;
    // An empty file memo and section memo are simply absent.
    EXPECT_EQ(back->memo, original->memo) << ini;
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
    if (cfg->sections.empty()) continue;
    const Section& section = cfg->sections.front();
    EXPECT_EQ(section.name, "S") << c.ini;
    EXPECT_EQ(section.memo, c.section_memo) << c.ini;
    if (!section.keys.empty()) {
      EXPECT_EQ(section.keys.front().name, "k") << c.ini;
      EXPECT_EQ(section.keys.front().value, "v") << c.ini;
      EXPECT_EQ(section.keys.front().memo, c.key_memo) << c.ini;
    }
  }
}

TEST(IniFormTest, RefusesBadLines) {
  static const struct {
    const char* ini;
    ExitStatus status;
    const char* message;
  } kCases[] = {
      {"k = v\n", kExitBadInput,
       "input: line 1: a key before the first section"},
      {"[S]\n\njust words\n", kExitBadInput,
       "input: line 3: expected NAME = VALUE"},
      {"[S\n", kExitBadInput, "line 1: a section line must end with ']'"},
      {"[S]\nk = \\q\n", kExitBadInput, "line 2: unknown escape \\q"},
      {"[S]\nk = \\x4\n", kExitBadInput, "line 2: \\x needs two hexadecimal"},
      {"[S]\nk = \\\n", kExitBadInput, "a backslash at the end of the line"},
      {"[S]\nk = \xc3(\n", kExitBadInput, "input: not valid UTF-8 (byte 8)"},
      {"[S]\nk = \\x00\n", kExitRefused, "the value contains a zero character"},
      {"[S]\nk = \xe4\xb8\xad\n", kExitRefused, "cannot hold (U+4E2D)"},
      {"[S]\nk = </key:val>\n", kExitRefused,
       "section 1 \"S\", key 1 \"k\": the value contains \"</key:val>\""},
      {"[</sec:nam>]\n", kExitRefused, "section 1 \"</sec:nam>\": the name"},
  };
  for (const auto& c : kCases) {
    try {
      Import(c.ini);
      ADD_FAILURE() << "accepted: " << c.ini;
    } catch (const ToolError& error) {
      EXPECT_EQ(error.status(), c.status) << c.ini;
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.ini << " gave: " << error.what();
    }
  }
}

}  // namespace
}  // namespace morvalt
