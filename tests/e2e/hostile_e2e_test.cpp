// Hostile inputs end to end: huge files and lines, trees deeper and wider
// than anyone would make, links that loop, special files, files that vanish
// and names nobody would choose. The real binary must never crash, hang,
// read what it must not, or use memory out of proportion to what it reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace tvq::testing {
namespace {

// Whether the test, and so the program, is built with a sanitizer.
#if defined(__has_feature)
#define TVQ_HAS_FEATURE(x) __has_feature(x)
#else
#define TVQ_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_THREAD__) || TVQ_HAS_FEATURE(thread_sanitizer)
constexpr bool kThreadSanitized = true;
#else
constexpr bool kThreadSanitized = false;
#endif
#if defined(__SANITIZE_ADDRESS__) || TVQ_HAS_FEATURE(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = kThreadSanitized;
#endif

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string missing_header(std::string_view display_path) {
  return std::string(display_path) + ":1:1: TVQ001 missing legal header\n";
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The program run in the project, ended if it runs past `limit_seconds`: a
// hang shows as exit code 124 instead of a stuck test.
ProcessResult tvq_within(const Project& p, const std::vector<std::string>& args, int limit_seconds = 60,
                         ProcessOptions options = {}) {
  std::vector<std::string> argv{"/usr/bin/timeout", "-k", "5", std::to_string(limit_seconds), TVQ_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return p.run(argv, std::move(options));
}

// The largest resident set of any child waited for so far, in bytes.
uint64_t peak_child_bytes() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

// Writes `head`, then `line` over and over until the file holds `size`
// bytes or a little more; returns the size written.
uint64_t write_repeated(const std::string& path, std::string_view head, std::string_view line,
                        uint64_t size) {
  std::string chunk;
  while (chunk.size() < (1u << 20)) chunk += line;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::abort();
  uint64_t written = std::fwrite(head.data(), 1, head.size(), out);
  while (written < size) written += std::fwrite(chunk.data(), 1, chunk.size(), out);
  if (std::fclose(out) != 0) std::abort();
  return written;
}

// The time a plain whole-file read takes: one open, one buffer of the file's
// size, reads to the end. The better of two tries. The buffer is mapped and
// unmapped directly, so that this process does not grow: a child forked
// from it starts with its size, which counts in the child's peak.
double plain_read_seconds(const std::string& path) {
  double best = 1e9;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Clock::time_point start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    struct stat st;
    if (::fstat(fd, &st) != 0) std::abort();
    const size_t size = static_cast<size_t>(st.st_size);
    void* buffer = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED) std::abort();
    char* bytes = static_cast<char*>(buffer);
    size_t filled = 0;
    while (filled < size) {
      const ssize_t n = ::read(fd, bytes + filled, size - filled);
      if (n <= 0) break;
      filled += static_cast<size_t>(n);
    }
    ::munmap(buffer, size);
    ::close(fd);
    best = std::min(best, seconds_since(start));
  }
  return best;
}

// `depth` nested directories named `name` below `root`, made one descriptor
// at a time (the whole path may be longer than the system resolves), and a
// file at the bottom.
void make_chain(const std::string& root, const std::string& name, int depth, const std::string& file,
                std::string_view bytes) {
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (int level = 0; level < depth; ++level) {
    ASSERT_EQ(::mkdirat(dir, name.c_str(), 0755), 0) << std::strerror(errno);
    const int child = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(child, 0);
    ::close(dir);
    dir = child;
  }
  const int fd = ::openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  ::close(dir);
}

std::string chain_display_path(const std::string& name, int depth, const std::string& file) {
  std::string out;
  for (int level = 0; level < depth; ++level) out += name + "/";
  return out + file;
}

// Removes a tree too deep for the temporary folder's own clean-up, which
// resolves whole paths.
struct RemoveTreeOnExit {
  std::string path;
  ~RemoveTreeOnExit() { run_process({"/bin/rm", "-rf", path}); }
};

TEST(HostileE2E, HugeFilesCostAboutTheirSizeAndTheirReadTime) {
  if (kThreadSanitized) GTEST_SKIP() << "the thread sanitizer's shadow memory hides the program's own use";
  Project p;
  p.configure();
  const std::string header = mit_header("#", years_to_now(2020));
  constexpr uint64_t kMiB = 1u << 20;
  // Files of nothing but tiny lines at the top, all of which the header scan
  // must pass over: their time grows with their tens of millions of lines,
  // never faster, and their memory stays that of the bytes. Then an ordinary
  // file, read about as fast as a plain read.
  const struct {
    const char* what;
    uint64_t size;
    std::string head;
    std::string line;
    int exit_code;
    double time_factor;
  } cases[] = {
      {"a right header, then nothing but comment lines", 64 * kMiB, header, "#\n", 0, 40},
      {"nothing but blank lines", 64 * kMiB, "", "\n", 1, 40},
      {"nothing but copyright comments", 64 * kMiB, "", "# Copyright (C) 2020, Acme.\n", 1, 40},
      {"code under a right header", 200 * kMiB, header, "x = 1\n", 0, 10},
  };
  // The file is held once, plus the program's own few megabytes (more under
  // the address sanitizer, whose shadow covers every heap byte).
  const double memory_factor = kSanitized ? 1.5 : 1.25;
  const uint64_t memory_slack = (kSanitized ? 96 : 48) * kMiB;
  const double sanitizer_slowdown = kSanitized ? 5 : 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = p.path("big.py");
    const uint64_t size = write_repeated(path, c.head, c.line, c.size);
    const double read_time = plain_read_seconds(path);

    const Clock::time_point start = Clock::now();
    ProcessResult r = p.tvq({"check", "big.py"});
    const double run_time = seconds_since(start);
    // The peak is that of the largest child so far: the cases grow.
    const uint64_t peak = peak_child_bytes();
    std::cout << c.what << ": " << size / kMiB << " MiB, plain read " << read_time << " s, check " << run_time
              << " s, peak " << peak / kMiB << " MiB\n";

    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err.substr(0, 300);
    EXPECT_LT(static_cast<double>(peak), static_cast<double>(size) * memory_factor + memory_slack);
    EXPECT_LT(run_time, read_time * c.time_factor * sanitizer_slowdown + 1.0);
    std::remove(path.c_str());
  }
}

