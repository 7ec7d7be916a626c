// Fixtures for end-to-end tests: a project in a real temporary directory
// and the real binary run inside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "e2e/process.h"
#include "test_support/temp_dir.h"

namespace tvq::testing {

// The current calendar year, as the program sees it.
int current_year();

// "Copyright (C) {years}, {owner}." with the MIT notice, as comment lines
// of `marker` ("#" or "//").
std::string mit_header(std::string_view marker, std::string_view years, std::string_view owner = "Acme");

// The expected-header block that the text report prints after findings,
// for a python project owned by Acme since `first_year` under MIT.
std::string expected_python_block(int first_year);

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

  ProcessResult tvq(const std::vector<std::string>& args, ProcessOptions options = {}) const;

 private:
  TempDir dir_;
};

}  // namespace tvq::testing
