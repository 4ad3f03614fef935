// Configuration files for the tool tests, written with the library's own
// encoder, and read back into records to see what a command stored.

#ifndef MORVALT_TESTS_TOOL_TOOL_FIXTURES_H_
#define MORVALT_TESTS_TOOL_TOOL_FIXTURES_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "store/records.h"
#include "support/temp_dir.h"

namespace morvalt_test {

struct KeyFixture {
  std::string name, value;
  int attribute = 0;
  std::string memo;
};

struct SectionFixture {
  std::string name, memo;
  std::vector<KeyFixture> keys;
};

struct CfgFixture {
  std::string memo;
  std::vector<SectionFixture> sections;
};

// The version 2.0 file of `fixture` with `password`.
std::string EncodeFixture(const CfgFixture& fixture,
                          const std::string& password = "");

// A small configuration of Windows-1252 texts for the golden files.
CfgFixture GoldenFixture();

// Every kind of content: all 255 non-zero bytes, line breaks of both
// kinds, tabs, blanks at the ends, characters that mean something in INI,
// duplicate names, empty names, memos everywhere, integer keys.
CfgFixture EverythingFixture();

// The records of the file at `path` opened with `password`; null when it
// does not decode.
std::unique_ptr<morvalt::Config> ReadCfg(const std::string& path,
                                         const std::string& password = "");

// A test of the tool on one small configuration, app.cfg in a fresh folder
// with the integer key [Main] Port = 42; `before_` holds its bytes, to show
// that a refused command wrote nothing.
class SmallCfgTest : public ::testing::Test {
 protected:
  void SetUp() override;

  TempDir dir_;
  std::string path_ = dir_.File("app.cfg");
  std::string before_;
};

// The golden file `name` under tests/tool/golden; with MORVALT_UPDATE_GOLDEN
// set, `actual` is written there first.
std::string Golden(const std::string& name, const std::string& actual);

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_TOOL_TOOL_FIXTURES_H_
