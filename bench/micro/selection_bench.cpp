// File selection: display paths (once per file) and the directory walk alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "collect/display_path.h"
#include "collect/file_entry.h"
#include "collect/target_collection.h"
#include "config/settings.h"

namespace {

void BM_DisplayPath(benchmark::State& state) {
  const tvq::DisplayBase base = tvq::DisplayBase::with_cwd("/home/dev/project", "/home/dev/project",
                                                           "/home/dev/project");
  const std::vector<std::string> paths = {"src/core/engine/render.cpp", "/home/dev/project/include/api.h",
                                          "./tools/../scripts/build.sh", "/usr/include/stdio.h"};
  size_t i = 0;
  // i++ % 4 cycles through a relative path, an absolute path under the base, one with dot
  // segments, and one outside the base.
  for (auto _ : state) {
    benchmark::DoNotOptimize(tvq::to_display_path(base, paths[i++ % paths.size()]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DisplayPath);

// A tree of 4,000 files in 200 folders (two levels), a quarter of them in a
// language that is not selected.
class Tree {
 public:
  Tree() {
    // The random suffix keeps separate runs from sharing one temporary folder.
    root_ = std::filesystem::temp_directory_path() / ("tvq-walk-bench-" + std::to_string(std::random_device{}()));
    for (int d = 0; d < 200; ++d) {
      // d % 20 makes 20 package folders holding 10 modules each; d = 37 gives pkg17/mod37.
      std::filesystem::path dir = root_ / ("pkg" + std::to_string(d % 20)) / ("mod" + std::to_string(d));
      std::filesystem::create_directories(dir);
      for (int f = 0; f < 20; ++f) {
        // f % 4 == 0 marks 5 of each 20 files as .txt, which leaves 15 .py files per folder, 3000
        // of the 4000 in total.
        std::ofstream(dir / ("file" + std::to_string(f) + (f % 4 == 0 ? ".txt" : ".py"))) << "x\n";
      }
    }
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Tree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string root() const { return root_.string(); }

 private:
  std::filesystem::path root_;
};

void BM_CollectTargets(benchmark::State& state) {
  Tree tree;
  tvq::Settings settings;
  settings.root = tree.root();
  settings.paths = {tree.root()};
  settings.languages = {tvq::Language::python};
  settings.ignore_files = {"__init__.py"};
  settings.ignore_folders = {tree.root() + "/.github"};
  for (auto _ : state) {
    auto files = tvq::collect_target_files(settings);
    // Only the 3000 .py files should be collected; no file is named __init__.py and there is no
    // .github folder, so the ignore lists remove nothing.
    if (!files.ok() || files->size() != 3000) state.SkipWithError("unexpected collection");
    benchmark::DoNotOptimize(files);
  }
  // Counts all 4000 files walked, not just the 3000 selected.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4000);
}
BENCHMARK(BM_CollectTargets)->Unit(benchmark::kMillisecond);

void BM_MakeAndSortEntries(benchmark::State& state) {
  const tvq::DisplayBase base = tvq::DisplayBase::with_cwd("/p", "/p", "/p");
  std::vector<std::string> paths;
  // 7919 shares no factor with 10000, so i * 7919 % 10000 visits every number below 10000 once,
  // out of order (i = 2 gives 5838). The paths are unique but unsorted.
  for (int i = 0; i < 10000; ++i) paths.push_back("/p/src/m" + std::to_string((i * 7919) % 10000) + ".py");
  for (auto _ : state) {
    std::vector<tvq::FileEntry> entries;
    entries.reserve(paths.size());
    for (const std::string& p : paths) entries.push_back(tvq::make_file_entry(base, p));
    tvq::sort_file_entries(entries);
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_MakeAndSortEntries)->Unit(benchmark::kMillisecond);

}  // namespace
