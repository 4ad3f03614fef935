// Opening files of every kind the seeds hold, and every cut of a few of
// them: a file either is refused and left as it was, or opens, walks, and
// comes back the same after a save. Inputs the file fuzzer found go here too.

#include "reliability/open_round_trip.h"

#include <gtest/gtest.h>
#include <morvalt.h>

#include <string>
#include <vector>

#include "reliability/seeds.h"
#include "support/file_bytes.h"
#include "support/format_files.h"
#include "support/temp_dir.h"

namespace morvalt_test {
namespace {

class OpenRoundTripTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(OpenRoundTripTest, SeedFilesHold) {
  for (const SeedFile& seed : SeedFiles(dir_.path())) {
    EXPECT_EQ(CheckOpenRoundTrip(seed.bytes, dir_.path()), "") << seed.name;
  }
}

// Every length a file can be cut to, of one file with and one without a
// password: the header, the body and the password block all get cut.
TEST_F(OpenRoundTripTest, EveryCutHolds) {
  for (const SeedFile& seed : SeedFiles(dir_.path())) {
    if (seed.name != "sample" && seed.name != "sample-password") continue;
    for (size_t length = 0; length < seed.bytes.size(); ++length) {
      EXPECT_EQ(CheckOpenRoundTrip(seed.bytes.substr(0, length), dir_.path()),
                "")
          << seed.name << " cut to " << length;
    }
  }
}

// Found by the file fuzzer: a key's attribute element before its value
// element marks the key as an integer without turning the value read after
// it into its "%d" form. The first save writes it in the usual order, so the
// next open applies the attribute rule; from then on the file is stable.
TEST_F(OpenRoundTripTest, AttributeBeforeValueSettlesAfterOneSave) {
  const std::string path = dir_.File("odd.cfg");
  WriteBytes(path, Version20File("<cfg:mem></cfg:mem><sec:nam>S</sec:nam>"
                                 "<key:nam>k</key:nam><key:att>1</key:att>"
                                 "<key:val>x</key:val>"));
  unsigned long h = cfgOpenFile(path.c_str(), "");
  ASSERT_GT(h, 1u);
  EXPECT_STREQ(cfgGetValue(h, "S", "k", "missing"), "x");
  cfgSetMemo(h, "saved once");
  cfgCloseAll();
  h = cfgOpenFile(path.c_str(), "");
  ASSERT_GT(h, 1u);
  EXPECT_STREQ(cfgGetValue(h, "S", "k", "missing"), "0");
  cfgSetMemo(h, "saved twice");
  const std::string settled = ReadBytes(path);
  cfgCloseAll();
  h = cfgOpenFile(path.c_str(), "");
  ASSERT_GT(h, 1u);
  EXPECT_STREQ(cfgGetValue(h, "S", "k", "missing"), "0");
  cfgSetMemo(h, "saved twice");  // the same records again
  EXPECT_EQ(ReadBytes(path), settled);
  cfgCloseAll();
}

}  // namespace
}  // namespace morvalt_test