TEST(HostileE2E, AFileTooLargeForMemoryIsTheRunErrorOfThatFile) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime reserves far more address space than the limit allows";
  Project p;
  p.configure();
  const std::string stale = mit_header("#", "2020-" + kLastYear);
  p.write("a.py", stale);
  // 300 MB that take no room on the disk, read under a 200 MB address space.
  constexpr off_t kBig = 300 << 20;
  ASSERT_EQ(::truncate(p.write("big.py", "").c_str(), kBig), 0);
  const std::string message = "memory allocation of " + std::to_string(kBig) + " bytes failed";
  for (const char* command : {"check", "fix"}) {
    for (const char* format : {"text", "json"}) {
      SCOPED_TRACE(std::string(command) + " " + format);
      ProcessResult r = tvq_through_shell(p, std::string("ulimit -v 200000 && exec \"$0\" ") + command +
                                                 " --output-format " + format + " big.py a.py");
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
      if (std::string_view(format) == "json") {
        EXPECT_NE(r.out.find("\"changed\":[],\"diagnostics\":[{\"path\":\"a.py\",\"line\":1,\"column\":1,"
                             "\"code\":\"TVQ004\",\"message\":\"" + stale_year_message() + "\",\"fixable\":true}]"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\"error\":{\"code\":\"TVQ900\",\"message\":\"" + message + "\",\"path\":\"big.py\"}}\n"),
                  std::string::npos)
            << r.out;
      } else {
        EXPECT_TRUE(r.err.starts_with("error: " + message + " (big.py)\na.py:1:1: TVQ004 ")) << r.err;
      }
      EXPECT_EQ(p.read("a.py"), stale);
      EXPECT_EQ(lstat_of(p.path("big.py")).st_size, kBig);
      EXPECT_EQ(temporary_files(p.dir().root()), std::vector<std::string>{});
    }
  }
}

