// Micro-benchmarks of the per-file judgement on a typical source file.
#include <benchmark/benchmark.h>

#include <string>

#include "analysis/header_analysis.h"

namespace {

// Current year 2025, so a header reading "2019-2025" is right and one reading "2019-2024" has a
// stale end year.
tvq::HeaderTemplate bench_template() {
  tvq::HeaderTemplate tmpl;
  tmpl.owner = "Example Project Authors";
  tmpl.notices = {"SPDX-License-Identifier: Apache-2.0\n",
                  "Licensed under the Apache License, Version 2.0.\n\nSee the LICENSE file for details.\n"};
  tmpl.first_year = 2015;
  tmpl.current_year = 2025;
  return tmpl;
}

// A rust file of about 4 KB: the header, then ordinary code.
std::string typical_file(const std::string& years) {
  std::string text = "// Copyright (C) " + years +
                     ", Example Project Authors.\n\n"
                     "// Licensed under the Apache License, Version 2.0.\n//\n"
                     "// See the LICENSE file for details.\n\n"
                     "//! Module documentation for the benchmark.\n\nuse std::collections::HashMap;\n\n";
  int n = 0;
  // Appends numbered function blocks until the text reaches at least 4096 bytes; each block
  // carries non-ASCII bytes, so decoding does not see pure ASCII.
  while (text.size() < 4096) {
    text += "pub fn function_" + std::to_string(n) + "(input: &str) -> usize {\n";
    text += "    // Count the words, caf\xC3\xA9 style.\n    input.split_whitespace().count() + " +
            std::to_string(n) + "\n}\n\n";
    ++n;
  }
  return text;
}

void run(benchmark::State& state, const std::string& bytes, bool expect_fix) {
  const tvq::HeaderTemplate tmpl = bench_template();
  const tvq::HeaderFinding check = tvq::analyze_source(bytes, tmpl, "src/lib.rs");
  // Judges the file once before timing: a right header must give neither a fix nor a diagnostic,
  // and a stale one must give both. Otherwise the benchmark is skipped rather than timing the
  // wrong path.
  if (check.year_fix.has_value() != expect_fix || check.diagnostic.has_value() != expect_fix) {
    state.SkipWithError("the benchmark file is not judged as intended");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(tvq::analyze_source(bytes, tmpl, "src/lib.rs"));
  // Bytes are iterations times the file size, so the rate reads as analysis throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_AnalyzeRightHeader(benchmark::State& state) { run(state, typical_file("2019-2025"), false); }
BENCHMARK(BM_AnalyzeRightHeader);

void BM_AnalyzeStaleHeader(benchmark::State& state) { run(state, typical_file("2019-2024"), true); }
BENCHMARK(BM_AnalyzeStaleHeader);

}  // namespace
