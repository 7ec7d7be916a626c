// `tvq fix` end to end: the real binary rewriting real files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace tvq::testing {
namespace {

using nlohmann::json;

// `bytes` with the first copyright year text `from` replaced by `to`; the
// rest of the bytes untouched.
std::string with_years(std::string bytes, std::string_view from, std::string_view to) {
  const std::string needle = "Copyright (C) " + std::string(from) + ",";
  const size_t at = bytes.find(needle);
  EXPECT_NE(at, std::string::npos) << needle;
  if (at != std::string::npos) bytes.replace(at + 14, from.size(), to);
  return bytes;
}

json parse_report(const ProcessResult& r) {
  // With exceptions off, bad JSON gives a discarded value instead of throwing, so the test records
  // a failure with the output and goes on.
  json report = json::parse(r.out, nullptr, false);
  EXPECT_FALSE(report.is_discarded()) << r.out << r.err;
  return report;
}

json diagnostic(std::string_view path, std::string_view code, std::string_view message,
                bool fixable = false) {
  return json{{"path", path}, {"line", 1},          {"column", 1},
              {"code", code}, {"message", message}, {"fixable", fixable}};
}
json stale(std::string_view path, bool fixable = true) {
  return diagnostic(path, "TVQ004", stale_year_message(), fixable);
}

// The command that runs a program in a private mount namespace where it may
// bind-mount: as root, a new mount namespace; otherwise also a user namespace
// in which the user is root. Empty where neither can be made.
const std::vector<std::string>& mount_namespace() {
  // The static lambda runs once per test process, so the probe is paid for only by the first test
  // that needs it.
  static const std::vector<std::string> wrap = [] {
    std::vector<std::string> none;
    if (::access("/usr/bin/unshare", X_OK) != 0) return none;
    std::vector<std::string> command = {"/usr/bin/unshare", "-m"};
    // Without root, "-r" goes right after the program name, making a user namespace in which the
    // caller maps to root.
    if (::geteuid() != 0) command.insert(command.begin() + 1, "-r");
    TempDir probe;
    probe.mkdir("a");
    probe.mkdir("b");
    std::vector<std::string> argv = command;
    argv.insert(argv.end(), {"/bin/sh", "-c", "mount --bind a b"});
    // The probe bind-mounts one fresh folder over another; only if that exits 0 is the command
    // handed out, so a skipped test stands for a system that cannot do it.
    return run_process(argv, ProcessOptions{probe.root(), {}}).exit_code == 0 ? command : none;
  }();
  return wrap;
}

TEST(FixE2E, StaleYearsAreRewrittenByteExact) {
  Project p;
  p.configure();
  const std::string body =
      "print('\xC3\xA9t\xC3\xA9')\n\n# Copyright (C) 2020-" + kLastYear + ", Acme.\nx = 1";
  struct Case {
    std::string name;
    std::string before;
    std::string after;
  };
  std::string crlf = mit_header("#", "2021-" + kLastYear) + "print(1)\n";
  // Puts a carriage return before each line feed; after an insert the feed has moved one place, so
  // the search resumes two past the old index.
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, "\r");
  const std::vector<Case> cases = {
      {"range.py", mit_header("#", "2020-" + kLastYear) + body, ""},
      {"single.py", mit_header("#", kLastYear) + body, ""},
      {"crlf.py", crlf, ""},
      {"bom.py", "\xEF\xBB\xBF" + mit_header("#", "2022-" + kLastYear) + body, ""},
      {"pkg/shebang.py", "#!/usr/bin/env python3\n\n" + mit_header("#", "2020-" + kLastYear) + body, ""},
  };
  for (const Case& c : cases) p.write(c.name, c.before);
  const std::string clean = mit_header("#", "2020-" + kYear);
  p.write("clean.py", clean);
  // A rewrite replaces the file with a new inode, so an unchanged inode proves clean.py was not
  // rewritten.
  const ino_t clean_inode = lstat_of(p.path("clean.py")).st_ino;

