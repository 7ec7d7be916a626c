// Changing the process's current directory in a test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tvq::testing {

// Makes `dir` the current directory until the end of the scope, then
// restores the previous one: also when a failed assertion returns from the
// test early, so that no later test starts in another directory.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    if (ec) ADD_FAILURE() << "cannot return to " << previous_ << ": " << ec.message();
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace tvq::testing