TEST(HostileE2E, OneTenMegabyteLine) {
  Project p;
  p.configure();
  const std::string run(10u << 20, 'x');
  const std::string header = mit_header("#", years_to_now(2020));
  const struct {
    const char* what;
    std::string bytes;
    int exit_code;
    std::string err_begins;
  } cases[] = {
      {"the whole file one line without a line feed", run, 1, missing_header("a.py")},
      {"a right header, then one code line", header + "y = '" + run + "'\n", 0, ""},
      {"a right header, then one comment line", header + "#" + run + "\n", 0, ""},
      {"one comment line, then a right header", "# " + run + "\n\n" + header, 1,
       "a.py:3:1: TVQ006 malformed, misplaced, or ambiguous header\n"},
      {"a copyright line with a ten-megabyte owner", mit_header("#", years_to_now(2020), run), 1,
       "a.py:1:1: TVQ002 copyright owner is 'xxxxxxxx"},
      {"ten megabytes of bare carriage returns", std::string(10u << 20, '\r'), 1, missing_header("a.py")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    p.write("a.py", c.bytes);
    const Clock::time_point start = Clock::now();
    ProcessResult r = tvq_within(p, {"check", "a.py"});
    EXPECT_LT(seconds_since(start), 20.0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err.substr(0, 300);
    EXPECT_TRUE(r.err.starts_with(c.err_begins)) << r.err.substr(0, 300);
  }
}

TEST(HostileE2E, TreeTwoThousandLevelsDeepIsWalkedWithoutRecursion) {
  Project p;
  p.configure();
  RemoveTreeOnExit cleanup{p.path("d")};
  make_chain(p.dir().root(), "d", 2000, "a.py", "x = 1\n");
  const std::string expected =
      missing_header(chain_display_path("d", 2000, "a.py")) + expected_python_block(2020);

  ProcessResult r = p.tvq({"check"});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err == expected) << r.err.substr(0, 300);

  // A walk that recursed once per level would overflow so small a stack.
  ProcessResult small_stack = tvq_through_shell(p, "ulimit -s 256 && exec \"$0\" check");
  EXPECT_EQ(small_stack.signal, 0);
  EXPECT_EQ(small_stack.exit_code, 1);
  EXPECT_TRUE(small_stack.err == expected) << small_stack.err.substr(0, 300);
}

TEST(HostileE2E, PathLongerThanTheSystemResolvesIsARunError) {
  Project p;
  p.configure();
  RemoveTreeOnExit cleanup{p.path("dir")};
  p.write("a.py", "x = 1\n");
  make_chain(p.dir().root(), "dir", 2000, "b.py", "x = 1\n");
  const std::string deep = chain_display_path("dir", 2000, "b.py");

  ProcessResult r = p.tvq({"check", "--output-format", "json"});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out.find("\"checked\":1,"), std::string::npos) << r.out.substr(0, 300);
  EXPECT_NE(r.out.find("\"diagnostics\":[{\"path\":\"a.py\""), std::string::npos) << r.out.substr(0, 300);
  EXPECT_NE(
      r.out.find(
          "\"error\":{\"code\":\"TVQ900\",\"message\":\"File name too long (os error 36)\",\"path\":\"" +
          deep + "\"}"),
      std::string::npos)
      << r.out.substr(0, 300);
}

TEST(HostileE2E, HundredThousandFilesInOneRun) {
  Project p;
  p.configure();
  const std::string right = mit_header("#", years_to_now(2020));
  constexpr int kFolders = 100;
  constexpr int kPerFolder = 1000;
  for (int folder = 0; folder < kFolders; ++folder) {
    const std::string dir = p.dir().mkdir("pkg" + std::to_string(folder));
    for (int i = 0; i < kPerFolder; ++i) {
      const std::string body = i == 0 ? "x = 1\n" : right;
      const std::string path = dir + "/m" + std::to_string(i) + ".py";
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
      ::close(fd);
    }
  }
  const Clock::time_point start = Clock::now();
  ProcessResult r = p.tvq({"check", "--output-format", "json"});
  const double run_time = seconds_since(start);
  std::cout << kFolders * kPerFolder << " files checked in " << run_time << " s\n";
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("\"checked\":100000,"), std::string::npos) << r.out.substr(0, 300);
  size_t findings = 0;
  for (size_t at = r.out.find("\"code\":\"TVQ001\""); at != std::string::npos;
       at = r.out.find("\"code\":\"TVQ001\"", at + 1)) {
    ++findings;
  }
  EXPECT_EQ(findings, static_cast<size_t>(kFolders));
  EXPECT_LT(run_time, 60.0);
}

