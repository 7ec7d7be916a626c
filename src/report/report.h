// The outcome of one run: what was checked and rewritten, every diagnostic,
// the expected header and at most one run-level error. Filled by the run,
// then handed to the writers (GitHub outputs, JSON or text report).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/header_types.h"

namespace tvq {

// A run-level error. Member order is the order of its JSON object.
struct ReportError {
  std::string code = rule::kRunError;  // always "TVQ900"
  std::string message;
  std::optional<std::string> path;  // display path the error concerns

  bool operator==(const ReportError&) const = default;
};

// Member order is the order of its JSON object.
struct Report {
  uint8_t schema_version = 1;
  std::string tool_version;
  std::string command;  // "check" or "fix", as run
  std::optional<std::string> config_path;
  uint64_t checked = 0;
  std::vector<std::string> changed;     // display paths, in display-path order
  std::vector<Diagnostic> diagnostics;  // in display-path order
  std::optional<std::string> expected_header;
  std::optional<ReportError> error;

  bool operator==(const Report&) const = default;
};

// A new report: schema version 1, the tool's version, the command name,
// nothing checked, empty lists, every optional member absent.
Report make_report(std::string_view command);

// Records the run-level error, replacing any earlier one: the last error
// recorded is the one reported.
void set_report_error(Report& report, std::string message, std::optional<std::string> path = std::nullopt);

}  // namespace tvq
