// Fix runs through run_command with faults and changes by "another program"
// injected at exactly chosen file operations.
#include "run/run_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "run/per_file_work.h"
#include "test_support/file_contents.h"
#include "test_support/forwarding_file_ops.h"
#include "test_support/mit_header.h"
#include "test_support/open_descriptors.h"
#include "test_support/temp_dir.h"

namespace tvq {
namespace {

using tvq::testing::slurp;
using tvq::testing::append;

using testing::mit_header;
using testing::open_descriptors;
using testing::PredictableNamesFileOps;
using testing::TempDir;

// The run's year is fixed, so the expectations do not depend on the clock.
constexpr int32_t kYear = 2030;

const std::string kStale = mit_header("#", "2020-2029") + "print(1)\n";
const std::string kFixed = mit_header("#", "2020-2030") + "print(1)\n";
const std::string kClean = mit_header("#", "2021-2030");

bool ends_with_name(const std::string& path, std::string_view name) {
  return path.size() > name.size() && path.ends_with(name) && path[path.size() - name.size() - 1] == '/';
}

Diagnostic diagnostic(std::string path, std::string code, std::string message, bool fixable) {
  return Diagnostic{std::move(path), 1, 1, std::move(code), std::move(message), fixable};
}
Diagnostic stale(std::string path, bool fixable = true) {
  return diagnostic(std::move(path), "TVQ004", "copyright year ends at 2029; expected 2030", fixable);
}
Diagnostic refused(std::string path, std::string message) {
  return diagnostic(std::move(path), "TVQ008", std::move(message), false);
}

// Hooks at the calls of the guarded reader and replace. A hook returning an
// error makes that call fail; `after_*` hooks run once the real call is done.
// Hooks run on the threads of the pass; `on_create` gets the number of the
// creation (1 for the first).
struct HookedOps : testing::ForwardingFileOps {
  using ForwardingFileOps::ForwardingFileOps;

  std::function<Status(int creation)> on_create;
  std::function<void()> after_write;
  std::function<void(const std::string& to)> after_rename;
  std::function<Status(const std::string& path)> on_open_read;
  // Runs before each whole-file read with the path of the file read. It may
  // throw, as an allocation that fails would.
  std::function<void(const std::string& path)> before_read;
  // Reported file identities: an inode found here is reported as its value.
  std::vector<std::pair<uint64_t, uint64_t>> inode_aliases;
  std::atomic<int> creations{0};

  fs::NewFile create_new(int dir, const std::string& name) override {
    const int creation = ++creations;
    if (on_create) {
      if (Status failed = on_create(creation); !failed.ok()) {
        fs::NewFile out;
        out.error = failed.error();
        return out;
      }
    }
    return ForwardingFileOps::create_new(dir, name);
  }
  Status write_all(int fd, std::string_view bytes) override {
    Status written = ForwardingFileOps::write_all(fd, bytes);
    if (after_write) after_write();
    return written;
  }
  Status rename_at(int dir, const std::string& from, const std::string& to) override {
    Status renamed = ForwardingFileOps::rename_at(dir, from, to);
    if (renamed.ok() && after_rename) after_rename(to);
    return renamed;
  }
  Result<UniqueFd> open_read(const std::string& path) override {
    if (on_open_read) {
      if (Status failed = on_open_read(path); !failed.ok()) return make_error(failed.error());
    }
    return ForwardingFileOps::open_read(path);
  }
  Result<std::string_view> read_into(int fd, uint64_t size_hint, std::string& buffer) override {
    if (before_read) {
      std::error_code ec;
      before_read(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string());
    }
    return ForwardingFileOps::read_into(fd, size_hint, buffer);
  }
  Result<fs::FileMeta> alias(Result<fs::FileMeta> meta) const {
    if (meta.ok()) {
      for (const auto& [from, to] : inode_aliases) {
        if (meta->inode == from) meta->inode = to;
      }
    }
    return meta;
  }
  Result<fs::FileMeta> entry_meta(const std::string& path) override {
    return alias(ForwardingFileOps::entry_meta(path));
  }
  Result<fs::FileMeta> entry_meta_at(int dir, const std::string& name) override {
    return alias(ForwardingFileOps::entry_meta_at(dir, name));
  }
  Result<fs::FileMeta> handle_meta(int fd) override { return alias(ForwardingFileOps::handle_meta(fd)); }
};

class RunCommandFix : public ::testing::Test {
 protected:
  TempDir dir;
  // Temporary names are predictable: the n-th creation draws the n-th letter
  // six times. Only for passes on the calling thread.
  PredictableNamesFileOps names;
  HookedOps ops{names};

