/*
 * Builds the two GitHub Actions output lines from a report and appends them to a file, named
 * either by the caller or by GITHUB_OUTPUT. github_outputs_text only reads the report; the writers
 * add the file step and turn its failure into the report's error, so a report passed to them can
 * come back with an error set.
 */
#include "report/github_outputs.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/append_file.h"
#include "platform/system.h"
#include "report/json_report.h"

namespace tvq {

std::string github_outputs_text(const Report& report) {
  std::vector<std::string_view> issues;
  // A run with an error lists no issues, though changed is still written.
  if (!report.error) {
    issues.reserve(report.diagnostics.size());
    for (const Diagnostic& d : report.diagnostics) issues.emplace_back(d.path);
    // string_view compares bytes as unsigned values, so this is UTF-8 byte
    // order, and a prefix sorts before the longer text.
    std::sort(issues.begin(), issues.end());
    // unique removes only adjacent repeats, so it needs the sort before it.
    issues.erase(std::unique(issues.begin(), issues.end()), issues.end());
  }
  std::string text = "issues=";
  append_json_string_array(text, issues);
  text += "\nchanged=";
  append_json_string_array(text, report.changed);
  text += '\n';
  return text;
}

void write_github_outputs(Report& report) {
  write_github_outputs_to(report, sys::environment_variable("GITHUB_OUTPUT"));
}

void write_github_outputs_to(Report& report, const std::optional<std::string>& output_file) {
  if (!output_file) return;
  Status written = fs::append_file(*output_file, github_outputs_text(report));
  if (!written.ok()) set_report_error(report, "Unable to write GitHub Action outputs: " + written.error());
}

}  // namespace tvq
