// `tvq fix` killed or interrupted at random moments: every file holds either
// its old or its new bytes, never a mix or a truncation; an interrupted run
// also leaves no temporary file and ends by its signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace tvq::testing {
namespace {

// Starts `tvq fix` in `root` with its output discarded; returns its id.
pid_t start_fix(const std::string& root) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  int null = ::open("/dev/null", O_RDWR);
  if (null < 0 || ::chdir(root.c_str()) != 0) ::_exit(127);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
  // The signals act as they would for a user's run, whatever this test inherited.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  ::unsetenv("GITHUB_OUTPUT");
  ::execl(TVQ_BINARY, TVQ_BINARY, "fix", static_cast<char*>(nullptr));
  ::_exit(127);
}

void sleep_us(long us) {
  timespec delay{us / 1000000, (us % 1000000) * 1000L};
  while (::nanosleep(&delay, &delay) != 0) {
  }
}

// What shows that a file was touched: a new file object or a new write.
struct Stamp {
  ino_t inode = 0;
  int64_t modified_ns = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return Stamp{st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct TreeFile {
  std::string name;
  std::string before;
  std::string after;
  Stamp stamp;  // of the file as written, before any repair
};

bool is_temporary_name(const std::string& name) { return name.size() == 11 && name.starts_with(".tvq-"); }

class KilledFix : public ::testing::Test {
 protected:
  Project project;
  std::vector<TreeFile> files;

  // Files of many sizes, some large enough to need several writes; one in
  // three carries a single year, whose repair grows the file.
  static std::vector<TreeFile> build_tree(const Project& project, int count) {
    std::vector<TreeFile> files;
    project.configure();
    const std::string last = std::to_string(current_year() - 1);
    const std::string now = std::to_string(current_year());
    for (int i = 0; i < count; ++i) {
      TreeFile f;
      f.name = "pkg" + std::to_string(i % 16) + "/m" + std::to_string(i) + ".py";
      const bool single = i % 3 == 0;
      std::string body;
      const int lines = i % 50 == 0 ? 4000 : i % 11;
      for (int line = 0; line < lines; ++line)
        body += "value_" + std::to_string(line) + " = " + std::to_string(i) + "\n";
      f.before = mit_header("#", single ? last : "2020-" + last) + body;
      f.after = mit_header("#", single ? last + "-" + now : "2020-" + now) + body;
      f.stamp = stamp_of(project.write(f.name, f.before));
      files.push_back(std::move(f));
    }
    return files;
  }

  // Checks every file and the names beside them; returns how many files
  // hold their new bytes, and counts the temporary files left over.
  size_t verify(size_t& temporary) {
    size_t fixed = 0;
    for (const TreeFile& f : files) {
      const std::string bytes = project.read(f.name);
      if (bytes == f.after) {
        ++fixed;
      } else {
        EXPECT_EQ(bytes, f.before) << f.name << " holds neither its old nor its new bytes";
      }
    }
    std::set<std::string> known;
    for (const TreeFile& f : files) known.insert(project.path(f.name));
    temporary = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(project.dir().root())) {
      if (!entry.is_regular_file() || entry.path().parent_path() == project.dir().root()) continue;
      if (is_temporary_name(entry.path().filename().string())) {
        ++temporary;
      } else {
        EXPECT_TRUE(known.count(entry.path().string())) << "unexpected file " << entry.path();
      }
    }
    return fixed;
  }

  // A random source whose seed the test's record shows, for a rerun.
  std::mt19937 seeded_random() {
    const unsigned seed = std::random_device{}();
    RecordProperty("seed", std::to_string(seed));
    std::cout << "seed " << seed << "\n";
    return std::mt19937(seed);
  }

  // Waits until at least `target` files have been touched by the run `pid`;
  // false when the run ended first (its status in `status`).
  bool wait_until_touched(pid_t pid, size_t target, int& status) {
    for (;;) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return false;
      size_t touched = 0;
      for (const TreeFile& f : files) touched += stamp_of(project.path(f.name)) != f.stamp ? 1 : 0;
      if (touched >= target) return true;
      sleep_us(2000);
    }
  }
};

