// The GitHub Actions step outputs of a run: "issues" (the files with
// findings) and "changed" (the files rewritten), appended to the file named
// by GITHUB_OUTPUT.
#pragma once

#include <optional>
#include <string>

#include "report/report.h"

namespace tvq {

// The text appended: "issues={}\nchanged={}\n", both compact JSON arrays of
// strings. issues is empty when the report has an error, else the paths of
// the diagnostics sorted by their bytes with repeats removed; changed is the
// report's list as it stands (also after an error).
std::string github_outputs_text(const Report& report);

// Appends the outputs to the file named by GITHUB_OUTPUT when it is set (any
// value, also an empty one, is a path); does nothing otherwise. It cannot
// fail: a failure becomes the report's error "Unable to write GitHub Action
// outputs: {}", without a path, replacing any earlier error.
void write_github_outputs(Report& report);

// The same, with the output file given: none stands for an unset variable.
void write_github_outputs_to(Report& report, const std::optional<std::string>& output_file);

}  // namespace tvq
