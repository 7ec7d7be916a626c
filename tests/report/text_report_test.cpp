/*
 * Tests write_text_report, which renders a Report as plain text on two sinks. The "Updated
 * headers" list of changed paths goes to out. The error line, one line per diagnostic, and then
 * the expected header block go to err, and the header block appears only after diagnostics.
 * Control characters in the one-line records are escaped, and the first failed write stops the
 * writer and is returned.
 */
#include "report/text_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The column is always 1, so every record reads path:line:1.
tvq::Diagnostic diag(std::string path, uint64_t line, std::string code, std::string message,
                     bool fixable = false) {
  return tvq::Diagnostic{std::move(path), line, 1, std::move(code), std::move(message), fixable};
}

struct Written {
  std::string out;
  std::string err;
};

// Expects the write to succeed, then returns what each sink received.
Written write(const tvq::Report& report) {
  tvq::StringSink out;
  tvq::StringSink err;
  EXPECT_EQ(tvq::write_text_report(report, out, err), std::nullopt);
  return {out.text(), err.text()};
}

constexpr const char* kHeader = "# Copyright (C) 2024, Ada.\n#\n# Licensed under MIT";
// The block that closes a report with findings.
const std::string kHeaderBlock =
    "\nExpected header:\n\n# Copyright (C) 2024, Ada.\n#\n# Licensed under MIT\n";

TEST(TextReport, CleanRunWritesNothing) {
  tvq::Report report = tvq::make_report("check");
  // A checked count and an expected header produce no output when there are no diagnostics,
  // changes or error.
  report.checked = 4;
  report.expected_header = kHeader;
  Written w = write(report);
  EXPECT_EQ(w.out, "");
  EXPECT_EQ(w.err, "");
}

TEST(TextReport, DiagnosticsThenExpectedHeader) {
  tvq::Report report = tvq::make_report("check");
  report.expected_header = kHeader;
  report.diagnostics = {diag("a.py", 1, "TVQ001", "missing legal header"),
                        diag("b b.py", 12, "TVQ004", "stale \"year\"\tend", true)};
  Written w = write(report);
  EXPECT_EQ(w.out, "");
  EXPECT_EQ(w.err,
            "a.py:1:1: TVQ001 missing legal header\n"
            "b b.py:12:1: TVQ004 stale \"year\"\tend [fixable]\n" +
                kHeaderBlock);
}

TEST(TextReport, ErrorLineComesFirst) {
  tvq::Report report = tvq::make_report("check");
  report.expected_header = kHeader;
  report.diagnostics = {diag("a.py", 2, "TVQ006", "missing blank line after copyright line")};
  // The error line has the form "error: message (path)" and comes before the diagnostics.
  tvq::set_report_error(report, "Permission denied (os error 13)", "c.py");
  EXPECT_EQ(write(report).err,
            "error: Permission denied (os error 13) (c.py)\n"
            "a.py:2:1: TVQ006 missing blank line after copyright line\n" +
                kHeaderBlock);

  // Without a path nothing follows the message; without diagnostics no header block.
  tvq::Report bare = tvq::make_report("check");
  bare.expected_header = kHeader;
  tvq::set_report_error(bare, "Unable to locate local copy of license text.");
  EXPECT_EQ(write(bare).err, "error: Unable to locate local copy of license text.\n");
}

TEST(TextReport, NoHeaderBlockWithoutExpectedHeader) {
  tvq::Report report = tvq::make_report("check");
  report.diagnostics = {diag("a.py", 1, "TVQ001", "missing legal header")};
  EXPECT_EQ(write(report).err, "a.py:1:1: TVQ001 missing legal header\n");
}

TEST(TextReport, UpdatedHeadersOnStandardOutput) {
  tvq::Report report = tvq::make_report("fix");
  report.expected_header = kHeader;
  report.changed = {"src/a.py", "src/b.py"};
  Written w = write(report);
  EXPECT_EQ(w.out, "Updated headers:\n- src/a.py\n- src/b.py\n");
  EXPECT_EQ(w.err, "");

  // Adding diagnostics to a fix report leaves out unchanged. Only err gains the records and the
  // header block.
  report.diagnostics = {diag("src/c.py", 1, "TVQ008", "repair target selected more than once")};
  w = write(report);
  EXPECT_EQ(w.out, "Updated headers:\n- src/a.py\n- src/b.py\n");
  EXPECT_EQ(w.err, "src/c.py:1:1: TVQ008 repair target selected more than once\n" + kHeaderBlock);
}

