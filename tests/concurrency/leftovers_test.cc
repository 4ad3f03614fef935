// Temporary files that a killed save of the file left behind are removed by
// the first change of an open configuration; names that only look like them
// stay.

#include <gtest/gtest.h>
#include <morvalt.h>

#include "concurrency/host_fixture.h"
#include "support/file_bytes.h"

namespace morvalt_test {
namespace {

struct LeftoverCase {
  const char* name;
  bool removed;
};

const LeftoverCase kLeftovers[] = {
    {".c.cfg.0123456789abcdef.morvalt-tmp", true},
    {".c.cfg.zzzzzzzzzzzzzzzz.morvalt-tmp", true},
    {".d.cfg.0123456789abcdef.morvalt-tmp", false},  // another file's
    {"..c.cfg.0123456789abcdef.morvalt-tmp", false},
    {".c.cfg.0123456789abcde.morvalt-tmp", false},    // 15 random characters
    {".c.cfg.0123456789abcdefg.morvalt-tmp", false},  // 17
    {".c.cfg.0123456789ABCDEF.morvalt-tmp", false},   // not the alphabet
    {".c.cfg.0123456789abcdef.morvalt-tmp~", false},
    {".c.cfg.0123456789abcdef.tmp", false},
    {"c.cfg.tmp", false},
    {"c.cfg.0123456789abcdef.morvalt-tmp", false},  // no leading dot
};

class LeftoversTest : public HostTest {};

TEST_F(LeftoversTest, FirstChangeRemovesOnlyThisFilesLeftovers) {
  ASSERT_GT(cfgOpenFile(path_.c_str(), ""), 1u);  // creates the file
  cfgCloseAll();
  for (const LeftoverCase& c : kLeftovers) WriteBytes(dir_.File(c.name), "x");

  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  for (const LeftoverCase& c : kLeftovers) {
    EXPECT_TRUE(Exists(dir_.File(c.name))) << c.name << ": an open removes";
  }
  ASSERT_TRUE(cfgSetValue(h, "S", "k", "v", 0));
  for (const LeftoverCase& c : kLeftovers) {
    EXPECT_EQ(Exists(dir_.File(c.name)), !c.removed) << c.name;
  }
}

}  // namespace
}  // namespace morvalt_test
