// `tvq fix` killed at random moments: every file holds either its old or its
// new bytes, never a mix or a truncation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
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
  ::unsetenv("GITHUB_OUTPUT");
  ::execl(TVQ_BINARY, TVQ_BINARY, "fix", static_cast<char*>(nullptr));
  ::_exit(127);
}

void sleep_ms(int ms) {
  timespec delay{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&delay, &delay) != 0) {
  }
}

struct TreeFile {
  std::string name;
  std::string before;
  std::string after;
};

bool is_temporary_name(const std::string& name) { return name.size() == 11 && name.starts_with(".tvq-"); }

class KilledFix : public ::testing::Test {
 protected:
  Project project;
  std::vector<TreeFile> files;

  // Files of many sizes, some large enough to need several writes; one in
  // three carries a single year, whose repair grows the file.
  void build_tree(int count) {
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
      project.write(f.name, f.before);
      files.push_back(std::move(f));
    }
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
};

TEST_F(KilledFix, EveryFileHoldsItsOldOrItsNewBytes) {
  constexpr int kFiles = 3000;
  constexpr int kKills = 10;
  build_tree(kFiles);

  const unsigned seed = std::random_device{}();
  RecordProperty("seed", std::to_string(seed));
  std::cout << "seed " << seed << "\n";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(40, 600);

  size_t fixed = 0;
  size_t temporary = 0;
  int kills = 0;
  for (int round = 0; round < kKills && fixed < files.size(); ++round) {
    const int delay = delay_ms(random);
    pid_t pid = start_fix(project.dir().root());
    ASSERT_GT(pid, 0);
    sleep_ms(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killed) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    kills += killed ? 1 : 0;

    // A run never undoes the work of an earlier one.
    const size_t now_fixed = verify(temporary);
    EXPECT_GE(now_fixed, fixed);
    fixed = now_fixed;
    std::cout << (killed ? "killed" : "finished") << " after " << delay << " ms: " << fixed << " of "
              << files.size() << " files hold their new bytes, " << temporary << " temporary files\n";
    if (::testing::Test::HasFailure()) return;
  }

  // A last run completes the work that the killed ones left.
  ProcessResult last = project.tvq({"fix"});
  EXPECT_EQ(last.exit_code, 0) << last.err;
  EXPECT_EQ(verify(temporary), files.size());
  RecordProperty("kills", std::to_string(kills));
  RecordProperty("temporary_files_left", std::to_string(temporary));
  std::cout << kills << " kills; " << temporary << " temporary files left by killed runs\n";
}

}  // namespace
}  // namespace tvq::testing