  RunCommandFix() { dir.write("LICENSE", "MIT License\n"); }

  std::string path(std::string_view name) const { return dir.path(name); }

  Settings settings() const {
    Settings s;
    s.owner = "Acme";
    s.license_file = dir.path("LICENSE");
    s.paths = {dir.root()};
    s.languages = {Language::python};
    s.root = dir.root();
    s.license = "MIT";
    s.starting_year = 2020;
    return s;
  }

  Report fix() { return run_command(settings(), CliCommand::Kind::fix, kYear, ops); }

  std::vector<std::string> temporary_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.root())) {
      if (entry.path().filename().string().starts_with(".tvq-")) names.push_back(entry.path().string());
    }
    return names;
  }

  uint64_t inode(std::string_view name) const {
    struct stat st {};
    EXPECT_EQ(::lstat(path(name).c_str(), &st), 0);
    return st.st_ino;
  }
};

TEST_F(RunCommandFix, CompletedRunRepairsStaleYearsAndRechecksTheRest) {
  dir.write("a.py", kStale);
  dir.write("b.py", "print(1)\n");
  dir.write("c.py", kClean);
  dir.write("d.py", mit_header("#", "2020-2030", "Other"));
  dir.write("e.py", mit_header("#", "2029"));

  Report report = fix();
  EXPECT_FALSE(report.error);
  EXPECT_EQ(report.command, "fix");
  EXPECT_TRUE(report.expected_header);
  EXPECT_EQ(report.checked, 5u);
  EXPECT_EQ(report.changed, (std::vector<std::string>{"a.py", "e.py"}));
  // A missing header stays missing; a wrong owner stays wrong.
  EXPECT_EQ(report.diagnostics,
            (std::vector<Diagnostic>{
                diagnostic("b.py", "TVQ001", "missing legal header", false),
                diagnostic("d.py", "TVQ002", "copyright owner is 'Other'; expected 'Acme'", false)}));
  EXPECT_EQ(slurp(path("a.py")), kFixed);
  EXPECT_EQ(slurp(path("e.py")), mit_header("#", "2029-2030"));
  EXPECT_EQ(slurp(path("b.py")), "print(1)\n");
  EXPECT_TRUE(temporary_files().empty());
}

TEST_F(RunCommandFix, ReplaceErrorOnTheSequentialPathStopsTheRun) {
  for (const char* name : {"a.py", "b.py", "c.py"}) dir.write(name, kStale);
  bool failed = false;
  int reads_after_failure = 0;
  ops.on_create = [&](int creation) -> Status {
    if (creation != 2) return {};
    failed = true;
    return make_error(fs::os_error_text(EACCES));
  };
  ops.on_open_read = [&](const std::string&) -> Status {
    if (failed) ++reads_after_failure;
    return {};
  };

  Report report = fix();
  ASSERT_TRUE(report.error);
  // Temporary names are predictable here: the second creation draws "BBBBBB".
  EXPECT_EQ(report.error->message, fs::os_error_text(EACCES) + " at path \"" + dir.root() + "/.tvq-BBBBBB\"");
  EXPECT_EQ(report.error->path, "b.py");
  EXPECT_EQ(report.error->code, "TVQ900");
  EXPECT_EQ(report.checked, 3u);
  EXPECT_EQ(report.changed, std::vector<std::string>{"a.py"});
  // The failing file keeps its finding, the untouched one still reports it;
  // both as they stood after the repair pass.
  EXPECT_EQ(report.diagnostics, (std::vector<Diagnostic>{stale("b.py"), stale("c.py")}));
  EXPECT_EQ(slurp(path("a.py")), kFixed);
  EXPECT_EQ(slurp(path("b.py")), kStale);
  EXPECT_EQ(slurp(path("c.py")), kStale);
  // The third file was not even looked at again, and no re-check ran.
  EXPECT_EQ(ops.creations, 2);
  EXPECT_EQ(reads_after_failure, 0);
  EXPECT_TRUE(temporary_files().empty());
}

TEST_F(RunCommandFix, TargetChangedBeforeWritingIsRefused) {
  dir.write("a.py", kStale);
  dir.write("b.py", kStale);
  // While a.py is being replaced, another program appends to b.py.
  ops.on_create = [&](int creation) -> Status {
    if (creation == 1) append(path("b.py"), "# more\n");
    return {};
  };

  Report report = fix();
  EXPECT_FALSE(report.error);
  EXPECT_EQ(report.changed, std::vector<std::string>{"a.py"});
  EXPECT_EQ(report.diagnostics,
            std::vector<Diagnostic>{refused("b.py", "repair target changed before writing")});
  EXPECT_EQ(slurp(path("b.py")), kStale + "# more\n");
  EXPECT_EQ(ops.creations, 1);  // no temporary file was made for b.py
  EXPECT_TRUE(temporary_files().empty());
}