TEST(TextReport, EveryRecordStaysOneLine) {
  // Control characters in paths and messages are escaped in each one-line
  // record; the expected header keeps its own line breaks.
  tvq::Report report = tvq::make_report("fix");
  report.expected_header = kHeader;
  report.changed = {"x\nfake.py", "tab\there.py"};
  report.diagnostics = {
      diag("x\nfake.py:9:1: TVQ002 copyright owner is wrong\ny.py", 1, "TVQ001", "missing legal header"),
      diag("a.py", 1, "TVQ002", "copyright owner is 'A\rB\x1b[2J\tC'; expected 'Ada'")};
  tvq::set_report_error(report, "Invalid path: e\ne.py: No such file or directory (os error 2)", "p\x7f.py");
  Written w = write(report);
  EXPECT_EQ(w.out, "Updated headers:\n- x\\nfake.py\n- tab\\there.py\n");
  EXPECT_EQ(w.err,
            "error: Invalid path: e\\ne.py: No such file or directory (os error 2) (p\\x7f.py)\n"
            "x\\nfake.py:9:1: TVQ002 copyright owner is wrong\\ny.py:1:1: TVQ001 missing legal header\n"
            "a.py:1:1: TVQ002 copyright owner is 'A\\rB\\x1b[2J\tC'; expected 'Ada'\n" +
                kHeaderBlock);
}

TEST(TextReport, LongReportsAreWrittenWhole) {
  tvq::Report report = tvq::make_report("check");
  std::string expected;
  // 5000 records check that the output is written in full, not cut short.
  for (int i = 0; i < 5000; ++i) {
    std::string path = "dir/file" + std::to_string(i) + ".rs";
    report.diagnostics.push_back(diag(path, 1, "TVQ001", "missing legal header"));
    expected += path + ":1:1: TVQ001 missing legal header\n";
  }
  EXPECT_EQ(write(report).err, expected);
}

// Fails every write from the n-th on (counting from 0), recording what came before.
class FailingSink final : public tvq::OutputSink {
 public:
  explicit FailingSink(int fail_from) : fail_from_(fail_from) {}
  tvq::WriteStatus write(std::string_view bytes) override {
    // calls_ counts every call, including failed ones. From call fail_from_ on, nothing is
    // appended and the fixed error is returned.
    if (calls_++ >= fail_from_) return tvq::WriteError{"Input/output error (os error 5)", false};
    text += bytes;
    return std::nullopt;
  }
  std::string text;
  int calls() const { return calls_; }

 private:
  int fail_from_;
  int calls_ = 0;
};

TEST(TextReport, FirstFailedWriteEndsTheWriter) {
  tvq::Report report = tvq::make_report("fix");
  report.changed = {"a.py"};
  report.diagnostics = {diag("b.py", 1, "TVQ001", "missing legal header")};
  tvq::set_report_error(report, "boom");

  // out fails on its first write and err is never called, which shows that standard output is
  // written before standard error.
  FailingSink out(0);
  FailingSink err(0);
  EXPECT_EQ(tvq::write_text_report(report, out, err),
            (tvq::WriteError{"Input/output error (os error 5)", false}));
  EXPECT_EQ(err.calls(), 0);  // nothing reaches standard error after standard output failed

  // fine_out accepts one write, and its text holds the whole list, so the list goes out in that
  // one write. The error returned then comes from err's first write.
  FailingSink fine_out(1);
  FailingSink failing_err(0);
  EXPECT_EQ(tvq::write_text_report(report, fine_out, failing_err),
            (tvq::WriteError{"Input/output error (os error 5)", false}));
  EXPECT_EQ(fine_out.text, "Updated headers:\n- a.py\n");
}

}  // namespace
