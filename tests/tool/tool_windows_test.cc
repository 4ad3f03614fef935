// What only morvalt.exe does: arguments and environment read as UTF-16,
// file names in the ANSI code page, standard output without CR LF, its
// version resource, and code page tables that agree with the system's.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "system/windows_text.h"
#include "text/code_page.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"

namespace morvalt_test {
namespace {

// Cyrillic in the arguments is no character of the Western ANSI code page
// Wine runs the tests in, so only arguments read as UTF-16 carry it.
TEST(ToolWindowsTest, ArgumentsArriveAsUtf8) {
  TempDir dir;
  const std::string path = dir.File("ru.cfg");
  WriteBytes(path, EncodeFixture(CfgFixture{}));
  const std::string section = "\xd0\xa1\xd0\xb5\xd1\x82\xd1\x8c";  // Сеть
  const std::string value =
      "\xd0\x90\xd0\xb4\xd1\x80\xd0\xb5\xd1\x81 \xe2\x82\xac";
  ToolRun run = RunTool(
      {"set", path, section, "Key", value, "--encoding", "windows-1251"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto cfg = ReadCfg(path);
  ASSERT_NE(cfg, nullptr);
  ASSERT_NE(morvalt::FindSection(*cfg, "\xd1\xe5\xf2\xfc"), nullptr);
  run = RunTool({"get", path, section, "Key", "--encoding", "windows-1251"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, value + "\n");
}

// The environment is read as UTF-16 too: a password of Cyrillic letters,
// no characters of the Western ANSI code page, opens a file whose password
// is stored in Windows-1251. An empty NO_COLOR is as good as none.
TEST(ToolWindowsTest, EnvironmentArrivesAsUtf8) {
  TempDir dir;
  const std::string path = dir.File("secret.cfg");
  WriteBytes(path, EncodeFixture(GoldenFixture(), "\xef\xe0\xf0\xee\xeb\xfc"));
  ToolCall call;
  call.args = {"get", path, "Main", "Port", "--encoding", "windows-1251"};
  call.env = {
      {"MORVALT_PASSWORD", "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c"},
      {"NO_COLOR", ""}};  // пароль
  ToolRun run = RunTool(call);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "42\n");
  call.env[0].second = "\xd0\xbf\xd0\xb0\xd1\x80";  // пар
  EXPECT_EQ(RunTool(call).status, 5);
}

// The names in `dir` as Windows keeps them, in UTF-8: what Explorer shows.
std::vector<std::string> NamesOnDisk(const TempDir& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search =
      FindFirstFileW(morvalt::WideFromUtf8(dir.path() + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      names.push_back(morvalt::Utf8FromWide(name));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

const char kCafe[] = "caf\xc3\xa9.cfg";  // café.cfg

// "é" is a character of Windows-1252: every command that takes a file name
// makes, reads and names that very file, and its messages show the name as
// it was typed.
TEST(ToolWindowsTest, FileNamesInTheAnsiCodePage) {
  if (GetACP() != 1252) {
    GTEST_SKIP() << "needs the ANSI code page 1252, this process has "
                 << GetACP();
  }
  TempDir dir;
  const std::string path = dir.File(kCafe);
  ToolRun run = RunTool({"set", path, "Main", "Port", "80"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunTool({"set", path, "Main", "Port", "81", "--backup"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(NamesOnDisk(dir),
            (std::vector<std::string>{kCafe, std::string(kCafe) + "~"}));
  // The library, handed the name in the ANSI code page, reads the same file.
  auto cfg = ReadCfg(dir.File("caf\xe9.cfg"));
  ASSERT_NE(cfg, nullptr);
  EXPECT_NE(morvalt::FindSection(*cfg, "Main"), nullptr);

  const std::string password = dir.File("mot de pass\xc3\xa9");
  WriteBytes(dir.File("mot de pass\xe9"), "secret\n");
  const std::string json = dir.File("r\xc3\xa9sum\xc3\xa9.json");
  const std::string script = dir.File("\xc3\xa9tapes.txt");
  const std::string salvaged = dir.File("sauv\xc3\xa9.cfg");
  struct Step {
    std::vector<std::string> args;
    std::string out;  // empty: not looked at
  };
  const Step steps[] = {
      {{"get", path, "Main", "Port"}, "81\n"},
      {{"export", path, "--format", "ini"},
       "; morvalt INI export 1\n\n[Main]\nPort = 81\n"},
      {{"passwd", path, "--new-password-file", password}, ""},
      {{"get", path, "Main", "Port", "--password-file", password}, "81\n"},
      {{"passwd", path, "--password-file", password, "--new-password-file",
        dir.File("empty")},
       ""},
      {{"check", path}, ""},
      {{"salvage", path, "-o", salvaged}, ""},
      {{"get", salvaged, "Main", "Port"}, "81\n"},
  };
  WriteBytes(dir.File("empty"), "");
  for (const Step& step : steps) {
    run = RunTool(step.args);
    EXPECT_EQ(run.status, 0) << step.args[0] << ": " << run.err;
    if (!step.out.empty()) {
      EXPECT_EQ(run.out, step.out) << step.args[0];
    }
  }
  WriteBytes(
      dir.File("r\xe9sum\xe9.json"),
      R"({"sections": [{"name": "Net", "keys": [{"name": "Host", "value": "h"}]}]})");
  run = RunTool({"import", path, "--merge", "--input", json});
  EXPECT_EQ(run.status, 0) << run.err;
  WriteBytes(dir.File("\xe9tapes.txt"), "set Net Port 8\n");
  run = RunTool({"batch", path, "--input", script});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(RunTool({"get", path, "Net", "Port"}).out, "8\n");

  run = RunTool({"set", path, "Nowhere", "Port", "1", "--existing"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "morvalt: " + path + ": no section \"Nowhere\"\n");
  // A folder opened by its ANSI name is refused under the name typed.
  const std::string folder = dir.File("dossier\xc3\xa9");
  ASSERT_TRUE(CreateDirectoryW(morvalt::WideFromUtf8(folder).c_str(), nullptr));
  run = RunTool({"get", folder, "Main", "Port"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "morvalt: cannot read " + folder +
                         ": not a regular file (a folder)\n");
  run = RunTool({"set", path, "Main", "Port", "82", "--dry-run"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(path), std::string::npos) << run.out;
}

// Cyrillic is no character of Windows-1252: a name with it is refused
// before any file is touched, in the tool's words, instead of opening or
// making a file of another name ("????.cfg").
TEST(ToolWindowsTest, FileNamesOutsideTheAnsiCodePageAreRefused) {
  if (GetACP() != 1252) {
    GTEST_SKIP() << "needs the ANSI code page 1252, this process has "
                 << GetACP();
  }
  TempDir dir;
  const std::string plain = dir.File("plain.cfg");
  ASSERT_EQ(RunTool({"set", plain, "Main", "Port", "80"}).status, 0);
  const std::string russian =
      dir.File("\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.cfg");  // файл.cfg
  const std::string why =
      ": the name does not fit the ANSI code page (1252) that files are "
      "opened in; ";
  const std::string reading = "cannot open " + russian + why +
                              "rename the file, or give its short name "
                              "(dir /x shows it)";
  const std::string writing =
      "cannot write " + russian + why + "choose a name of its characters";
  struct Case {
    std::vector<std::string> args;
    int status;
    const std::string& message;
  };
  const Case cases[] = {
      // set would make the file: the name is one it cannot write.
      {{"set", russian, "Main", "Port", "81"}, 8, writing},
      {{"set", russian, "Main", "Port", "81", "--existing"}, 3, reading},
      {{"get", russian, "Main", "Port"}, 3, reading},
      {{"export", russian}, 3, reading},
      {{"check", russian}, 3, reading},
      {{"import", plain, "--input", russian}, 3, reading},
      {{"batch", plain, "--input", russian}, 3, reading},
      {{"get", plain, "Main", "Port", "--password-file", russian}, 3, reading},
      {{"salvage", plain, "-o", russian}, 8, writing},
  };
  for (const Case& c : cases) {
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << ": " << run.err;
    EXPECT_EQ(run.err, "morvalt: " + c.message + "\n") << c.args[0];
    EXPECT_EQ(NamesOnDisk(dir), std::vector<std::string>{"plain.cfg"})
        << c.args[0];
  }

  // The way out the message offers: the short name of such a file is ASCII.
  const std::wstring wide = morvalt::WideFromUtf8(russian);
  ASSERT_TRUE(
      CopyFileW(morvalt::WideFromUtf8(plain).c_str(), wide.c_str(), TRUE));
  // Once the file is there, set opens it: the name is one it cannot read.
  ToolRun existing = RunTool({"set", russian, "Main", "Port", "81"});
  EXPECT_EQ(existing.status, 3) << existing.err;
  EXPECT_EQ(existing.err, "morvalt: " + reading + "\n");
  wchar_t short_name[MAX_PATH];
  DWORD length = GetShortPathNameW(wide.c_str(), short_name, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  const std::string short_path = morvalt::Utf8FromWide(short_name);
  if (short_path == russian) GTEST_SKIP() << "this volume has no short names";
  ToolRun run = RunTool({"get", short_path, "Main", "Port"});
  EXPECT_EQ(run.status, 0) << short_path << ": " << run.err;
  EXPECT_EQ(run.out, "80\n");
}

TEST(ToolWindowsTest, OutputKeepsItsLineBreaks) {
  TempDir dir;
  const std::string path = dir.File("lines.cfg");
  WriteBytes(path, EncodeFixture(GoldenFixture()));
  ToolRun run = RunTool({"export", path});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find('\n'), std::string::npos);
  EXPECT_EQ(run.out.find("\r\n"), std::string::npos)
      << "standard output is in text mode";
  // And the import reads what the export wrote, byte for byte.
  const std::string copy = dir.File("copy.cfg");
  WriteBytes(copy, EncodeFixture(CfgFixture{}));
  ToolRun import = RunTool({"import", copy}, run.out);
  ASSERT_EQ(import.status, 0) << import.err;
  EXPECT_EQ(RunTool({"export", copy}).out, run.out);
}

std::wstring VersionString(const std::vector<char>& block,
                           const wchar_t* name) {
  std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &length)) {
    return L"";
  }
  return std::wstring(static_cast<const wchar_t*>(value),
                      length > 0 ? length - 1 : 0);
}

TEST(ToolWindowsTest, CarriesItsVersionResource) {
  std::wstring tool = morvalt::WideFromUtf8(ToolPath());
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(tool.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "morvalt.exe has no version resource";
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(tool.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\",
                             reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  const std::string version =
      morvalt::Utf8FromWide(VersionString(block, L"FileVersion"));
  EXPECT_EQ(RunTool({"--version"}).out, "morvalt " + version + "\n");
  EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"morvalt.exe");
  EXPECT_EQ(VersionString(block, L"ProductName"), L"Morvalt");
}

// Each defined byte of each Windows page is the character
// MultiByteToWideChar gives it.
TEST(ToolWindowsTest, CodePagesAgreeWithTheSystem) {
  for (const std::string& name : morvalt::CodePage::Names()) {
    const morvalt::CodePage* page = morvalt::CodePage::Find(name);
    if (name.rfind("windows-", 0) != 0) continue;
    ASSERT_TRUE(IsValidCodePage(page->number())) << name;
    for (int byte = 0x80; byte < 0x100; ++byte) {
      char one = static_cast<char>(byte);
      wchar_t wide[2];
      int got = MultiByteToWideChar(page->number(), MB_ERR_INVALID_CHARS, &one,
                                    1, wide, 2);
      // An undefined byte, or one the system sends to the private use area.
      if (got != 1 || (wide[0] >= 0xE000 && wide[0] < 0xF900)) continue;
      std::string utf8, why;
      ASSERT_TRUE(page->ToUtf8(std::string(1, one), &utf8, &why));
      EXPECT_EQ(utf8, morvalt::Utf8FromWide(std::wstring(1, wide[0])))
          << name << " byte " << byte;
    }
  }
}

}  // namespace
}  // namespace morvalt_test
