#include "analysis/year_fix.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fatal.h"

namespace tvq {
namespace {

struct FixCase {
  const char* what;
  std::string bytes;
  uint64_t line;
  std::string marker;
  std::string years;
  int32_t start_year;
  int32_t current_year;
  std::optional<uint64_t> start_byte;  // none: no fix
};

TEST(ComputeYearFix, ByteOffsets) {
  const std::string bom = "\xEF\xBB\xBF";
  // Offsets count raw bytes. With CR LF, the first two lines take 11 + 2 bytes, so the offset is
  // 13 + 16 = 29; the Latin-1 line takes 7 + 1 bytes, so 24. No fix results from a second match on
  // the line, a missing space after the comma, or a year of 999 or 10000.
  const FixCase cases[] = {
      {"hash marker on line 0", "# Copyright (C) 2024, A.\n", 0, "#", "2024", 2024, 2025, 16},
      {"slash marker on line 0", "// Copyright (C) 2020-2024, A.\n", 0, "//", "2020-2024", 2020, 2025, 17},
      {"after a byte-order mark", bom + "# Copyright (C) 2024, A.\n", 0, "#", "2024", 2024, 2025, 19},
      {"after shebang and empty line", "#!/bin/sh\n\n# Copyright (C) 2024, A.\n", 2, "#", "2024", 2024, 2025,
       27},
      {"earlier lines count both bytes of CR LF", "#!/bin/sh\r\n\r\n# Copyright (C) 2024, A.\r\n", 2, "#",
       "2024", 2024, 2025, 29},
      {"raw Latin-1 bytes count once", "# caf\xE9\n\n# Copyright (C) 2024, A.\n", 2, "#", "2024", 2024, 2025,
       24},
      {"needle twice on the line", "# Copyright (C) 2024, # Copyright (C) 2024, B.\n", 0, "#", "2024", 2024,
       2025, std::nullopt},
      {"needle missing", "# Copyright (C) 2024,A.\n", 0, "#", "2024", 2024, 2025, std::nullopt},
      {"needle on other lines does not count", "# Copyright (C) 2024, A.\n// Copyright (C) 2024, A.\n", 1,
       "//", "2024", 2024, 2025, 42},
      {"line beyond the bytes", "# Copyright (C) 2024, A.\n", 1, "#", "2024", 2024, 2025, std::nullopt},
      {"current year of five digits", "# Copyright (C) 2024, A.\n", 0, "#", "2024", 2024, 10000,
       std::nullopt},
      {"start year of three digits", "# Copyright (C) 2024, A.\n", 0, "#", "2024", 999, 2025, std::nullopt},
  };
  for (const FixCase& c : cases) {
    std::optional<YearFix> fix =
        compute_year_fix(c.bytes, c.line, c.marker, c.years, c.start_year, c.current_year);
    if (!c.start_byte) {
      EXPECT_FALSE(fix.has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(fix.has_value()) << c.what;
    EXPECT_EQ(fix->start_byte, *c.start_byte) << c.what;
    // end_byte is exclusive, so the span is exactly as long as the years text, and the substring
    // check confirms those bytes.
    EXPECT_EQ(fix->end_byte, *c.start_byte + c.years.size()) << c.what;
    EXPECT_EQ(c.bytes.substr(fix->start_byte, fix->end_byte - fix->start_byte), c.years) << c.what;
    EXPECT_EQ(fix->first_year, c.start_year) << c.what;
    EXPECT_EQ(fix->end_year, c.current_year) << c.what;
  }
}

// Each piece ends just after its line feed, so a CR stays in its line's piece. A last piece
// without a line feed is still returned, and the count caps how many pieces come back.
TEST(SplitRawLines, CutsAfterLineFeedsUpToCount) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split_raw_lines("", 3), Pieces{});
  EXPECT_EQ(split_raw_lines("a\r\n\nb", 5), (Pieces{"a\r\n", "\n", "b"}));
  EXPECT_EQ(split_raw_lines("a\nb\nc\n", 2), (Pieces{"a\n", "b\n"}));
  EXPECT_EQ(split_raw_lines("a\n", 0), Pieces{});
}

// Windows may overlap, so every matching start is returned; a needle longer than the text yields
// none.
TEST(FindNeedlePositions, FindsEveryWindowIncludingOverlaps) {
  EXPECT_EQ(find_needle_positions("abababa", "aba"), (std::vector<size_t>{0, 2, 4}));
  EXPECT_EQ(find_needle_positions("xyz", "q"), std::vector<size_t>{});
  EXPECT_EQ(find_needle_positions("ab", "abc"), std::vector<size_t>{});
}

TEST(ApplyYearFix, RewritesOnlyTheYearText) {
  // A single year grows by five bytes; every other byte stays, CR LF, a
  // byte-order mark and bytes that are not text included.
  const std::string bytes = "\xEF\xBB\xBF# Copyright (C) 2024, A.\r\n\xFF\xFE tail";
  const std::optional<YearFix> fix = compute_year_fix(bytes, 0, "#", "2024", 2024, 2025);
  ASSERT_TRUE(fix.has_value());
  const std::string out = apply_year_fix(*fix, bytes);
  EXPECT_EQ(out, "\xEF\xBB\xBF# Copyright (C) 2024-2025, A.\r\n\xFF\xFE tail");
  EXPECT_EQ(out.size(), bytes.size() + 5);

  // A range of two years keeps its length.
  const std::string range = "// Copyright (C) 2020-2024, A.\n";
  // The span 17 to 26 holds the nine bytes "2020-2024", which become the nine bytes "2020-2025".
  EXPECT_EQ(apply_year_fix(YearFix{17, 26, 2020, 2025}, range), "// Copyright (C) 2020-2025, A.\n");
  // A range that ends at the very end of the bytes.
  EXPECT_EQ(apply_year_fix(YearFix{2, 6, 1999, 2000}, "x 1999"), "x 1999-2000");
}

// Both a start past the end of the bytes and a start above the end must exit with kFatalExitCode
// and this message.
TEST(ApplyYearFixDeathTest, RangeOutsideTheBytesIsFatal) {
  EXPECT_EXIT(apply_year_fix(YearFix{5, 10, 2020, 2025}, "short"), testing::ExitedWithCode(kFatalExitCode),
              "year fix range within the bytes");
  EXPECT_EXIT(apply_year_fix(YearFix{4, 3, 2020, 2025}, "long enough"),
              testing::ExitedWithCode(kFatalExitCode), "year fix range within the bytes");
}

}  // namespace
}  // namespace tvq
