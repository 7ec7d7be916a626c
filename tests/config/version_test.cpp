#include "config/version.h"

#include <gtest/gtest.h>

#include <string>

// The version comes from the build's project version, in its dotted form.
TEST(Version, IsTheProjectVersion) {
  EXPECT_EQ(tvq::tool_version_text(), TVQ_VERSION);
  const std::string text(tvq::tool_version_text());
  size_t dots = 0;
  for (char c : text) {
    if (c == '.') {
      ++dots;
    } else {
      EXPECT_TRUE(c >= '0' && c <= '9') << text;
    }
  }
  EXPECT_EQ(dots, 2u) << text;
}
