// What a host holds while another process changes the file, once a refresh
// brings the change in: texts it was given stay readable, the position of a
// record still there goes on over the new order, and the position of an
// erased record ends the walk.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <ostream>
#include <string>
#include <vector>

#include "concurrency/child_process.h"
#include "concurrency/host_fixture.h"

namespace morvalt_test {
namespace {

// How the host comes to see the other process's change.
struct RefreshCase {
  const char* name;
  void (*refresh)(unsigned long h, const std::string& path);
  // The sections after the other process's change, as the refresh leaves
  // them.
  std::vector<std::string> sections;
};

// Test failures name the case, not its bytes.
void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

const RefreshCase kRefreshes[] = {
    {"ByItsNextChange",
     [](unsigned long h, const std::string&) {
       EXPECT_TRUE(cfgSetValue(h, "Host", "x", "1", 0));
     },
     {"B", "C", "A", "Host"}},
    {"ByASecondOpen",
     [](unsigned long h, const std::string& path) {
       EXPECT_EQ(cfgOpenFile(path.c_str(), ""), h);
     },
     {"B", "C", "A"}},
};

class RefreshTest : public HostTest,
                    public ::testing::WithParamInterface<RefreshCase> {
 protected:
  // Runs `change` on the file in another process; it says whether every
  // call succeeded.
  void InOtherProcess(bool (*change)(unsigned long h)) {
    Child other([&] {
      const unsigned long h = cfgOpenFile(path_.c_str(), "");
      return h > 1 && change(h) ? 0 : 1;
    });
    ASSERT_EQ(other.Wait(), 0);
  }
};

// Over 4 KiB, so that its text lives on the heap whatever the string type.
std::string Long(char fill) { return std::string(5000, fill) + "end"; }

TEST_P(RefreshTest, HeldTextsAndPositionsGoOnOverTheNewOrder) {
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  ASSERT_TRUE(cfgSetValue(h, "A", "short", "old", 0));
  ASSERT_TRUE(cfgSetValue(h, "A", "long", Long('o').c_str(), 0));
  ASSERT_TRUE(cfgSetValue(h, "A", "third", "3", 0));
  ASSERT_TRUE(cfgSetValue(h, "B", "k", "1", 0));
  ASSERT_TRUE(cfgSetValue(h, "C", "k", "1", 0));
  const char* short_text = cfgGetValue(h, "A", "short", nullptr);
  const char* long_text = cfgGetValue(h, "A", "long", nullptr);
  __POSITION* section = cfgFindFirstSectionPosition(h);
  ASSERT_STREQ(cfgFindNextSection(h, section), "A");  // now at B
  __POSITION* key = cfgFindFistKeyPosition(h, "A");
  const char* name = nullptr;
  const char* value = nullptr;
  int attribute = -1;
  cfgFindNextKey(h, "A", key, name, value, attribute);
  ASSERT_STREQ(name, "short");  // now at "long"

  // A comes again at the end, with new values and without "third".
  InOtherProcess([](unsigned long other) {
    return cfgEraseSection(other, "A") &&
           cfgSetValue(other, "A", "short", "new", 0) &&
           cfgSetValue(other, "A", "long", Long('n').c_str(), 0);
  });
  GetParam().refresh(h, path_);

  EXPECT_STREQ(cfgGetValue(h, "A", "short", nullptr), "new");
  EXPECT_STREQ(cfgGetValue(h, "A", "third", "gone"), "gone");
  // The old long text is still there; the short one is readable memory
  // showing either value.
  EXPECT_EQ(long_text, Long('o'));
  const std::string short_now = short_text;
  EXPECT_TRUE(short_now == "old" || short_now == "new") << short_now;

  std::vector<std::string> walked;
  while (section != nullptr && walked.size() < 100) {
    const char* next = cfgFindNextSection(h, section);
    walked.push_back(next != nullptr ? next : "(failed)");
  }
  EXPECT_EQ(walked, GetParam().sections);

  // A was erased and written again, so its keys are new records: a walk
  // standing on one of the old ones ends, as on an erased key.
  cfgFindNextKey(h, "A", key, name, value, attribute);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(key, nullptr);
}

TEST_P(RefreshTest, PositionOfAnErasedRecordEndsTheWalk) {
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  ASSERT_TRUE(cfgSetValue(h, "A", "k1", "1", 0));
  ASSERT_TRUE(cfgSetValue(h, "A", "k2", "2", 0));
  ASSERT_TRUE(cfgSetValue(h, "B", "k", "1", 0));
  ASSERT_TRUE(cfgSetValue(h, "C", "k", "1", 0));
  __POSITION* section = cfgFindFirstSectionPosition(h);
  ASSERT_STREQ(cfgFindNextSection(h, section), "A");  // now at B
  __POSITION* key = cfgFindFistKeyPosition(h, "A");
  const char* name = nullptr;
  const char* value = nullptr;
  int attribute = -1;
  cfgFindNextKey(h, "A", key, name, value, attribute);
  ASSERT_STREQ(name, "k1");  // now at k2

  InOtherProcess([](unsigned long other) {
    return cfgEraseSection(other, "B") && cfgEraseKey(other, "A", "k2");
  });
  GetParam().refresh(h, path_);

  EXPECT_EQ(cfgFindNextSection(h, section), nullptr);
  EXPECT_EQ(section, nullptr);
  attribute = 7;
  cfgFindNextKey(h, "A", key, name, value, attribute);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(value, "");
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(attribute, 7) << "written on failure";
  EXPECT_STREQ(cfgGetValue(h, "B", "k", "gone"), "gone");
}

INSTANTIATE_TEST_SUITE_P(Refreshes, RefreshTest,
                         ::testing::ValuesIn(kRefreshes),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvalt_test
