// What only morvalt.exe does: arguments read as UTF-16, standard output
// without CR LF, its version resource, and code page tables that agree
// with the system's.

#include <gtest/gtest.h>
#include <windows.h>

#include "code_page.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool/tool_fixtures.h"
#include "tool/tool_runner.h"
#include "windows_text.h"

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
