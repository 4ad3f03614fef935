// The tool tests' fixtures, and decoding through DecodeCfgFile and
// ParseBodyText, so the tests do not rely on the tool to see a file.

#include "tool/tool_fixtures.h"

#include <cstdlib>

#include "persist/body_text.h"
#include "persist/file_image.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt_test {

// Builds the configuration files the tool tests run on and decodes them again afterwards.
// WriteFixture encodes once and writes those same bytes to path_, so comparing the file with
// before_ later shows any change a command made, while ReadCfg decodes whatever is on disk at that
// moment.
void CfgFileTest::WriteFixture(const CfgFixture& fixture,
                               const std::string& password) {
  before_ = EncodeFixture(fixture, password);
  WriteBytes(path_, before_);
}

void SmallCfgTest::SetUp() {
  // A derived fixture with its own SetUp has to call this one first, as SpecialFilesTest does;
  // otherwise path_ names no file and before_ stays empty.
  WriteFixture({"", {{"Main", "", {{"Port", "42", 1, ""}}}}});
}

CfgFixture GoldenFixture() {
  CfgFixture fixture;
  fixture.memo = "Front desk settings\r\nsecond line of the memo";
  // A hex escape swallows every hex digit after it, so the blank following \x80 keeps the "de" of
  // "desk" out of the escape.
  fixture.sections = {
      {"Main",
       "The main section",
       {{"Port", "42", 1, "TCP port"},
        {"Title", "Caf\xe9 \x80 desk", 0, ""},
        {"Offset", "-7", 1, ""},
        {"Banner", "first line\nsecond line", 0, "shown at start"}}},
      {"Paths",
       "",
       {{"Root", "C:\\Program Files\\Morvalt", 0, ""},
        {"Empty", "", 0, "nothing here\n\nafter a blank line"},
        {"Tab", "a\tb", 0, ""},
        {"Bell", "ring\x07", 0, ""}}},
      {"Main", "a second section of the same name", {{"Port", "43", 0, ""}}},
      {"\x8a\xe9\x9f", "", {}},
  };
  return fixture;
}

CfgFixture EverythingFixture() {
  std::string all_bytes;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int byte = 1; byte < 256; ++byte) all_bytes += static_cast<char>(byte);
  CfgFixture fixture;
  fixture.memo =
      "file memo\r\nwith \\ and ; and = and [brackets]\n\n  indented";
  // Dup and dup, like Key and key, differ only in case; the two numbers are the limits of a signed
  // 32-bit integer.
  fixture.sections = {
      {"Bytes",
       all_bytes,
       {{all_bytes, all_bytes, 0, all_bytes},
        {"crlf", "one\r\ntwo\rthree\n", 0, "\r\n"}}},
      {" padded section ",
       " memo with blanks ",
       {{" padded key ", "  padded value\t", 0, "trailing blank "},
        {"=equals=", "=", 0, ""},
        {"[bracket", "[value]", 0, ""},
        {";semicolon", ";value", 0, "; comment-like memo"},
        {"#hash", "#value", 0, ""},
        {"back\\slash", "\\x41 is not an escape \\n", 0, "\\"}}},
      {"Dup",
       "",
       {{"Key", "first", 0, ""},
        {"key", "second of the same name", 0, ""},
        {"Number", "2147483647", 1, "largest"},
        {"Negative", "-2147483648", 1, ""}}},
      {"dup", "another Dup", {{"Key", "", 0, ""}}},
      {"", "", {{"", "", 0, ""}}},
      {"End]", "", {}},
  };
  return fixture;
}

std::unique_ptr<morvalt::Config> ReadCfg(const std::string& path,
                                         const std::string& password) {
  morvalt::DecodedCfgFile decoded;
  if (!morvalt::DecodeCfgFile(ReadBytes(path), password, &decoded).ok()) {
    return nullptr;
  }
  auto cfg = morvalt::NewCfg(path, password, decoded.version);
  // A body that fails to parse also gives null, so a partly filled configuration never reaches the
  // test.
  if (!morvalt::ParseBodyText(decoded.text(), *cfg).ok()) return nullptr;
  return cfg;
}

std::string Golden(const std::string& name, const std::string& actual) {
  std::string path = std::string(MORVALT_TOOL_GOLDEN_DIR) + "/" + name;
  // Only the variable's presence counts: even MORVALT_UPDATE_GOLDEN=0 rewrites the file.
  if (std::getenv("MORVALT_UPDATE_GOLDEN") != nullptr) {
    WriteBytes(path, actual);
  }
  return ReadBytes(path);
}

}  // namespace morvalt_test
