// Building the run's header template: done once per run before any file is
// read, so it must stay far below the cost of reading a few files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "analysis/header_template.h"
#include "analysis/license_lookup.h"

namespace {

// A project folder holding a LICENSE file, removed when the benchmark ends.
class LicenseFolder {
 public:
  LicenseFolder() {
    root_ = std::filesystem::temp_directory_path() /
            ("tvq-template-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root_);
    license_file_ = (root_ / "LICENSE").string();
    std::ofstream(license_file_) << "license text\n";
  }
  ~LicenseFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& license_file() const { return license_file_; }

 private:
  std::filesystem::path root_;
  std::string license_file_;
};

void build_for(benchmark::State& state, const char* id) {
  LicenseFolder folder;
  tvq::HeaderTemplateInputs inputs;
  inputs.owner = "Acme Corporation";
  inputs.starting_year = 2019;
  inputs.license = id;
  inputs.license_file = folder.license_file();
  for (auto _ : state) {
    auto result = tvq::build_header_template(inputs, 2026);
    if (!result.ok()) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
}

void BM_BuildHeaderTemplateMit(benchmark::State& state) { build_for(state, "MIT"); }
BENCHMARK(BM_BuildHeaderTemplateMit);

void BM_BuildHeaderTemplateApache(benchmark::State& state) { build_for(state, "Apache-2.0"); }
BENCHMARK(BM_BuildHeaderTemplateApache);

void BM_FindCurrentLicense(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tvq::find_current_license("MIT"));
}
BENCHMARK(BM_FindCurrentLicense);

}  // namespace
