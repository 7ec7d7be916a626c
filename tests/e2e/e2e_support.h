// Fixtures for end-to-end tests: a project in a real temporary directory
// and the real binary run inside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "test_support/process.h"
#include "test_support/file_status.h"
#include "test_support/mit_header.h"
#include "test_support/temp_dir.h"

namespace tvq::testing {

// The current calendar year, as the program sees it.
int current_year();

// This year and the one before, as text.
inline const std::string kYear = std::to_string(current_year());
inline const std::string kLastYear = std::to_string(current_year() - 1);

// "{first}-{this year}".
std::string years_to_now(int first);

// The finding's message for a header whose years end last year.
std::string stale_year_message();

// The expected-header block that the text report prints after findings,
// for a python project owned by Acme since `first_year` under MIT.
std::string expected_python_block(int first_year);

// Every temporary file of a repair left anywhere below `root`.
std::vector<std::string> temporary_files(const std::string& root);

// A copy of a program that every user may run, in a temporary folder of its
// own, for tests that run the program as another user: the build folder may
// lie below one that only its owner may enter (/root, a `mktemp -d` folder).
class SharedProgram {
 public:
  explicit SharedProgram(const std::string& program);
  const std::string& path() const { return path_; }
  // Empty, or why another user cannot run the copy: the first folder on its
  // way that others may not search.
  std::string unreachable_reason() const;

 private:
  TempDir dir_;
  std::string path_;
};

class Project {
 public:
  Project();
  const TempDir& dir() const { return dir_; }
  std::string path(std::string_view relative) const { return dir_.path(relative); }
  std::string write(std::string_view relative, std::string_view bytes) const { return dir_.write(relative, bytes); }
  std::string read(std::string_view relative) const;

  // Writes a .tvq.toml (owner Acme, starting-year, MIT unless `extra` sets
  // more keys) and a LICENSE file.
  void configure(int starting_year = 2020, std::string_view extra = "") const;

  // `argv` run in the project (unless `options` name another directory),
  // with GITHUB_OUTPUT unset unless `options` set it.
  ProcessResult run(const std::vector<std::string>& argv, ProcessOptions options = {}) const;
  // The program with `args`, run as `run` does; the second on one processor only.
  ProcessResult tvq(const std::vector<std::string>& args, ProcessOptions options = {}) const;
  ProcessResult tvq_on_one_core(const std::vector<std::string>& args, ProcessOptions options = {}) const;

 private:
  TempDir dir_;
};

// The program run in the project through `/bin/sh -c script`, with "$0" the
// binary (so that the script can set limits first: "ulimit ... && exec
// \"$0\" check"), itself run by the command `wrap` when one is given.
ProcessResult tvq_through_shell(const Project& p, const std::string& script,
                                const std::vector<std::string>& wrap = {});

}  // namespace tvq::testing
