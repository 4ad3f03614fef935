// The processors a process may run on follow its affinity, not the machine:
// pinned to one, it is told one, so the reader does not start a second
// thread that would only take turns with the first.

#include <gtest/gtest.h>
#include <sched.h>

#include "platform/processors.h"

namespace morvalt {
namespace {

TEST(ProcessorsTest, FollowTheAffinityMask) {
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(ProcessorsToRunOn(), static_cast<unsigned>(CPU_COUNT(&before)));

  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(ProcessorsToRunOn(), 1u);
  ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(ProcessorsToRunOn(), static_cast<unsigned>(CPU_COUNT(&before)));
}

}  // namespace
}  // namespace morvalt
