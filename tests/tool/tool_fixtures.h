// Configuration files for the tool tests (support/cfg_fixture.h builds
// them), and read back into records to see what a command stored.

#ifndef MORVALT_TESTS_TOOL_TOOL_FIXTURES_H_
#define MORVALT_TESTS_TOOL_TOOL_FIXTURES_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/records.h"
#include "support/cfg_fixture.h"
#include "support/temp_dir.h"

namespace morvalt_test {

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

// A test of the tool on a configuration file `name` in a fresh folder.
class CfgFileTest : public ::testing::Test {
 protected:
  explicit CfgFileTest(const std::string& name = "app.cfg")
      : path_(dir_.File(name)) {}

  // Writes the file of `fixture` with `password` to path_; `before_` holds
  // its bytes, to show that a refused command wrote nothing.
  void WriteFixture(const CfgFixture& fixture,
                    const std::string& password = "");

  TempDir dir_;
  std::string path_;
  std::string before_;
};

// The tool on one small configuration, app.cfg with the integer key [Main]
// Port = 42.
class SmallCfgTest : public CfgFileTest {
 protected:
  void SetUp() override;
};

// The golden file `name` under tests/tool/golden; with MORVALT_UPDATE_GOLDEN
// set, `actual` is written there first.
std::string Golden(const std::string& name, const std::string& actual);

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_TOOL_TOOL_FIXTURES_H_