TEST_F(RunCommandFix, TargetChangedBeforeReplacementIsRefused) {
  dir.write("a.py", kStale);
  // Between writing the new bytes and the rename, another program appends.
  ops.after_write = [&] { append(path("a.py"), "# more\n"); };

  Report report = fix();
  EXPECT_FALSE(report.error);
  EXPECT_TRUE(report.changed.empty());
  EXPECT_EQ(report.diagnostics,
            std::vector<Diagnostic>{refused("a.py", "repair target changed before replacement")});
  EXPECT_EQ(slurp(path("a.py")), kStale + "# more\n");
  EXPECT_EQ(ops.creations, 1);
  EXPECT_TRUE(temporary_files().empty());
}

TEST_F(RunCommandFix, ReadFailureInTheCheckPassRewritesNothing) {
  dir.write("a.py", kStale);
  dir.write("b.py", kStale);
  ASSERT_EQ(::link(path("b.py").c_str(), path("b.link").c_str()), 0);
  dir.write("c.py", kStale);
  dir.write("d.py", kStale);
  ops.on_open_read = [&](const std::string& p) -> Status {
    if (ends_with_name(p, "c.py")) return make_error(fs::os_error_text(EIO));
    return {};
  };

  Report report = fix();
  ASSERT_TRUE(report.error);
  EXPECT_EQ(report.error->message, fs::os_error_text(EIO));
  EXPECT_EQ(report.error->path, "c.py");
  EXPECT_TRUE(report.expected_header);
  EXPECT_EQ(report.checked, 2u);
  // The earlier files as they stood after the check pass: fixable where the
  // snapshot is safe. Nothing after c.py is reported.
  EXPECT_EQ(report.diagnostics, (std::vector<Diagnostic>{stale("a.py"), stale("b.py", false)}));
  EXPECT_TRUE(report.changed.empty());
  EXPECT_EQ(ops.creations, 0);
  for (const char* name : {"a.py", "b.py", "c.py", "d.py"}) EXPECT_EQ(slurp(path(name)), kStale) << name;
}

TEST_F(RunCommandFix, AFileChangedAfterItsRepairIsAnalysedAgain) {
  dir.write("a.py", kStale);
  dir.write("b.py", kStale);
  ops.after_rename = [&](const std::string& to) {
    if (to == "a.py") dir.write("a.py", "print(2)\n");
  };

  Report report = fix();
  EXPECT_FALSE(report.error);
  EXPECT_EQ(report.changed, (std::vector<std::string>{"a.py", "b.py"}));
  EXPECT_EQ(report.diagnostics,
            std::vector<Diagnostic>{diagnostic("a.py", "TVQ001", "missing legal header", false)});
  EXPECT_EQ(slurp(path("b.py")), kFixed);
}

TEST_F(RunCommandFix, ReadFailureInTheRecheckPassEndsTheRunThere) {
  dir.write("a.py", "print(1)\n");
  dir.write("b.py", kStale);
  dir.write("c.py", kStale);
  dir.write("d.py", "print(1)\n");
  // Once both files are repaired, b.py becomes something that cannot be read.
  ops.after_rename = [&](const std::string& to) {
    if (to != "c.py") return;
    ::unlink(path("b.py").c_str());
    ::mkfifo(path("b.py").c_str(), 0644);
  };

  Report report = fix();
  ASSERT_TRUE(report.error);
  EXPECT_EQ(report.error->message, fs::kNotRegularFileText);
  EXPECT_EQ(report.error->path, "b.py");
  EXPECT_EQ(report.checked, 4u);
  EXPECT_EQ(report.changed, (std::vector<std::string>{"b.py", "c.py"}));
  // The re-check diagnostics before the failing file; none after it.
  EXPECT_EQ(report.diagnostics,
            std::vector<Diagnostic>{diagnostic("a.py", "TVQ001", "missing legal header", false)});
  EXPECT_EQ(slurp(path("c.py")), kFixed);
}

