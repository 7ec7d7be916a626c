#include "platform/physical_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "test_support/temp_dir.h"

namespace {

// root/sub/l is a link to ../elsewhere/deep/er, root/sub/m one to ../real.
TEST(PhysicalForm, OnlyADotDotBackOverALinkLeavesTheLexicalForm) {
  tvq::testing::TempDir dir;
  dir.mkdir("sub");
  dir.mkdir("elsewhere/deep/er");
  dir.mkdir("real/x");
  ASSERT_EQ(::symlink("../elsewhere/deep/er", dir.path("sub/l").c_str()), 0);
  ASSERT_EQ(::symlink("../real", dir.path("sub/m").c_str()), 0);

  struct Case {
    const char* path;
    std::optional<std::string> physical;  // below the root; none: the lexical form holds
  };
  const Case cases[] = {
      {"a.py", std::nullopt},
      {"sub/l/a.py", std::nullopt},                // a link, but no ".." after it
      {"sub/../a.py", std::nullopt},               // ".." back over a directory
      {"real/../sub/l/a.py", std::nullopt},        // ".." before the link
      {"sub/m/x/../a.py", std::nullopt},           // after a link, but back over a directory
      {"sub/l/../../a.py", "elsewhere/a.py"},      // back over the link: its target's parents
      {"sub/l/..", "elsewhere/deep"},              // the leading part alone
      {"sub/m/x/../../b/c.py", "b/c.py"},          // back over x, then over the link m
      {"sub/l/../b.py/", "elsewhere/deep/b.py/"},  // the rest as written
  };
  for (const Case& c : cases) {
    tvq::Result<std::optional<std::string>> got = tvq::fs::physical_form(dir.path(c.path));
    ASSERT_TRUE(got.ok()) << c.path << ": " << got.error();
    std::optional<std::string> expected;
    if (c.physical) expected = dir.path(*c.physical);
    EXPECT_EQ(*got, expected) << c.path;
  }
}

TEST(PhysicalForm, QueriesOnlyNamesThatADotDotStepsBackOver) {
  tvq::testing::TempDir dir;
  // Nothing below the root exists: a path that needs a query fails with it.
  for (const char* path : {"missing/a.py", "missing..dir/a..py", "missing/.", "missing/l/"}) {
    tvq::Result<std::optional<std::string>> got = tvq::fs::physical_form(dir.path(path));
    ASSERT_TRUE(got.ok()) << path << ": " << got.error();
    EXPECT_EQ(*got, std::nullopt) << path;
  }
  EXPECT_EQ(tvq::fs::physical_form(dir.path("missing/../a.py")).error(),
            "No such file or directory (os error 2)");
}

}  // namespace
