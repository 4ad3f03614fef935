// The INI dialects' own rules, read as their programs read them: which
// dialect auto picks, blanks at a value's ends, continuation lines, names
// without a value, ':' as the delimiter and namesakes merged.

#include <gtest/gtest.h>

#include "forms/exchange_forms.h"
#include "system/tool_error.h"
#include "text/code_page.h"
#include "tool/tool_fixtures.h"

namespace morvalt {
namespace {

struct Imported {
  std::unique_ptr<Config> cfg;
  IniImportReport report;
};

// Imports into a file of UTF-8 texts, so that values compare as written.
Imported Import(const std::string& ini, IniDialect dialect,
                IniDuplicates duplicates = IniDuplicates::kDialect) {
  Imported out;
  out.cfg = NewCfg("t.cfg", "", FormatVersion::kVersion20);
  out.report = ImportIni(ini, "input", *CodePage::Find("utf-8"), out.cfg.get(),
                         dialect, duplicates);
  return out;
}

// "name=value" for each key of each section, "[name]" before each section.
std::string Listed(const Config& cfg) {
  std::string out;
  for (const Section& section : cfg.sections) {
    out += "[" + section.name + "]";
    for (const Key& key : section.keys) out += " " + key.name + "=" + key.value;
    out += "\n";
  }
  return out;
}

std::string Refusal(const std::string& ini, IniDialect dialect) {
  try {
    Import(ini, dialect);
  } catch (const ToolError& error) {
    return error.what();
  }
  return "<accepted>";
}

TEST(IniDialectsTest, AutoPicksTheDialectByTheFile) {
  static const struct {
    const char* ini;
    IniDialect dialect;
  } kCases[] = {
      {"; morvalt INI export 1\n[Unit]\n", IniDialect::kExport},
      {"[Desktop Entry]\nName=x\n", IniDialect::kDesktop},
      {"# app\n[Desktop Action new]\nName=n\n\n[Desktop Entry]\nName=x\n",
       IniDialect::kDesktop},
      {"[Unit]\nA=1\n[Service]\nB=2\n[Install]\nC=3\n", IniDialect::kSystemd},
      {"  [Service]  \nEnvironment=X=1\n", IniDialect::kSystemd},
      {"[Timer]\nOnCalendar=daily\n", IniDialect::kSystemd},
      // A section no unit has: an application's file, read as written.
      {"[Service]\nPath=C:\\App\\\n[Paths]\nTemp=C:\\t\n", IniDialect::kPlain},
      {"[service]\nk=v\n", IniDialect::kPlain},
      {"k=v\n", IniDialect::kPlain},
      {"[S]\nk=v\n", IniDialect::kPlain},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Import(c.ini, IniDialect::kAuto).report.dialect, c.dialect)
        << c.ini;
  }
}

TEST(IniDialectsTest, BlanksAtAValueEndAreTheDialects) {
  static const struct {
    IniDialect dialect;
    const char* line;
    const char* value;
  } kCases[] = {
      // GLib's key files skip ASCII white space before a value, and keep
      // everything at its end; \s keeps a leading blank.
      {IniDialect::kDesktop, "k=Editor  ", "Editor  "},
      {IniDialect::kDesktop, "k = \t\f\v x\t", "x\t"},
      {IniDialect::kDesktop, "k=\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},
      {IniDialect::kDesktop, "k=\\s x \\s", "  x  "},
      {IniDialect::kDesktop, "k  \t=x", "x"},
      // configparser strips every Unicode space.
      {IniDialect::kPython, "k = \xc2\xa0x\xe3\x80\x80\xe2\x80\x83 ", "x"},
      {IniDialect::kPython, "k\xc2\xa0= x", "x"},
      // The others trim blanks and tabs alone.
      {IniDialect::kPlain, "k = x \t", "x"},
      {IniDialect::kPlain, "k = \xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},
      {IniDialect::kSystemd, "k= x \t", "x"},
      {IniDialect::kExport, "k = x  ", "x"},
  };
  for (const auto& c : kCases) {
    std::string ini = std::string("[S]\n") + c.line + "\n";
    Imported imported = Import(ini, c.dialect);
    ASSERT_EQ(imported.cfg->sections.front().keys.size(), 1u) << c.line;
    const Key& key = imported.cfg->sections.front().keys.front();
    EXPECT_EQ(key.name, "k") << c.line;
    EXPECT_EQ(key.value, c.value) << c.line;
  }
}

TEST(IniDialectsTest, ContinuationLinesAsTheirProgramsJoinThem) {
  static const struct {
    IniDialect dialect;
    const char* ini;
    const char* listed;
  } kCases[] = {
      // systemd: an odd trailing backslash stands for a blank and joins the
      // next line as it is; comment lines amid them are skipped.
      {IniDialect::kSystemd,
       "[Service]\nExecStart=/bin/run \\\n  --fast\nA=1\n",
       "[Service] ExecStart=/bin/run    --fast A=1\n"},
      {IniDialect::kSystemd, "[S]\nA=1\\\n# note\n; more\n2\\\n3\nB=4\n",
       "[S] A=1 2 3 B=4\n"},
      {IniDialect::kSystemd, "[S]\nA=C:\\\\\nB=2\n", "[S] A=C:\\\\ B=2\n"},
      {IniDialect::kSystemd, "[S]\nA=1 \\", "[S] A=1\n"},
      // configparser: lines indented deeper than the key's go on with the
      // value, blank lines between them too; blank lines at its end and
      // comments amid it are dropped, and a '=' there is text.
      {IniDialect::kPython, "[S]\nk = one\n  two\n\n\n  three\n\nj = 1\n",
       "[S] k=one\ntwo\n\n\nthree j=1\n"},
      {IniDialect::kPython, "[S]\n  k = a\n  j = b\n", "[S] k=a j=b\n"},
      {IniDialect::kPython, "[S]\nk = a\n  # c\n    b = c\n  [T]\n",
       "[S] k=a\nb = c\n[T]\n"},
      {IniDialect::kPython, "[S]\nk =\n  a\n", "[S] k=\na\n"},
  };
  for (const auto& c : kCases) {
    Imported imported;
    ASSERT_NO_THROW(imported = Import(c.ini, c.dialect)) << c.ini;
    EXPECT_EQ(Listed(*imported.cfg), c.listed) << c.ini;
  }
  // Where no program joins them, they are refused.
  for (IniDialect dialect : {IniDialect::kPlain, IniDialect::kDesktop}) {
    EXPECT_EQ(Refusal("[S]\nk = a \\\n  b\n", dialect),
              "input: line 3: an indented line without '=' after the key "
              "\"k\" is a continuation line, which is not read; put the whole "
              "value on the key's line");
  }
}

TEST(IniDialectsTest, NamesWithoutAValueAndColonsAsTheirProgramsReadThem) {
  // configparser: a name alone has the empty value; ':' ends a name as '='.
  EXPECT_EQ(Listed(*Import("[S]\nflag\na: b\nc:d=e\nurl = http://x\n",
                           IniDialect::kPython)
                        .cfg),
            "[S] flag= a=b c=d=e url=http://x\n");
  // systemd skips a line without '=', and says which.
  Imported unit = Import("[Unit]\n; about\nbogus\nA=1\n", IniDialect::kSystemd);
  EXPECT_EQ(Listed(*unit.cfg), "[Unit] A=1\n");
  EXPECT_EQ(unit.cfg->sections.front().keys.front().memo, "");
  EXPECT_EQ(unit.report.skipped_lines, std::vector<size_t>{3});
  EXPECT_EQ(Listed(*Import("[S]\na:b=c\n", IniDialect::kSystemd).cfg),
            "[S] a:b=c\n");
  // The others refuse it, a line with ':' alone too.
  for (IniDialect dialect :
       {IniDialect::kPlain, IniDialect::kDesktop, IniDialect::kExport}) {
    EXPECT_EQ(Refusal("[S]\nflag\n", dialect),
              "input: line 2: expected NAME = VALUE");
    EXPECT_EQ(Refusal("[S]\na: b\n", dialect),
              "input: line 2: expected NAME = VALUE");
  }
}

TEST(IniDialectsTest, NamesakesAreMergedAsTheirProgramsMergeThem) {
  const char* const kUnit =
      "[Unit]\nAfter=a\n; why b\nAfter=b\nWants=w\n[Unit]\nAfter=c\nX=1\n";
  static const struct {
    IniDialect dialect;
    IniDuplicates duplicates;
    const char* ini;
    const char* listed;
    size_t merged_sections, merged_keys;
  } kCases[] = {
      {IniDialect::kSystemd, IniDuplicates::kDialect, kUnit,
       "[Unit] After=c Wants=w X=1\n", 1, 2},
      {IniDialect::kSystemd, IniDuplicates::kFirst, kUnit,
       "[Unit] After=a Wants=w X=1\n", 1, 2},
      {IniDialect::kSystemd, IniDuplicates::kKeep, kUnit,
       "[Unit] After=a After=b Wants=w\n[Unit] After=c X=1\n", 0, 0},
      {IniDialect::kPlain, IniDuplicates::kDialect, "[S]\nk=1\nk=2\n",
       "[S] k=1 k=2\n", 0, 0},
      {IniDialect::kExport, IniDuplicates::kDialect, "[S]\nk = 1\nk = 2\n",
       "[S] k=1 k=2\n", 0, 0},
      {IniDialect::kPlain, IniDuplicates::kLast, "[S]\nk=1\nk=2\n", "[S] k=2\n",
       0, 1},
      // configparser takes names letter case aside, sections exactly.
      {IniDialect::kPython, IniDuplicates::kDialect,
       "[S]\nName = 1\nname = 2\n[s]\nNAME = 3\n", "[S] Name=2\n[s] NAME=3\n",
       0, 1},
      // GLib's key files: exact names; a repeated group goes on.
      {IniDialect::kDesktop, IniDuplicates::kDialect,
       "[Desktop Entry]\nName=a\nname=b\n[X]\n[Desktop Entry]\nName=c\n",
       "[Desktop Entry] Name=c name=b\n[X]\n", 1, 1},
      // Keys before the first section have a section too.
      {IniDialect::kSystemd, IniDuplicates::kDialect, "k=1\nk=2\n[]\nk=3\n",
       "[] k=3\n", 1, 2},
  };
  for (const auto& c : kCases) {
    Imported imported = Import(c.ini, c.dialect, c.duplicates);
    EXPECT_EQ(Listed(*imported.cfg), c.listed) << c.ini;
    EXPECT_EQ(imported.report.merged_sections, c.merged_sections) << c.ini;
    EXPECT_EQ(imported.report.merged_keys, c.merged_keys) << c.ini;
  }
  // The merged key keeps the memo of the line whose value it keeps, or its
  // own when that line has none.
  Imported last = Import(kUnit, IniDialect::kSystemd, IniDuplicates::kLast);
  EXPECT_EQ(last.cfg->sections.front().keys.front().memo, "why b");
}

TEST(IniDialectsTest, RefusalsNameTheLineOfTheTextTheyRefuse) {
  // A section line with no ']' at all, in every dialect.
  for (IniDialect dialect :
       {IniDialect::kPlain, IniDialect::kExport, IniDialect::kDesktop,
        IniDialect::kSystemd, IniDialect::kPython}) {
    EXPECT_EQ(Refusal("[S]\nk=v\n[Section\n", dialect),
              "input: line 3: a section line must end with ']', and this one "
              "has no ']'");
  }
  // A merged key's value is named by the line it came from; a joined line
  // by the line it starts on.
  auto cfg = NewCfg("t.cfg", "", FormatVersion::kVersion20);
  try {
    ImportIni("[S]\nk=1\nk=\xe4\xb8\xad\n", "input", CodePage::Default(),
              cfg.get(), IniDialect::kSystemd);
    ADD_FAILURE();
  } catch (const ToolError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("input: line 3: ", 0), 0u)
        << error.what();
  }
  EXPECT_EQ(Refusal("[S]\n[T \\\nU] x\n", IniDialect::kSystemd),
            "input: line 2: a section line must end with ']', or with a "
            "comment after it");
}

}  // namespace
}  // namespace morvalt
