// The cores a process may use follow its affinity mask, as taskset or a CPU-limited container
// sets it, not the machine's count.
#include <gtest/gtest.h>
#include <sched.h>

#include "player/UsableCores.h"

namespace player {
namespace {

TEST(UsableCores, FollowsTheAffinityMask) {
  cpu_set_t original;
  CPU_ZERO(&original);
  ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
  EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&original)));

  // Down to the first allowed CPU (and a second one where there is one), then back.
  cpu_set_t narrowed;
  CPU_ZERO(&narrowed);
  int kept = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &original)) continue;
    CPU_SET(cpu, &narrowed);
    ++kept;
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
  const unsigned narrowedCount = UsableCores();
  ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
  EXPECT_EQ(narrowedCount, static_cast<unsigned>(kept));
}

}  // namespace
}  // namespace player