TEST(HostileE2E, SymlinkLoopsAreSkippedInWalksAndRefusedWhenNamed) {
  Project p;
  p.configure();
  p.write("src/ok.py", "x = 1\n");
  ASSERT_EQ(::symlink(".", p.path("src/here").c_str()), 0);
  ASSERT_EQ(::symlink("../src", p.path("src/up").c_str()), 0);
  ASSERT_EQ(::symlink("self.py", p.path("src/self.py").c_str()), 0);
  ASSERT_EQ(::symlink("b.py", p.path("src/a.py").c_str()), 0);
  ASSERT_EQ(::symlink("a.py", p.path("src/b.py").c_str()), 0);

  ProcessResult walked = tvq_within(p, {"check"});
  EXPECT_EQ(walked.signal, 0);
  EXPECT_EQ(walked.exit_code, 1);
  EXPECT_EQ(walked.err, missing_header("src/ok.py") + expected_python_block(2020));

  ProcessResult file = tvq_within(p, {"check", "src/self.py"});
  EXPECT_EQ(file.exit_code, 2);
  EXPECT_EQ(file.err, "error: Invalid path: src/self.py: Too many levels of symbolic links (os error 40)\n");
  ProcessResult folder = tvq_within(p, {"check", "src/here"});
  EXPECT_EQ(folder.exit_code, 2);
  EXPECT_EQ(folder.err, "error: Refusing symlink or reparse-point directory: src/here\n");
}

