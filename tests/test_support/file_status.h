// The status of a file in tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace tvq::testing {

// The entry of `path` itself (a link is not followed); a failure fails the test.
inline struct stat lstat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

}  // namespace tvq::testing
