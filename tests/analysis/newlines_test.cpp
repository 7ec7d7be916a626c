/*
 * Checks that normalize_newlines folds CRLF pairs first, then lone carriage returns, into line
 * feeds.
 */
#include "analysis/newlines.h"

#include <gtest/gtest.h>

TEST(NormalizeNewlines, FoldsPairsThenLoneCarriageReturns) {
  EXPECT_EQ(tvq::normalize_newlines("a\r\nb\rc"), "a\nb\nc");
  EXPECT_EQ(tvq::normalize_newlines("\r\r\n"), "\n\n");
  EXPECT_EQ(tvq::normalize_newlines("no breaks\nhere"), "no breaks\nhere");
  EXPECT_EQ(tvq::normalize_newlines(""), "");
}
