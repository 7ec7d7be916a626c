/*
 * Checks that processor_count follows the calling thread's CPU affinity mask, and that
 * environment_variable returns nothing for an unset variable but an empty string for an empty one.
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <thread>

namespace {

TEST(System, ProcessorCountFollowsTheAffinityMask) {
  cpu_set_t original;
  ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
  EXPECT_EQ(tvq::sys::processor_count(), static_cast<size_t>(CPU_COUNT(&original)));

  // Pinned to one CPU (as under `taskset -c N`), a thread counts one processor.
  std::thread pinned([&] {
    // The mask is changed in a helper thread because sched_setaffinity with pid 0 affects only the
    // calling thread, which leaves the test's own thread unpinned.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      // The first CPU of the original mask is taken, so the thread is pinned to a CPU it was
      // already allowed to use.
      if (CPU_ISSET(cpu, &original)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(tvq::sys::processor_count(), 1u);
  });
  pinned.join();
}

TEST(System, EnvironmentVariables) {
  ::unsetenv("TVQ_TEST_VARIABLE");
  EXPECT_EQ(tvq::sys::environment_variable("TVQ_TEST_VARIABLE"), std::nullopt);
  ::setenv("TVQ_TEST_VARIABLE", "", 1);
  EXPECT_EQ(tvq::sys::environment_variable("TVQ_TEST_VARIABLE"), std::optional<std::string>(""));
  ::setenv("TVQ_TEST_VARIABLE", "a b", 1);
  EXPECT_EQ(tvq::sys::environment_variable("TVQ_TEST_VARIABLE"), std::optional<std::string>("a b"));
  ::unsetenv("TVQ_TEST_VARIABLE");
}

}  // namespace
