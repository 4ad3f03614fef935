// A walk with cfgFindNextSection or cfgFindNextKey while another process
// moves records (erases one and writes it again, so it lands at the end):
// once the host refreshes, a walk standing on a record that stayed visits
// every record that stayed after it, each once; one standing on a record
// that moved ends, as on an erased record.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "concurrency/child_process.h"
#include "concurrency/host_fixture.h"

namespace morvalt_test {
namespace {

struct WalkCase {
  const char* name;
  bool keys;           // walk one section's keys instead of the sections
  size_t walked;       // records visited before the other process comes in
  const char* moved;   // the record it erases and writes again
  const char* expect;  // what the walk visits after the refresh
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

// Every case starts from the records A, B, C, D, E, Z in this order.
const char kRecords[] = "ABCDEZ";

const WalkCase kWalks[] = {
    // Standing on C when C moves: before the mend the walk went on from
    // C's new place, the end, and never saw D, E and Z.
    {"SectionStoodOnMoves", false, 2, "C", ""},
    // Standing on D when B, already visited, moves: B comes again as a
    // new section, not as the record visited before.
    {"VisitedSectionMoves", false, 3, "B", "DEZB"},
    {"SectionAheadMoves", false, 2, "E", "CDZE"},
    {"KeyStoodOnMoves", true, 2, "C", ""},
    {"VisitedKeyMoves", true, 3, "B", "DEZB"},
};

class WalkAcrossRefreshTest : public HostTest,
                              public ::testing::WithParamInterface<WalkCase> {};

// One step of the walk: the name of the record `*position` designates, or
// "" once the walk ends.
std::string Step(unsigned long h, bool keys, __POSITION*& position) {
  if (keys) {
    const char* name = nullptr;
    const char* value = nullptr;
    int attribute = 0;
    cfgFindNextKey(h, "S", position, name, value, attribute);
    return name != nullptr ? name : "";
  }
  const char* name = cfgFindNextSection(h, position);
  return name != nullptr ? name : "";
}

TEST_P(WalkAcrossRefreshTest, VisitsWhatStayedOnceAndEndsOnWhatMoved) {
  const WalkCase& c = GetParam();
  const unsigned long h = cfgOpenFile(path_.c_str(), "");
  ASSERT_GT(h, 1u);
  for (const char* at = kRecords; *at != 0; ++at) {
    const std::string record(1, *at);
    ASSERT_TRUE(c.keys ? cfgSetValue(h, "S", record.c_str(), "1", 0)
                       : cfgSetValue(h, record.c_str(), "k", "1", 0));
  }
  __POSITION* position =
      c.keys ? cfgFindFistKeyPosition(h, "S") : cfgFindFirstSectionPosition(h);
  std::set<__POSITION*> visited;
  for (size_t i = 0; i < c.walked; ++i) {
    visited.insert(position);
    ASSERT_EQ(Step(h, c.keys, position), std::string(1, kRecords[i]));
  }

  const std::string moved = c.moved;
  Child other([&] {
    const unsigned long mine = cfgOpenFile(path_.c_str(), "");
    if (mine <= 1) return 1;
    const bool done = c.keys
                          ? cfgEraseKey(mine, "S", moved.c_str()) &&
                                cfgSetValue(mine, "S", moved.c_str(), "2", 0)
                          : cfgEraseSection(mine, moved.c_str()) &&
                                cfgSetValue(mine, moved.c_str(), "k", "2", 0);
    return done ? 0 : 1;
  });
  ASSERT_EQ(other.Wait(), 0);
  ASSERT_EQ(cfgOpenFile(path_.c_str(), ""), h);  // the refresh

  std::string walked;
  while (position != nullptr && walked.size() < 20) {
    EXPECT_TRUE(visited.insert(position).second)
        << "a record visited again as the same record, after " << walked;
    const std::string name = Step(h, c.keys, position);
    if (name.empty()) break;
    walked += name;
  }
  EXPECT_EQ(walked, c.expect);
  EXPECT_EQ(position, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Walks, WalkAcrossRefreshTest,
                         ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvalt_test