TEST_F(KilledFix, EveryFileHoldsItsOldOrItsNewBytes) {
  constexpr int kFiles = 3000;
  constexpr int kKills = 10;
  files = build_tree(project, kFiles);

  std::mt19937 random = seeded_random();

  size_t fixed = 0;
  size_t temporary = 0;
  int kills = 0;
  for (int round = 0; round < kKills && fixed < files.size(); ++round) {
    // Whatever the speed of the disk, the kill lands in the repair pass:
    // once a random share of the remaining files has been touched, after a
    // random further pause.
    const size_t remaining = files.size() - fixed;
    const size_t target = fixed + std::uniform_int_distribution<size_t>(1, remaining / 2 + 1)(random);
    const long pause_us = std::uniform_int_distribution<long>(0, 20000)(random);
    pid_t pid = start_fix(project.dir().root());
    ASSERT_GT(pid, 0);
    int status = 0;
    const bool ended = !wait_until_touched(pid, target, status);
    if (!ended) {
      sleep_us(pause_us);
      ::kill(pid, SIGKILL);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killed) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    kills += killed ? 1 : 0;

    // A run never undoes the work of an earlier one.
    const size_t now_fixed = verify(temporary);
    EXPECT_GE(now_fixed, fixed);
    fixed = now_fixed;
    std::cout << (killed ? "killed" : "finished") << " at " << target << " files and " << pause_us
              << " us: " << fixed << " of " << files.size() << " files hold their new bytes, " << temporary
              << " temporary files\n";
    if (::testing::Test::HasFailure()) return;
  }

  EXPECT_GE(kills, 1) << "no run was killed: nothing was shown";

  // A last run completes the work that the killed ones left.
  ProcessResult last = project.tvq({"fix"});
  EXPECT_EQ(last.exit_code, 0) << last.err;
  EXPECT_EQ(verify(temporary), files.size());
  RecordProperty("kills", std::to_string(kills));
  RecordProperty("temporary_files_left", std::to_string(temporary));
  std::cout << kills << " kills; " << temporary << " temporary files left by killed runs\n";
}

TEST_F(KilledFix, AnInterruptedRunLeavesNoTemporaryFileAndEndsByItsSignal) {
  // Each run is interrupted while it replaces files, by SIGINT and SIGTERM
  // in turn: the replaces under way finish or are undone, and none starts.
  constexpr int kFiles = 3000;
  files = build_tree(project, kFiles);
  std::mt19937 random = seeded_random();

  size_t fixed = 0;
  size_t temporary = 0;
  int interrupted = 0;
  for (int round = 0; round < 6 && fixed < files.size(); ++round) {
    const int signal_number = round % 2 == 0 ? SIGINT : SIGTERM;
    const size_t remaining = files.size() - fixed;
    const size_t target = fixed + std::uniform_int_distribution<size_t>(1, remaining / 3 + 1)(random);
    pid_t pid = start_fix(project.dir().root());
    ASSERT_GT(pid, 0);
    int status = 0;
    if (wait_until_touched(pid, target, status)) {
      sleep_us(std::uniform_int_distribution<long>(0, 5000)(random));
      ASSERT_EQ(::kill(pid, signal_number), 0);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
          << "status " << status << " after signal " << signal_number;
      ++interrupted;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    const size_t now_fixed = verify(temporary);
    EXPECT_EQ(temporary, 0u) << "after signal " << signal_number;
    EXPECT_GE(now_fixed, fixed);
    fixed = now_fixed;
    std::cout << "signal " << signal_number << " at " << target << " files: " << fixed << " of "
              << files.size() << " files hold their new bytes, " << temporary << " temporary files\n";
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GE(interrupted, 2) << "too few runs were interrupted: nothing was shown";
  ProcessResult last = project.tvq({"fix"});
  EXPECT_EQ(last.exit_code, 0) << last.err;
  EXPECT_EQ(verify(temporary), files.size());
  EXPECT_EQ(temporary, 0u);
}

}  // namespace
}  // namespace tvq::testing