// A run that ends before any file is read: a template error leaves no
// expected header, a collection error leaves it in place.
TEST_F(RunCommandFix, EarlyEndsReadNoFile) {
  dir.write("a.py", kStale);
  struct Case {
    const char* label;
    std::function<void(Settings&)> change;
    std::string message;
    bool expected_header;
  };
  const Case cases[] = {
      {"template", [](Settings& s) { s.starting_year = 2031; }, "Invalid first copyright year: 2031", false},
      {"collection", [&](Settings& s) { s.paths = {path("missing")}; },
       "Invalid path: " + path("missing") + ": ", true},
  };
  for (const Case& c : cases) {
    Settings s = settings();
    c.change(s);
    Report report = run_command(s, CliCommand::Kind::fix, kYear, ops);
    ASSERT_TRUE(report.error) << c.label;
    EXPECT_TRUE(report.error->message.starts_with(c.message)) << c.label << ": " << report.error->message;
    EXPECT_FALSE(report.error->path) << c.label;
    EXPECT_EQ(report.expected_header.has_value(), c.expected_header) << c.label;
    EXPECT_EQ(report.checked, 0u) << c.label;
    EXPECT_TRUE(report.diagnostics.empty()) << c.label;
    EXPECT_TRUE(report.changed.empty()) << c.label;
  }
  EXPECT_EQ(ops.creations, 0);
  EXPECT_EQ(slurp(path("a.py")), kStale);
}

TEST_F(RunCommandFix, ARefusedRepairIsNotReadAgain) {
  dir.write("a.py", kStale);
  ASSERT_EQ(::link(path("a.py").c_str(), path("a.link").c_str()), 0);
  dir.write("b.py", kStale);
  // Once a.py has been refused, its name goes away: reading it again would
  // fail the run.
  ops.after_rename = [&](const std::string&) { ::unlink(path("a.py").c_str()); };

  Report report = fix();
  EXPECT_FALSE(report.error) << report.error->message;
  EXPECT_EQ(report.changed, std::vector<std::string>{"b.py"});
  EXPECT_EQ(report.diagnostics, std::vector<Diagnostic>{refused("a.py", "repair target has 2 hard links")});
  EXPECT_EQ(slurp(path("a.link")), kStale);
}

TEST_F(RunCommandFix, OneFileSelectedTwiceIsRepairedOnlyUnderItsFirstDisplayPath) {
  // Two names that the file services report as one file object (as a bind
  // mount would): "b.py" is the real one, "a.py" comes first in the report.
  dir.write("b.py", kStale);
  dir.write("a.py", kStale);
  dir.write("c.py", kStale);
  const uint64_t first = inode("a.py");
  ops.inode_aliases = {{inode("b.py"), first}};

  Report report = fix();
  EXPECT_FALSE(report.error);
  EXPECT_EQ(report.changed, (std::vector<std::string>{"a.py", "c.py"}));
  EXPECT_EQ(report.diagnostics,
            std::vector<Diagnostic>{refused("b.py", "repair target selected more than once")});
  EXPECT_EQ(slurp(path("a.py")), kFixed);
  EXPECT_EQ(slurp(path("b.py")), kStale);
}

TEST_F(RunCommandFix, SafeSnapshotsOfStaleFilesHoldTheirDescriptorsUntilTheRunEnds) {
  constexpr std::size_t kSafe = 5;  // the first three stale, the others clean
  constexpr std::size_t kSafeStale = 3;
  constexpr std::size_t kUnsafe = 3;
  for (std::size_t i = 0; i < kSafe; ++i) dir.write("s" + std::to_string(i) + ".py", i < 3 ? kStale : kClean);
  for (std::size_t i = 0; i < kUnsafe; ++i) {
    std::string name = "u" + std::to_string(i) + ".py";
    dir.write(name, kStale);
    ASSERT_EQ(::link(path(name).c_str(), path(name + ".link").c_str()), 0);
  }
  const std::size_t before = open_descriptors();
  std::size_t during = 0;
  ops.on_create = [&](int creation) -> Status {
    if (creation == 1) during = open_descriptors();
    return {};
  };

  Report report = fix();
  EXPECT_FALSE(report.error);
  EXPECT_EQ(report.changed.size(), 3u);
  // While the first file is replaced every safe candidate with a stale year
  // still holds its descriptor (the replace itself adds its directory's and
  // the temporary file's); clean and unsafe ones hold none.
  EXPECT_GE(during, before + kSafeStale);
  EXPECT_LE(during, before + kSafeStale + 2);
  static_assert(kSafe > kSafeStale);
  // All of them are closed when the run ends.
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(RunCommandFix, ParallelRepairWithAFaultReportsWhatIsOnDisk) {
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) dir.write("m" + std::to_string(1000 + i) + ".py", kStale);
  // Real random names: the pass may run on several threads.
  HookedOps parallel_ops;
  parallel_ops.on_create = [](int creation) -> Status {
    return creation == 150 ? make_error(fs::os_error_text(EIO)) : Status{};
  };

  Report report = run_command(settings(), CliCommand::Kind::fix, kYear, parallel_ops);
  ASSERT_TRUE(report.error);
  EXPECT_TRUE(report.error->message.starts_with(fs::os_error_text(EIO) + " at path "))
      << report.error->message;
  ASSERT_TRUE(report.error->path);
  EXPECT_EQ(report.checked, static_cast<uint64_t>(kFiles));
  // Every file is either listed as changed and holds the new bytes, or is
  // still reported with its fixable finding and holds the old ones.
  std::vector<std::string> reported;
  for (const Diagnostic& d : report.diagnostics) {
    EXPECT_EQ(d, stale(d.path));
    reported.push_back(d.path);
  }
  EXPECT_TRUE(std::is_sorted(report.changed.begin(), report.changed.end()));
  EXPECT_EQ(report.changed.size() + reported.size(), static_cast<size_t>(kFiles));
  EXPECT_NE(std::find(reported.begin(), reported.end(), *report.error->path), reported.end());
  for (const std::string& name : report.changed) EXPECT_EQ(slurp(path(name)), kFixed) << name;
  for (const std::string& name : reported) EXPECT_EQ(slurp(path(name)), kStale) << name;
  EXPECT_TRUE(temporary_files().empty());
}

