// Micro-benchmarks of the hot paths of a check run.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/utf8.h"

namespace {

void BM_Utf8ValidateAscii(benchmark::State& state) {
  // 1 MiB of ASCII with a newline every 64 bytes.
  std::string text(1 << 20, 'a');
  for (size_t i = 0; i < text.size(); i += 64) text[i] = '\n';
  for (auto _ : state) benchmark::DoNotOptimize(tvq::utf8::validate(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ValidateAscii);

void BM_Utf8ValidateMixed(benchmark::State& state) {
  std::string text;
  while (text.size() < (1 << 20)) text += "plain words and some \xC3\xA9\xE2\x82\xAC accents\n";
  for (auto _ : state) benchmark::DoNotOptimize(tvq::utf8::validate(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ValidateMixed);

}  // namespace
