/*
 * Checks that make_report starts from an empty report and that set_report_error replaces any
 * earlier error. The new error always has code TVQ900, and it has a path only when one is passed.
 */
#include "report/report.h"
#include "tvq_version.h"

#include <gtest/gtest.h>

namespace {

TEST(Report, NewReportIsEmpty) {
  tvq::Report report = tvq::make_report("fix");
  EXPECT_EQ(report.schema_version, 1);
  EXPECT_EQ(report.tool_version, TVQ_VERSION);
  EXPECT_EQ(report.command, "fix");
  EXPECT_EQ(report.config_path, std::nullopt);
  EXPECT_EQ(report.checked, 0u);
  EXPECT_TRUE(report.changed.empty());
  EXPECT_TRUE(report.diagnostics.empty());
  EXPECT_EQ(report.expected_header, std::nullopt);
  EXPECT_EQ(report.error, std::nullopt);
}

TEST(Report, LastErrorRecordedWins) {
  tvq::Report report = tvq::make_report("check");
  tvq::set_report_error(report, "first", "a.py");
  EXPECT_EQ(report.error, (tvq::ReportError{"TVQ900", "first", "a.py"}));
  // Calling again without a path also clears the path of the first error.
  tvq::set_report_error(report, "second");
  EXPECT_EQ(report.error, (tvq::ReportError{"TVQ900", "second", std::nullopt}));
}

}  // namespace