// A file that needs more memory than can be had, in any pass and at any step
// of its work, ends the run as a file that cannot be read does: a run-level
// error naming it, the report of what came before, every file as it was and
// no temporary file left.
TEST_F(RunCommandFix, AnAllocationThatFailsIsTheRunErrorOfItsFile) {
  auto fail_reading_b = [&] {
    ops.before_read = [](const std::string& p) {
      if (ends_with_name(p, "b.py")) throw std::bad_alloc();
    };
  };
  struct Case {
    const char* label;
    CliCommand::Kind command;
    std::function<void()> arrange;  // makes the work of b.py fail
    std::string message;
    size_t checked;
    std::vector<Diagnostic> diagnostics;
    std::vector<std::string> changed;
  } cases[] = {
      {"check run, reading b.py", CliCommand::Kind::check, fail_reading_b, std::string(kOutOfMemoryText), 1,
       {stale("a.py")}, {}},
      // The guarded reader's read names the size it could not have.
      {"fix run, the check pass reading b.py", CliCommand::Kind::fix, fail_reading_b,
       fs::allocation_failure_text(kStale.size()), 1, {stale("a.py")}, {}},
      // The second repair fails once its temporary file holds the new bytes.
      {"fix run, repairing b.py", CliCommand::Kind::fix,
       [&] {
         ops.after_write = [&] {
           if (ops.creations == 2) throw std::bad_alloc();
         };
       },
       std::string(kOutOfMemoryText), 3, {stale("b.py"), stale("c.py")}, {"a.py"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* name : {"a.py", "b.py", "c.py"}) dir.write(name, kStale);
    ops.before_read = nullptr;
    ops.after_write = nullptr;
    ops.creations = 0;
    c.arrange();

    Report report = run_command(settings(), c.command, kYear, ops);
    ASSERT_TRUE(report.error);
    EXPECT_EQ(report.error->message, c.message);
    EXPECT_EQ(report.error->path, "b.py");
    EXPECT_EQ(report.error->code, "TVQ900");
    EXPECT_EQ(report.checked, c.checked);
    EXPECT_EQ(report.diagnostics, c.diagnostics);
    EXPECT_EQ(report.changed, c.changed);
    for (const char* name : {"b.py", "c.py"}) EXPECT_EQ(slurp(path(name)), kStale) << name;
    EXPECT_TRUE(temporary_files().empty());
  }
}

// The check command reads through the same seam but writes nothing.
TEST_F(RunCommandFix, CheckRunsWriteNothing) {
  dir.write("a.py", kStale);
  Report report = run_command(settings(), CliCommand::Kind::check, kYear, ops);
  EXPECT_EQ(report.command, "check");
  EXPECT_FALSE(report.error);
  EXPECT_EQ(report.diagnostics, std::vector<Diagnostic>{stale("a.py")});
  EXPECT_TRUE(report.changed.empty());
  EXPECT_EQ(ops.creations, 0);
  EXPECT_EQ(slurp(path("a.py")), kStale);
}

}  // namespace
}  // namespace tvq
