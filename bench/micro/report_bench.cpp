// Micro-benchmarks of the report writers over a large report.
#include <benchmark/benchmark.h>

#include <string>

#include "report/json_report.h"
#include "report/text_report.h"

namespace {

// Groups 50 files per module folder, so i = 123 gives "src/module2/file123.rs".
tvq::Report large_report(size_t diagnostics) {
  tvq::Report report = tvq::make_report("check");
  report.expected_header = "// Copyright (C) 2020-2025, Example Owner.\n//\n// Licensed under MIT";
  for (size_t i = 0; i < diagnostics; ++i) {
    report.diagnostics.push_back(
        tvq::Diagnostic{"src/module" + std::to_string(i / 50) + "/file" + std::to_string(i) + ".rs", 1, 1,
                        "TVQ001", "missing legal header", false});
  }
  return report;
}

class NullSink final : public tvq::OutputSink {
 public:
  // Discards the bytes, and DoNotOptimize keeps the writer's work from being dropped, so
  // formatting is timed with no output cost.
  tvq::WriteStatus write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    return std::nullopt;
  }
};

// The report is built once, outside the loop, so only writing it is timed; items count diagnostics
// per iteration.
void BM_JsonReport(benchmark::State& state) {
  tvq::Report report = large_report(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tvq::report_json(report));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_JsonReport)->Arg(10000);

void BM_TextReport(benchmark::State& state) {
  tvq::Report report = large_report(static_cast<size_t>(state.range(0)));
  NullSink out;
  NullSink err;
  for (auto _ : state) benchmark::DoNotOptimize(tvq::write_text_report(report, out, err));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TextReport)->Arg(10000);

}  // namespace
