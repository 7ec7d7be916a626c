#include "config/version.h"

#include <gtest/gtest.h>

TEST(Version, IsTheReleasedVersion) { EXPECT_EQ(tvq::tool_version_text(), "0.7.0"); }
