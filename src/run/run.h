// The top of the program: from the process arguments to the exit code.
#pragma once

#include <span>
#include <string>

namespace tvq {

// Parses the command line, resolves the settings, runs the check or fix run,
// writes the GitHub Actions outputs and the report, and returns the exit
// code: 0 clean, 1 diagnostics, 2 a run-level error or a failed write (the
// argument parser's own exits give 0 or 2). `args` excludes the program name.
int run(std::span<const std::string> args);

}  // namespace tvq
