/*
 * Creates a report with the tool version and command filled in, and records a run-level error,
 * always under the run-error code.
 */
#include "report/report.h"

#include <utility>

#include "config/version.h"

namespace tvq {

Report make_report(std::string_view command) {
  Report report;
  report.tool_version = std::string(tool_version_text());
  report.command = std::string(command);
  return report;
}

void set_report_error(Report& report, std::string message, std::optional<std::string> path) {
  report.error = ReportError{rule::kRunError, std::move(message), std::move(path)};
}

}  // namespace tvq
