// One process writes 1 000 keys in one edit while another reads the file:
// the reader finds none of them or all, never a part, also while the edit
// is half done.

#include <gtest/gtest.h>
#include <morvalt.h>
#include <morvalt_ext.h>

#include <string>

#include "concurrency/child_process.h"
#include "concurrency/host_fixture.h"

namespace morvalt_test {
namespace {

constexpr int kKeys = 1000;

class EditReadersTest : public HostTest {
 protected:
  // How many of the edit's keys the file holds now.
  size_t EditedKeysInFile() const {
    size_t count = 0;
    for (const auto& entry : ValuesInFile(path_)) {
      if (entry.first.rfind("Edit/", 0) == 0) ++count;
    }
    return count;
  }
};

TEST_F(EditReadersTest, ReaderSeesNoneOrAllOfAnEdit) {
  {
    const unsigned long h = cfgOpenFile(path_.c_str(), "");
    ASSERT_GT(h, 1u);
    ASSERT_TRUE(cfgSetValue(h, "Before", "k", "v", 0));
    cfgCloseAll();
  }
  Pipe half_done;
  Pipe go_on;
  Child editor([&] {
    const unsigned long h = cfgOpenFile(path_.c_str(), "");
    if (h <= 1 || morvalt_edit_begin(h) != 1) return 1;
    for (int i = 0; i < kKeys; ++i) {
      if (i == kKeys / 2) {
        half_done.Send();
        if (!go_on.Receive()) return 2;
      }
      const std::string key = "k" + std::to_string(i);
      if (!cfgSetValue(h, "Edit", key.c_str(), key.c_str(), 0)) return 3;
    }
    return morvalt_edit_commit(h) == 1 ? 0 : 4;
  });
  ASSERT_TRUE(half_done.Receive());
  EXPECT_EQ(EditedKeysInFile(), 0u) << "half an edit reached the file";
  go_on.Send();
  // Reads race the commit until the editor has gone.
  for (int read = 0; read < 200; ++read) {
    const size_t seen = EditedKeysInFile();
    ASSERT_TRUE(seen == 0 || seen == static_cast<size_t>(kKeys))
        << "read " << read << " saw " << seen << " keys";
    if (seen == static_cast<size_t>(kKeys)) break;
  }
  ASSERT_EQ(editor.Wait(), 0);
  EXPECT_EQ(EditedKeysInFile(), static_cast<size_t>(kKeys));
  EXPECT_EQ(ValuesInFile(path_).at("Before/k"), "v");
}

}  // namespace
}  // namespace morvalt_test
