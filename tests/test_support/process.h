// Runs a program as a child process and captures what it prints.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tvq::testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string cwd;                                           // empty: inherit
  std::map<std::string, std::optional<std::string>> env;    // set (value) or unset (nullopt)
  bool close_stdout_early = false;                           // the reader goes away before the child writes
  std::optional<unsigned> user = std::nullopt;  // run as this user id and group id, no other groups (needs root)
};

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace tvq::testing