  ProcessResult r = p.tvq({"fix"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The list is sorted by display path, not by the order the cases were written.
  EXPECT_EQ(r.out, "Updated headers:\n- bom.py\n- crlf.py\n- pkg/shebang.py\n- range.py\n- single.py\n");
  EXPECT_EQ(r.err, "");

  // Only the year text changes: a range keeps its length, a single year
  // grows by five bytes; line endings, the byte-order mark, the shebang and
  // a second copyright line further down stay as they were.
  const std::vector<std::string> expected = {
      with_years(cases[0].before, "2020-" + kLastYear, "2020-" + kYear),
      with_years(cases[1].before, kLastYear, kLastYear + "-" + kYear),
      with_years(cases[2].before, "2021-" + kLastYear, "2021-" + kYear),
      with_years(cases[3].before, "2022-" + kLastYear, "2022-" + kYear),
      with_years(cases[4].before, "2020-" + kLastYear, "2020-" + kYear),
  };
  EXPECT_EQ(expected[0].size(), cases[0].before.size());
  // A single year becomes a range: a hyphen and four more digits, five bytes.
  EXPECT_EQ(expected[1].size(), cases[1].before.size() + 5);
  EXPECT_TRUE(expected[0].ends_with(body));
  EXPECT_TRUE(expected[2].find("\r\n\r\n# This program") != std::string::npos);
  EXPECT_TRUE(expected[3].starts_with("\xEF\xBB\xBF# Copyright (C) 2022-" + kYear + ", Acme.\n"));
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(p.read(cases[i].name), expected[i]) << cases[i].name;
  EXPECT_EQ(p.read("clean.py"), clean);
  EXPECT_EQ(lstat_of(p.path("clean.py")).st_ino, clean_inode);
  // Repairs leave no ".tvq-" file behind once they succeed.
  EXPECT_EQ(temporary_files(p.dir().root()), std::vector<std::string>{});

  // A second run finds nothing to do and rewrites nothing.
  std::vector<ino_t> inodes;
  // Inodes after the first run; the second run must keep every one of them.
  for (const Case& c : cases) inodes.push_back(lstat_of(p.path(c.name)).st_ino);
  ProcessResult again = p.tvq({"fix", "--output-format", "json"});
  EXPECT_EQ(again.exit_code, 0) << again.out;
  json report = parse_report(again);
  // Six counts the five repaired files and clean.py.
  EXPECT_EQ(report["checked"], 6);
  EXPECT_EQ(report["changed"], json::array());
  EXPECT_EQ(report["diagnostics"], json::array());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(p.read(cases[i].name), expected[i]) << cases[i].name;
    EXPECT_EQ(lstat_of(p.path(cases[i].name)).st_ino, inodes[i]) << cases[i].name;
  }
  EXPECT_EQ(temporary_files(p.dir().root()), std::vector<std::string>{});
}

TEST(FixE2E, ChangedPathsInDisplayPathOrderAndGithubOutputs) {
  Project p;
  p.configure();
  // Written out of order so the report order cannot come from creation order.
  for (const char* name : {"b/c.py", "b.py", "a/z.py", "B.py", "a.py"}) {
    p.write(name, mit_header("#", "2020-" + kLastYear));
  }
  p.write("m.py", "print(1)\n");
  ProcessOptions options;
  options.env["GITHUB_OUTPUT"] = p.path("gh");
  ProcessResult r = p.tvq({"fix", "--output-format", "json"}, options);
  EXPECT_EQ(r.exit_code, 1);
  json report = parse_report(r);
  EXPECT_EQ(report["command"], "fix");
  EXPECT_EQ(report["checked"], 6);
  // Byte order: "B" sorts before "a", and "." sorts before "/", so "a.py" precedes "a/z.py" and
  // "b.py" precedes "b/c.py".
  EXPECT_EQ(report["changed"], json::array({"B.py", "a.py", "a/z.py", "b.py", "b/c.py"}));
  EXPECT_EQ(report["diagnostics"], json::array({diagnostic("m.py", "TVQ001", "missing legal header")}));
  EXPECT_EQ(report["error"], nullptr);
  // One line per key, each a JSON array: issues names files with findings left, changed names
  // those rewritten.
  EXPECT_EQ(p.read("gh"), "issues=[\"m.py\"]\nchanged=[\"B.py\",\"a.py\",\"a/z.py\",\"b.py\",\"b/c.py\"]\n");
}

TEST(FixE2E, UpdatedHeadersTextFromBothBinaries) {
  // Both built binaries must print the same text report and make the same rewrite.
  for (const char* binary : {TVQ_BINARY, TESSIVAR_BINARY}) {
    Project p;
    p.configure();
    p.write("a.py", mit_header("#", "2020-" + kLastYear));
    ProcessResult r = p.run({binary, "fix"});
    EXPECT_EQ(r.exit_code, 0) << binary;
    EXPECT_EQ(r.out, "Updated headers:\n- a.py\n") << binary;
    EXPECT_EQ(r.err, "") << binary;
    EXPECT_EQ(p.read("a.py"), mit_header("#", "2020-" + kYear)) << binary;
  }
}

TEST(FixE2E, RefusedRepairsBecomeTVQ008AndLeaveTheFilesAlone) {
  Project p;
  p.configure();
  const std::string before = mit_header("#", "2020-" + kLastYear);
  p.write("linked.py", before);
  // A hard link raises linked.py's link count to 2, which the repair refuses.
  ASSERT_EQ(::link(p.path("linked.py").c_str(), p.path("linked.txt").c_str()), 0);
  p.write("real/target.py", before);
  ASSERT_EQ(::symlink("real/target.py", p.path("alias.py").c_str()), 0);
  p.write("real/inner.py", before);
  // via is a symlink to a real folder, so via/inner.py reaches a real file through a linked
  // parent.
  ASSERT_EQ(::symlink("real", p.path("via").c_str()), 0);
  const ino_t linked = lstat_of(p.path("linked.py")).st_ino;
  const ino_t target = lstat_of(p.path("real/target.py")).st_ino;
  const ino_t inner = lstat_of(p.path("real/inner.py")).st_ino;

  // The paths are named on the command line, so the refusals come from the repair itself, not from
  // a walk skipping links.
  ProcessResult r = p.tvq({"fix", "--output-format", "json", "alias.py", "linked.py", "via/inner.py"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  json report = parse_report(r);
  EXPECT_EQ(report["changed"], json::array());
  EXPECT_EQ(report["diagnostics"],
            json::array({diagnostic("alias.py", "TVQ008", "repair target is a symlink or reparse point"),
                         diagnostic("linked.py", "TVQ008", "repair target has 2 hard links"),
                         diagnostic("via/inner.py", "TVQ008",
                                    "repair target traverses a symlink or reparse-point parent")}));
  EXPECT_EQ(report["error"], nullptr);

  // The refusals leave every link in place and every target with its old inode and bytes.
  EXPECT_TRUE(S_ISLNK(lstat_of(p.path("alias.py")).st_mode));
  EXPECT_TRUE(S_ISLNK(lstat_of(p.path("via")).st_mode));
  EXPECT_EQ(lstat_of(p.path("linked.py")).st_ino, linked);
  EXPECT_EQ(lstat_of(p.path("linked.py")).st_nlink, 2u);
  EXPECT_EQ(lstat_of(p.path("real/target.py")).st_ino, target);
  EXPECT_EQ(lstat_of(p.path("real/inner.py")).st_ino, inner);
  for (const char* name : {"linked.py", "real/target.py", "real/inner.py"})
    EXPECT_EQ(p.read(name), before) << name;
  EXPECT_EQ(temporary_files(p.dir().root()), std::vector<std::string>{});
}

TEST(FixE2E, ADotDotAfterALinkNamesTheFileTheSystemOpens) {
  // sub/l/../../a.py opens elsewhere/a.py: the system takes ".." after the
  // link from the link's target, elsewhere/deep/er. It is shown under that
  // name, the real a.py is not taken for it, and it is never repaired
  // through the link.
  Project p;
  p.configure();
  const std::string before = mit_header("#", "2020-" + kLastYear);
  p.write("a.py", before);
  p.write("elsewhere/a.py", before);
  p.dir().mkdir("sub");
  p.dir().mkdir("elsewhere/deep/er");
  // The target is relative to sub, so sub/l resolves to elsewhere/deep/er and two ".." steps from
  // it reach elsewhere.
  ASSERT_EQ(::symlink("../elsewhere/deep/er", p.path("sub/l").c_str()), 0);
  const ino_t elsewhere = lstat_of(p.path("elsewhere/a.py")).st_ino;

  // The second form names the folder elsewhere; its walk finds elsewhere/a.py, the same file the
  // first form names.
  for (const char* given : {"sub/l/../../a.py", "sub/l/../.."}) {
    ProcessResult r = p.tvq({"check", "--output-format", "json", given, "a.py"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // The file reached through the link is shown under its real path and flagged as not fixable,
    // while the real a.py stays fixable.
    EXPECT_EQ(parse_report(r)["diagnostics"], json::array({stale("a.py"), stale("elsewhere/a.py", false)}))
        << given;
  }

  ProcessResult r = p.tvq({"fix", "--output-format", "json", "sub/l/../../a.py", "a.py"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  json report = parse_report(r);
  // Only the real a.py is rewritten; the copy reached through the link is refused, so findings
  // remain and the run exits 1.
  EXPECT_EQ(report["changed"], json::array({"a.py"}));
  EXPECT_EQ(report["diagnostics"],
            json::array({diagnostic("elsewhere/a.py", "TVQ008",
                                    "repair target traverses a symlink or reparse-point parent")}));
  EXPECT_EQ(p.read("a.py"), with_years(before, "2020-" + kLastYear, "2020-" + kYear));
  EXPECT_EQ(p.read("elsewhere/a.py"), before);
  EXPECT_EQ(lstat_of(p.path("elsewhere/a.py")).st_ino, elsewhere);
}

TEST(FixE2E, AnOwnerHoldingTheYearNeedleIsNotRepaired) {
  Project p;
  // The copyright line holds "# Copyright (C) {year}, " twice.
  const std::string owner = "Acme # Copyright (C) " + kLastYear + ", Acme";
  // configure is not used because it always writes owner Acme.
  p.write(".tvq.toml", "owner = \"" + owner + "\"\nstarting-year = 2020\nlicense = \"MIT\"\n");
  p.write("LICENSE", "MIT License\n");
  const std::string before = mit_header("#", kLastYear, owner);
  p.write("a.py", before);

  ProcessResult r = p.tvq({"fix", "--output-format", "json"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  json report = parse_report(r);
  EXPECT_EQ(report["changed"], json::array());
  // The needle occurs twice, so the year to rewrite is ambiguous and the repair is refused
  // instead.
  EXPECT_EQ(report["diagnostics"],
            json::array({diagnostic("a.py", "TVQ008", "copyright bytes cannot be repaired safely")}));
  EXPECT_EQ(p.read("a.py"), before);
  EXPECT_EQ(temporary_files(p.dir().root()), std::vector<std::string>{});
}

TEST(FixE2E, OneFileSelectedTwiceIsRepairedUnderItsFirstDisplayPath) {
  // Without a private mount namespace a bind mount cannot be made, so the test is skipped.
  if (mount_namespace().empty()) GTEST_SKIP() << "needs a private mount namespace for a bind mount";
  Project p;
  p.configure();
  const std::string before = mit_header("#", "2020-" + kLastYear);
  p.write("z/x.py", before);
  p.dir().mkdir("a");
  // "a" shows the same directory as "z": one file object under two paths,
  // the second one in walk order first in display-path order.
  ProcessResult r =
      tvq_through_shell(p, "mount --bind z a && exec \"$0\" fix --output-format json", mount_namespace());
  // Exit 1: the refused duplicate leaves a finding.
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  json report = parse_report(r);
  // Two is the one file counted under each of its two paths.
  EXPECT_EQ(report["checked"], 2);
  EXPECT_EQ(report["changed"], json::array({"a/x.py"}));
  EXPECT_EQ(report["diagnostics"],
            json::array({diagnostic("z/x.py", "TVQ008", "repair target selected more than once")}));
  // The rewrite under a shows through z, since the bind mount exposes one file.
  EXPECT_EQ(p.read("z/x.py"), mit_header("#", "2020-" + kYear));
  EXPECT_EQ(temporary_files(p.dir().root()), std::vector<std::string>{});
}

TEST(FixE2E, ModeBitsAreKept) {
  Project p;
  p.configure();
  const std::string stale_header = mit_header("#", "2020-" + kLastYear);
  struct Case {
    const char* name;
    mode_t mode;
  } cases[] = {{"script.py", 0755}, {"readonly.py", 0444}, {"private.py", 0600}, {"group.py", 02750}};
  std::vector<ino_t> inodes;
  for (const Case& c : cases) {
    p.write(c.name, stale_header);
    ASSERT_EQ(::chmod(p.path(c.name).c_str(), c.mode), 0);
    inodes.push_back(lstat_of(p.path(c.name)).st_ino);
  }
  ProcessResult r = p.tvq({"fix"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (size_t i = 0; i < std::size(cases); ++i) {
    struct stat st = lstat_of(p.path(cases[i].name));
    EXPECT_EQ(st.st_mode & 07777, cases[i].mode) << cases[i].name;
    EXPECT_EQ(st.st_uid, ::geteuid()) << cases[i].name;
    // A new inode shows the file was replaced, not written in place, yet its mode and owner carry
    // over.
    EXPECT_NE(st.st_ino, inodes[i]) << cases[i].name << " was not replaced";
    EXPECT_EQ(p.read(cases[i].name), mit_header("#", "2020-" + kYear)) << cases[i].name;
  }
  EXPECT_EQ(temporary_files(p.dir().root()), std::vector<std::string>{});
}

TEST(FixE2E, ADirectoryThatCannotBeWrittenStopsTheRun) {
  Project p;
  p.configure();
  const std::string before = mit_header("#", "2020-" + kLastYear);
  for (const char* name : {"a.py", "b/x.py", "c.py"}) p.write(name, before);
  ProcessResult r;
  // Without root, a folder at 0555 refuses new entries, so no temporary file can be made in b;
  // root ignores that, so a read-only bind mount inside a private namespace stands in.
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(p.path("b").c_str(), 0555), 0);
    r = p.tvq({"fix", "--output-format", "json"});
  } else if (!mount_namespace().empty()) {
    // Permissions do not stop root; a read-only mount does.
    r = tvq_through_shell(
        p, "mount --bind b b && mount -o remount,bind,ro b && exec \"$0\" fix --output-format json",
        mount_namespace());
  } else {
    // Root without a mount namespace has no way to make the folder unwritable here.
    GTEST_SKIP() << "needs a directory that cannot be written";
  }
  // Exit 2 marks a run error, above the 1 that findings alone give.
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  json report = parse_report(r);
  EXPECT_EQ(report["checked"], 3);
  EXPECT_EQ(report["changed"], json::array({"a.py"}));
  // On the calling thread the stop takes effect at once: c.py is untouched.
  EXPECT_EQ(report["diagnostics"], json::array({stale("b/x.py"), stale("c.py")}));
  const std::string message = report["error"]["message"];
  // The OS error names the temporary file being made inside b, whose name begins with ".tvq-".
  const std::string temp_dir = " at path \"" + p.path("b") + "/.tvq-";
  EXPECT_TRUE(message.find(" (os error ") != std::string::npos) << message;
  EXPECT_TRUE(message.find(temp_dir) != std::string::npos) << message;
  // The error is tied to the display path of the file whose repair failed, not to the temporary
  // file.
  EXPECT_EQ(report["error"]["path"], "b/x.py");
  EXPECT_EQ(report["error"]["code"], "TVQ900");
  EXPECT_EQ(p.read("a.py"), mit_header("#", "2020-" + kYear));
  EXPECT_EQ(p.read("b/x.py"), before);
  EXPECT_EQ(p.read("c.py"), before);
  EXPECT_EQ(temporary_files(p.dir().root()), std::vector<std::string>{});
}

TEST(FixE2E, ReadFailureLeavesEveryFileAndNoTemporaryFile) {
  Project p;
  p.configure();
  const std::string before = mit_header("#", "2020-" + kLastYear);
  p.write("a.py", before);
  // The FIFO sits between two stale files in the order they are named.
  ASSERT_EQ(::mkfifo(p.path("b.py").c_str(), 0644), 0);
  p.write("c.py", before);
  ProcessResult r = p.tvq({"fix", "--output-format", "json", "a.py", "b.py", "c.py"});
  EXPECT_EQ(r.exit_code, 2);
  json report = parse_report(r);
  // Only a.py is counted before b.py fails; c.py is never reached.
  EXPECT_EQ(report["checked"], 1);
  EXPECT_EQ(report["changed"], json::array());
  EXPECT_EQ(report["diagnostics"], json::array({stale("a.py")}));
  EXPECT_EQ(report["error"], (json{{"code", "TVQ900"}, {"message", "not a regular file"}, {"path", "b.py"}}));
  // a.py is stale yet unchanged: the read failure stops the run before any rewrite happens.
  EXPECT_EQ(p.read("a.py"), before);
  EXPECT_EQ(p.read("c.py"), before);
  EXPECT_EQ(temporary_files(p.dir().root()), std::vector<std::string>{});
}

// Writes `count` stale files spread over a few folders; returns their names.
std::vector<std::string> write_stale_tree(const Project& p, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    // Ten folders by remainder: i = 23 gives pkg3/m23.py holding "x = 23".
    names.push_back("pkg" + std::to_string(i % 10) + "/m" + std::to_string(i) + ".py");
    p.write(names.back(), mit_header("#", "2020-" + kLastYear) + "x = " + std::to_string(i) + "\n");
  }
  return names;
}

TEST(FixE2E, ThousandsOfFilesUnderASoftOpenFileLimitOf1024) {
  constexpr int kFiles = 3000;
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The run needs the soft limit raised to about 3100; a hard limit below that, unless unlimited,
  // cannot allow it.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kFiles + 100) {
    GTEST_SKIP() << "the hard limit on open files is " << limit.rlim_max;
  }
  Project p;
  p.configure();
  const std::vector<std::string> names = write_stale_tree(p, kFiles);
  // Every candidate holds a descriptor until the run ends: more than the
  // soft limit the run starts with.
  ProcessResult r = tvq_through_shell(p, "ulimit -Sn 1024 && exec \"$0\" fix --output-format json");
  // Only the first 2000 bytes of the report are shown on failure.
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out.substr(0, 2000);
  json report = parse_report(r);
  EXPECT_EQ(report["error"], nullptr);
  EXPECT_EQ(report["changed"].size(), static_cast<size_t>(kFiles));
  // Stepping by 97 samples 31 files, indices 0 through 2910.
  for (int i = 0; i < kFiles; i += 97) {
    EXPECT_EQ(p.read(names[i]), mit_header("#", "2020-" + kYear) + "x = " + std::to_string(i) + "\n");
  }
}

TEST(FixE2E, FilesWithoutAStaleYearHoldNoDescriptor) {
  // 2,000 clean files and a few stale ones under a hard limit of 512: only
  // the files that may be rewritten keep their descriptor open.
  Project p;
  p.configure();
  for (int i = 0; i < 2000; ++i) {
    p.write("clean/c" + std::to_string(i) + ".py", mit_header("#", "2020-" + kYear));
  }
  for (int i = 0; i < 5; ++i) p.write("stale/s" + std::to_string(i) + ".py", mit_header("#", "2020-2021"));
  // Unlike -Sn, -n lowers both limits, so the program cannot raise the soft limit past 512 while
  // 2005 files are checked.
  ProcessResult r = tvq_through_shell(p, "ulimit -n 512 && exec \"$0\" fix --output-format json");
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out.substr(0, 2000);
  json report = parse_report(r);
  EXPECT_EQ(report["error"], nullptr);
  EXPECT_EQ(report["checked"], 2005);
  EXPECT_EQ(report["changed"].size(), 5u);
}

TEST(FixE2E, ParallelRepairGivesTheSameReportAsOneThread) {
  // Two identical trees of more than 256 files: stale, refused (hard
  // links), missing headers and clean ones.
  // Returns how many files a fix rewrites.
  auto build = [](const Project& p) {
    p.configure();
    size_t rewritten = 0;
    for (int i = 0; i < 420; ++i) {
      std::string name = "pkg" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".py";
      // By i % 4: 0 and 1 are stale ranges, 2 splits into missing and clean headers, 3 into single
      // stale years and hard-linked ones; over 420 files that gives 263 rewrites.
      switch (i % 4) {
        case 0:
        case 1:
          p.write(name, mit_header("#", "2020-" + kLastYear));
          ++rewritten;
          break;
        case 2:
          // i % 8 == 2 has no header; i % 8 == 6 is already up to date.
          p.write(name, i % 8 == 2 ? "x = 1\n" : mit_header("#", "2020-" + kYear));
          break;
        default:
          p.write(name, mit_header("#", kLastYear));
          // The second link refuses the repair; its ".py.link" name keeps it out of the 420
          // checked files.
          if (i % 8 == 7) {
            EXPECT_EQ(::link(p.path(name).c_str(), p.path(name + ".link").c_str()), 0);
          } else {
            ++rewritten;
          }
      }
    }
    return rewritten;
  };
  Project several, one;
  const size_t rewritten = build(several);
  build(one);
  ProcessOptions options;
  options.env["GITHUB_OUTPUT"] = several.path("gh");
  ProcessResult r_several = several.tvq({"fix", "--output-format", "json"}, options);
  options.env["GITHUB_OUTPUT"] = one.path("gh");
  // taskset leaves this run one processor, so it repairs on a single thread.
  ProcessResult r_one = one.tvq_on_one_core({"fix", "--output-format", "json"}, options);
  // Both exit 1 because missing headers and refused links remain.
  EXPECT_EQ(r_several.exit_code, 1);
  EXPECT_EQ(r_one.exit_code, 1);
  // The reports must match byte for byte, so their order cannot depend on thread scheduling.
  EXPECT_EQ(r_several.out, r_one.out);
  EXPECT_EQ(several.read("gh"), one.read("gh"));
  json report = parse_report(r_several);
  EXPECT_EQ(report["checked"], 420);
  EXPECT_EQ(report["changed"].size(), rewritten);
  for (int i = 0; i < 420; ++i) {
    std::string name = "pkg" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".py";
    // Each file must end with the same bytes in both trees.
    EXPECT_EQ(several.read(name), one.read(name)) << name;
  }
  EXPECT_EQ(temporary_files(several.dir().root()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tvq::testing
