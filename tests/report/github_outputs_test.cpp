/*
 * Tests the GitHub Action output writer. github_outputs_text renders a report as two key=value
 * lines, issues and changed, and each value is a JSON array of strings. write_github_outputs_to
 * appends that text to a named file. write_github_outputs takes the file name from the
 * GITHUB_OUTPUT environment variable. A failed write is recorded as the report's error, with code
 * TVQ900.
 */
#include "report/github_outputs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "test_support/temp_dir.h"
#include "test_support/file_contents.h"

namespace {

using tvq::testing::slurp;

// Every diagnostic here is the same except for its path, so the issues line depends only on which
// paths appear.
tvq::Diagnostic diag(std::string path) {
  return tvq::Diagnostic{std::move(path), 1, 1, "TVQ001", "missing legal header", false};
}

TEST(GithubOutputs, IssuesSortedByBytesWithoutRepeats) {
  tvq::Report report = tvq::make_report("check");
  // Paths sort by byte value, so "\xC3\xA9.py" comes after "z.py" because 0xC3 is above 'z'
  // (0x7A). "a" comes before "a.py" because it is a prefix of it. The two "b.py" entries and the
  // two "a.py" entries each appear once.
  report.diagnostics = {diag("b.py"), diag("a.py"),     diag("b.py"), diag("\xC3\xA9.py"),
                        diag("z.py"), diag("a.py.bak"), diag("a")};
  EXPECT_EQ(tvq::github_outputs_text(report),
            "issues=[\"a\",\"a.py\",\"a.py.bak\",\"b.py\",\"z.py\",\"\xC3\xA9.py\"]\nchanged=[]\n");
  EXPECT_EQ(report.diagnostics.size(), 7u);  // the report keeps its own order and repeats
  EXPECT_EQ(report.diagnostics[0].path, "b.py");
}

TEST(GithubOutputs, ErrorEmptiesIssuesButKeepsChanged) {
  tvq::Report report = tvq::make_report("fix");
  report.diagnostics = {diag("a.py")};
  report.changed = {"line\nbreak.py", "q\"uote.py"};
  // Once an error is set, issues is written as empty even though a diagnostic remains. changed
  // still lists both paths, with the line break and the quote escaped as in JSON.
  tvq::set_report_error(report, "Input/output error (os error 5)", "a.py");
  EXPECT_EQ(tvq::github_outputs_text(report), "issues=[]\nchanged=[\"line\\nbreak.py\",\"q\\\"uote.py\"]\n");
}

TEST(GithubOutputs, AppendsCreatesAndNeverTruncates) {
  tvq::testing::TempDir dir;
  tvq::Report report = tvq::make_report("check");
  report.diagnostics = {diag("a.py")};

  std::string existing = dir.write("existing", "earlier=1\n");
  // The file's earlier line stays in place, and the two output lines follow it.
  tvq::write_github_outputs_to(report, existing);
  EXPECT_EQ(slurp(existing), "earlier=1\nissues=[\"a.py\"]\nchanged=[]\n");

  std::string fresh = dir.path("fresh");
  tvq::write_github_outputs_to(report, fresh);
  // The first call creates the file and the second appends a full second copy.
  tvq::write_github_outputs_to(report, fresh);
  EXPECT_EQ(slurp(fresh), "issues=[\"a.py\"]\nchanged=[]\nissues=[\"a.py\"]\nchanged=[]\n");
  EXPECT_EQ(report.error, std::nullopt);

  tvq::write_github_outputs_to(report, std::nullopt);  // variable unset: nothing happens
  EXPECT_EQ(report.error, std::nullopt);
}

TEST(GithubOutputs, FailureBecomesTheReportError) {
  tvq::testing::TempDir dir;
  struct Case {
    std::string target;
    std::string message;
  };
  // Each target cannot be opened for appending: a directory, a file whose parent directory is
  // missing, and an empty name.
  const Case cases[] = {
      {dir.root(), "Unable to write GitHub Action outputs: Is a directory (os error 21)"},
      {dir.path("missing/out"),
       "Unable to write GitHub Action outputs: No such file or directory (os error 2)"},
      {"", "Unable to write GitHub Action outputs: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    tvq::Report report = tvq::make_report("check");
    // An earlier error with a path is set first, to show that the write failure replaces it
    // entirely and leaves the path null.
    tvq::set_report_error(report, "earlier", "x.py");
    tvq::write_github_outputs_to(report, c.target);
    EXPECT_EQ(report.error, (tvq::ReportError{"TVQ900", c.message, std::nullopt})) << c.target;
  }
}

TEST(GithubOutputs, ReadsTheEnvironment) {
  tvq::testing::TempDir dir;
  std::string target = dir.path("out");
  tvq::Report report = tvq::make_report("check");
  ::setenv("GITHUB_OUTPUT", target.c_str(), 1);
  tvq::write_github_outputs(report);
  ::unsetenv("GITHUB_OUTPUT");
  // With the variable removed, this second call writes nothing, so the file holds a single copy.
  tvq::write_github_outputs(report);
  EXPECT_EQ(slurp(target), "issues=[]\nchanged=[]\n");
  EXPECT_EQ(report.error, std::nullopt);
}

}  // namespace
