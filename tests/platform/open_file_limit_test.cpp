/*
 * Checks that raise_open_file_limit lifts the soft open-file limit to the hard limit and returns
 * that value, after first lowering the soft limit to 64. The test is skipped when the hard limit
 * is unbounded or not above 64.
 */
#include "platform/open_file_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

TEST(OpenFileLimit, RaisesTheSoftLimitToTheHardLimit) {
  struct rlimit limit;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max <= 64)
    GTEST_SKIP() << "no finite hard limit to raise to";
  struct rlimit lowered = limit;
  lowered.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

  EXPECT_EQ(tvq::fs::raise_open_file_limit(), static_cast<uint64_t>(limit.rlim_max));
  struct rlimit now;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, limit.rlim_max);
  // Raising again changes nothing.
  EXPECT_EQ(tvq::fs::raise_open_file_limit(), static_cast<uint64_t>(limit.rlim_max));
}

}  // namespace
