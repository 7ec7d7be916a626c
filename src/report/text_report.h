// The plain-text report: rewritten files on standard output; the run-level
// error, the diagnostics and the expected header on standard error. Paths and
// messages in the one-line records have their control characters escaped
// (platform/line_escape.h), so that each record stays one line; the expected
// header is written unchanged.
#pragma once

#include "platform/output_sink.h"
#include "report/report.h"

namespace tvq {

// In this order:
//   out: "Updated headers:\n" and one "- {path}\n" per changed path, only
//        when something was rewritten;
//   err: "error: {message}\n", or "error: {message} ({path})\n" when the
//        error has a path;
//   err: "{path}:{line}:{column}: {code} {message}\n" per diagnostic, with
//        " [fixable]" before the line break when the finding is fixable;
//   err: "\nExpected header:\n\n{header}\n" when a diagnostic was written and
//        the expected header is known.
// A clean report writes nothing. The first failed write ends the writer and
// is returned; what was written stays.
[[nodiscard]] WriteStatus write_text_report(const Report& report, OutputSink& out, OutputSink& err);

}  // namespace tvq