TEST(HostileE2E, FifosSocketsAndDevicesAreNeverRead) {
  Project p;
  p.configure();
  p.write("tree/ok.py", "x = 1\n");
  // Nobody ever writes to the FIFO: a blocking open or read would wait forever.
  ASSERT_EQ(::mkfifo(p.path("tree/pipe.py").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = p.path("tree/sock.py");
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(sock);
  ASSERT_EQ(::symlink("/dev/zero", p.path("tree/zero.py").c_str()), 0);

  ProcessResult walked = tvq_within(p, {"check"});
  EXPECT_EQ(walked.signal, 0);
  EXPECT_EQ(walked.exit_code, 1);
  EXPECT_EQ(walked.err, missing_header("tree/ok.py") + expected_python_block(2020));

  // Named on the command line they are taken, and fail at their read.
  const struct {
    const char* path;
    const char* error;
  } named[] = {
      {"tree/pipe.py", "not a regular file"},
      {"tree/sock.py", "No such device or address (os error 6)"},
      {"tree/zero.py", "not a regular file"},
  };
  for (const auto& n : named) {
    ProcessResult r = tvq_within(p, {"check", n.path});
    EXPECT_EQ(r.signal, 0) << n.path;
    EXPECT_EQ(r.exit_code, 2) << n.path;
    EXPECT_EQ(r.err, std::string("error: ") + n.error + " (" + n.path + ")\n");
  }
}

// The program with the vanishing shim preloaded (see vanish_shim.cpp).
// LD_PRELOAD splits its value at blanks and colons and cannot escape them,
// so the shim is named by its file name alone and found through
// LD_LIBRARY_PATH, which splits only at colons and semicolons: a checkout
// under "/tmp/sp ace/" still loads it.
ProcessOptions with_vanish_shim(const char* name, const char* when) {
  const std::filesystem::path shim = TVQ_VANISH_SHIM;
  const std::string dir = shim.parent_path().string();
  EXPECT_EQ(dir.find_first_of(":;"), std::string::npos) << "the library path cannot name " << dir;
  ProcessOptions options;
  options.env["LD_PRELOAD"] = shim.filename().string();
  const char* library_path = std::getenv("LD_LIBRARY_PATH");
  options.env["LD_LIBRARY_PATH"] = library_path == nullptr || *library_path == '\0' ? dir : dir + ":" + library_path;
  options.env["TVQ_TEST_VANISH"] = name;
  options.env["TVQ_TEST_VANISH_AT"] = when;
  // The preloaded library comes before the address sanitizer's runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] = std::string(asan == nullptr ? "" : asan) + ":verify_asan_link_order=0";
  return options;
}

TEST(HostileE2E, FileRemovedBetweenCollectionAndReadingIsTheRunError) {
  // "open": gone before the plain read; "statx": read and judged fixable,
  // gone before the guarded reader confirms it.
  for (const char* when : {"open", "statx"}) {
    SCOPED_TRACE(when);
    Project p;
    p.configure();
    p.write("a.py", "x = 1\n");
    p.write("b.py", mit_header("#", "2020-" + kLastYear));
    p.write("c.py", "x = 1\n");
    ProcessResult r = p.tvq({"check", "--output-format", "json"}, with_vanish_shim("b.py", when));
    EXPECT_FALSE(exists(p.path("b.py")));
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(
        r.out.find("\"checked\":1,\"changed\":[],\"diagnostics\":[{\"path\":\"a.py\",\"line\":1,\"column\":1,"
                   "\"code\":\"TVQ001\",\"message\":\"missing legal header\",\"fixable\":false}],"),
        std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find("\"error\":{\"code\":\"TVQ900\",\"message\":\"No such file or directory (os error 2)\","
                   "\"path\":\"b.py\"}}\n"),
        std::string::npos)
        << r.out;
  }
}

TEST(HostileE2E, EntryRemovedWhileTheWalkLooksAtItIsNotListed) {
  // "fstatat": a file listed, gone when its attributes are read (it is the
  // only entry of its folder, and so queried); "openat": a folder listed,
  // gone when it is opened.
  for (const char* when : {"fstatat", "openat"}) {
    SCOPED_TRACE(when);
    Project p;
    p.configure();
    const bool file = std::string_view(when) == "fstatat";
    p.write("a.py", "x = 1\n");
    if (file) {
      p.write("only/gone.py", "x = 1\n");
    } else {
      p.dir().mkdir("gone");
    }

    ProcessResult r = p.tvq({"check", "--output-format", "json"}, with_vanish_shim(file ? "gone.py" : "gone", when));
    EXPECT_FALSE(exists(p.path(file ? "only/gone.py" : "gone")));
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
    EXPECT_NE(
        r.out.find("\"checked\":1,\"changed\":[],\"diagnostics\":[{\"path\":\"a.py\",\"line\":1,\"column\":1,"
                   "\"code\":\"TVQ001\",\"message\":\"missing legal header\",\"fixable\":false}],"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"error\":null}"), std::string::npos) << r.out;
  }
}

// Another program creates and removes files and folders all over the tree
// while the walk runs: entries vanish between their listing and every later
// look at them. No run may fail for it.
TEST(HostileE2E, WalkSurvivesAnotherProgramRemovingEntries) {
  Project p;
  p.configure();
  const std::string right = mit_header("#", years_to_now(2020));
  std::vector<std::string> folders;
  for (int folder = 0; folder < 20; ++folder) {
    folders.push_back(p.dir().mkdir("pkg" + std::to_string(folder)));
    for (int i = 0; i < 100; ++i) p.write("pkg" + std::to_string(folder) + "/m" + std::to_string(i) + ".py", right);
  }
  // Four threads, five folders each: make 32 files and a folder, then remove
  // them, over and over.
  std::atomic<bool> stop{false};
  std::vector<std::thread> churn;
  for (size_t t = 0; t < 4; ++t) {
    churn.emplace_back([&, t] {
      while (!stop.load(std::memory_order_relaxed)) {
        for (size_t f = t * 5; f < t * 5 + 5; ++f) {
          for (int i = 0; i < 32; ++i) {
            const int fd = ::open((folders[f] + "/t" + std::to_string(i) + ".tmp").c_str(),
                                  O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
          }
          ::mkdir((folders[f] + "/d").c_str(), 0755);
        }
        for (size_t f = t * 5; f < t * 5 + 5; ++f) {
          for (int i = 0; i < 32; ++i) ::unlink((folders[f] + "/t" + std::to_string(i) + ".tmp").c_str());
          ::rmdir((folders[f] + "/d").c_str());
        }
      }
    });
  }
  int failed = 0;
  std::string first_failure;
  for (int run = 0; run < 30; ++run) {
    ProcessResult r = p.tvq({"check"});
    if (r.exit_code != 0 || !r.err.empty()) {
      if (failed++ == 0) first_failure = "exit " + std::to_string(r.exit_code) + ": " + r.err + r.out;
    }
  }
  stop = true;
  for (std::thread& thread : churn) thread.join();
  EXPECT_EQ(failed, 0) << first_failure;
}

TEST(HostileE2E, StrangeNamesAreReadAndShownSafely) {
  Project p;
  p.configure();
  const std::string invalid = "bad\xFF.py";
  const std::string shown_invalid = "bad\xEF\xBF\xBD.py";  // U+FFFD in place of the byte
  for (const std::string& name :
       {invalid, std::string("new\nline.py"), std::string("-dash.py"), std::string("--output-format.py")}) {
    p.write(name, "x = 1\n");
  }
  ProcessOptions options;
  options.env["GITHUB_OUTPUT"] = p.path("github-output");

  ProcessResult json = p.tvq({"check", "--output-format", "json"}, options);
  EXPECT_EQ(json.exit_code, 1);
  const std::string finding =
      "\",\"line\":1,\"column\":1,\"code\":\"TVQ001\",\"message\":\"missing legal header\","
      "\"fixable\":false}";
  EXPECT_NE(json.out.find("\"diagnostics\":[{\"path\":\"--output-format.py" + finding +
                          ",{\"path\":\"-dash.py" + finding + ",{\"path\":\"" + shown_invalid + finding +
                          ",{\"path\":\"new\\nline.py" + finding + "],"),
            std::string::npos)
      << json.out;
  // One line per output: a line feed in a name cannot start another.
  EXPECT_EQ(p.read("github-output"), "issues=[\"--output-format.py\",\"-dash.py\",\"" + shown_invalid +
                                         "\",\"new\\nline.py\"]\nchanged=[]\n");

  ProcessResult text = p.tvq({"check"});
  EXPECT_EQ(text.exit_code, 1);
  EXPECT_EQ(text.err, missing_header("--output-format.py") + missing_header("-dash.py") +
                          missing_header(shown_invalid) + missing_header("new\\nline.py") +
                          expected_python_block(2020));

  // Named on the command line: after "--" every argument is a path.
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string err_begins;
  } named[] = {
      {{"--", "-dash.py"}, 1, missing_header("-dash.py")},
      {{"--", "--output-format.py"}, 1, missing_header("--output-format.py")},
      {{"--", invalid}, 1, missing_header(shown_invalid)},
      {{invalid}, 1, missing_header(shown_invalid)},
      {{"--", "new\nline.py"}, 1, missing_header("new\\nline.py")},
      {{"--", "gone\r\n.py"},
       2,
       "error: Invalid path: gone\\r\\n.py: No such file or directory (os error 2)\n"},
      {{"--", "--output-format", "json"},
       2,
       "error: Invalid path: --output-format: No such file or directory (os error 2)\n"},
      {{"--", "gone\xFF.py"},
       2,
       "error: Invalid path: gone\xEF\xBF\xBD.py: No such file or directory (os error 2)\n"},
      {{"-dash.py"}, 2, "The following argument was not expected: -dash.py\n"},
  };
  for (const auto& n : named) {
    std::vector<std::string> args{"check"};
    args.insert(args.end(), n.args.begin(), n.args.end());
    ProcessResult r = p.tvq(args);
    EXPECT_EQ(r.exit_code, n.exit_code) << n.args.back();
    EXPECT_TRUE(r.err.starts_with(n.err_begins)) << r.err;
  }
}

TEST(HostileE2E, ControlCharactersInNamesCannotForgeReportLines) {
  // A name that holds line breaks would otherwise show a finding for a file
  // that does not exist; in the text report every record stays one line.
  Project p;
  p.configure();
  const std::string forged = "x\nfake.py:9:1: TVQ002 copyright owner is wrong\ny.py";
  const std::string shown = "x\\nfake.py:9:1: TVQ002 copyright owner is wrong\\ny.py";
  p.write(forged, mit_header("#", "2020-" + kLastYear));
  p.write("esc\x1b[2J\tname.py", "x = 1\n");
  p.write("nel\xC2\x85z.py", "x = 1\n");  // U+0085, a line break to some readers
  const std::string others = missing_header("esc\\x1b[2J\\tname.py") + missing_header("nel\\x85z.py");

  ProcessResult check = p.tvq({"check"});
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err, others + shown + ":1:1: TVQ004 " + stale_year_message() + " [fixable]\n" +
                           expected_python_block(2020));

  // JSON stays as it was: the name itself, in JSON's escapes.
  ProcessResult json = p.tvq({"check", "--output-format", "json"});
  EXPECT_NE(json.out.find("{\"path\":\"esc\\u001b[2J\\tname.py\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("{\"path\":\"x\\nfake.py:9:1: TVQ002 copyright owner is wrong\\ny.py\""),
            std::string::npos)
      << json.out;

  ProcessResult fix = p.tvq({"fix"});
  EXPECT_EQ(fix.exit_code, 1);
  EXPECT_EQ(fix.out, "Updated headers:\n- " + shown + "\n");
  EXPECT_EQ(fix.err, others + expected_python_block(2020));
  EXPECT_EQ(p.read(forged), mit_header("#", "2020-" + kYear));
}

}  // namespace
}  // namespace tvq::testing
