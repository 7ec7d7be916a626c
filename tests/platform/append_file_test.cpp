/*
 * Checks that tvq::fs::append_file creates a missing file, adds to an existing one without
 * truncating it, and reports failures as the system's error text followed by its number.
 */
#include "platform/append_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "test_support/temp_dir.h"
#include "test_support/file_contents.h"

namespace {

using tvq::testing::slurp;

TEST(AppendFile, CreatesThenAppendsWithoutTruncating) {
  tvq::testing::TempDir dir;
  std::string path = dir.path("outputs");
  ASSERT_TRUE(tvq::fs::append_file(path, "one\n").ok());
  ASSERT_TRUE(tvq::fs::append_file(path, "two\n").ok());
  EXPECT_EQ(slurp(path), "one\ntwo\n");

  // An empty append must leave the earlier contents untouched, so the next append lands right
  // after "kept=1\n".
  std::string existing = dir.write("existing", "kept=1\n");
  ASSERT_TRUE(tvq::fs::append_file(existing, "").ok());
  ASSERT_TRUE(tvq::fs::append_file(existing, "added=2\n").ok());
  EXPECT_EQ(slurp(existing), "kept=1\nadded=2\n");
}

TEST(AppendFile, Failures) {
  tvq::testing::TempDir dir;
  EXPECT_EQ(tvq::fs::append_file(dir.root(), "x").error(), "Is a directory (os error 21)");
  EXPECT_EQ(tvq::fs::append_file(dir.path("missing/out"), "x").error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(tvq::fs::append_file("", "x").error(), "No such file or directory (os error 2)");
  // The one-byte append has to fail only where an empty append to /dev/full succeeds, so systems
  // without that device skip the check.
  if (tvq::fs::append_file("/dev/full", "").ok()) {
    EXPECT_EQ(tvq::fs::append_file("/dev/full", "x").error(), "No space left on device (os error 28)");
  }
}

}  // namespace
