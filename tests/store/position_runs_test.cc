// The runs of places by position: which positions are found, at which index,
// and which are refused, as runs start, go on and lose places.

#include "store/position_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace morvalt {
namespace {

using Runs = PositionRuns<int, 2>;

struct RunCase {
  const char* name;
  std::vector<uintptr_t> positions;  // rising, as they are handed out
  size_t runs;                       // how many runs they make
};

class PositionRunsTest : public ::testing::TestWithParam<RunCase> {};

// Every appended position is found at its own index; every other number
// near them (between runs, off the step, before, after, 0) is not.
TEST_P(PositionRunsTest, FindsWhatWasAppendedAndNothingElse) {
  const RunCase& c = GetParam();
  Runs runs;
  for (size_t i = 0; i < c.positions.size(); ++i) {
    runs.Append(c.positions[i], static_cast<int>(i));
  }
  EXPECT_EQ(runs.run_count(), c.runs);
  const std::set<uintptr_t> appended(c.positions.begin(), c.positions.end());
  for (size_t i = 0; i < c.positions.size(); ++i) {
    const size_t index = runs.Find(c.positions[i]);
    ASSERT_EQ(index, i) << c.positions[i];
    EXPECT_EQ(runs.At(index), static_cast<int>(i));
  }
  const uintptr_t top = c.positions.empty() ? 8 : c.positions.back() + 8;
  for (uintptr_t other = 0; other <= top; ++other) {
    if (appended.count(other) == 0) {
      EXPECT_EQ(runs.Find(other), Runs::kNone) << other;
    }
  }
  EXPECT_EQ(runs.Find(~uintptr_t{0}), Runs::kNone);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PositionRunsTest,
    ::testing::Values(RunCase{"Empty", {}, 0}, RunCase{"One", {7}, 1},
                      RunCase{"OneRun", {3, 5, 7, 9, 11}, 1},
                      RunCase{"Gaps", {3, 5, 11, 13, 15, 21}, 3},
                      RunCase{"OffStep", {3, 5, 8, 10, 13}, 3},
                      RunCase{"EverySecond", {2, 6, 10, 14}, 4}),
    [](const ::testing::TestParamInfo<RunCase>& info) {
      return info.param.name;
    });

TEST(PositionRuns, ForgottenPlacesAreRefusedAndTheOthersStay) {
  Runs runs;
  std::vector<uintptr_t> positions;
  // Enough places to fill more than one word of marks.
  for (uintptr_t p = 4; p < 4 + 2 * 150; p += 2) positions.push_back(p);
  for (uintptr_t p = 1000; p < 1000 + 2 * 20; p += 2) positions.push_back(p);
  for (size_t i = 0; i < positions.size(); ++i) {
    runs.Append(positions[i], static_cast<int>(i));
  }
  for (size_t i = 0; i < positions.size(); i += 3) {
    EXPECT_TRUE(runs.Forget(positions[i]));
    EXPECT_FALSE(runs.Forget(positions[i])) << "forgotten twice";
  }
  EXPECT_FALSE(runs.Forget(3));
  EXPECT_EQ(runs.dead_count(), (positions.size() + 2) / 3);
  for (size_t i = 0; i < positions.size(); ++i) {
    EXPECT_EQ(runs.Find(positions[i]), i % 3 == 0 ? Runs::kNone : i)
        << positions[i];
  }
  // A run goes on after its last place was forgotten.
  runs.Forget(positions.back());
  runs.Append(positions.back() + 2, -1);
  EXPECT_EQ(runs.run_count(), 2u);
  EXPECT_EQ(runs.At(runs.Find(positions.back() + 2)), -1);
}

}  // namespace
}  // namespace morvalt
