#include "collect/target_collection.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support/current_dir.h"
#include "test_support/temp_dir.h"

namespace {

using tvq::Language;
using tvq::Settings;
using tvq::path::Grammar;
using Paths = std::vector<std::string>;
using tvq::testing::ScopedCurrentDir;

Settings settings_for(Paths paths, std::vector<Language> languages = {Language::python},
                      Paths ignore_folders = {}, Paths ignore_files = {"__init__.py"}) {
  Settings settings;
  settings.paths = std::move(paths);
  settings.languages = std::move(languages);
  settings.ignore_folders = std::move(ignore_folders);
  settings.ignore_files = std::move(ignore_files);
  return settings;
}

// The collected paths in sorted order (collection defines none), each
// followed by " = " and its physical form where it has one, or the error
// message prefixed with "error: ".
Paths collect(const Settings& settings) {
  auto result = tvq::collect_target_files(settings);
  if (!result.ok()) return {"error: " + result.error()};
  Paths paths;
  for (const tvq::TargetFile& file : *result) {
    paths.push_back(file.physical.empty() ? file.path : file.path + " = " + file.physical);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

void make_fifo(const std::string& path) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
}

void make_socket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0)
      << std::strerror(errno);
  ::close(fd);
}

// Runs `body` without the privilege to override permissions: directly for an
// ordinary user, in a child process switched to "nobody" when run as root.
// Returns the body's text, or "skip" when privileges cannot be dropped.
std::string run_unprivileged(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "skip";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string text = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? body() : "skip";
    ssize_t written = ::write(pipe_fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

TEST(PathKey, PosixKeepsCaseAndBytes) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"src/../a.py", "/proj/a.py"},    {"./a.py", "/proj/a.py"},
      {"/x//y/./z/", "/x/y/z"},         {"../../..", "/"},
      {"xt_DSCP.c", "/proj/xt_DSCP.c"}, {"xt_dscp.c", "/proj/xt_dscp.c"},
      {"\xFF.py", "/proj/\xFF.py"},     {"\xFE.py", "/proj/\xFE.py"},
      {R"(a\B.py)", R"(/proj/a\B.py)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tvq::path_key(c.path, "/proj", Grammar::posix).value(), c.expected) << c.path;
  EXPECT_EQ(tvq::path_key("", "/proj", Grammar::posix).error(), "cannot make an empty path absolute");
}

TEST(PathKey, WindowsLowercasesTheFullPath) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {R"(Src\A.PY)", R"(c:\proj\src\a.py)"},
      {"D:/X/../Y", R"(d:\y)"},
      {"//Server/Share/X", R"(\\server\share\x)"},
      {R"(\Top)", R"(c:\top)"},
      {R"(\\?\C:\A\..\\B)", R"(\\?\c:\a\..\b)"},
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3\\a.py", "c:\\proj\\\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82\\a.py"},
      {"\xC4\xB0.py", "c:\\proj\\i\xCC\x87.py"},
      {"a\xFF.py", "c:\\proj\\a\xEF\xBF\xBD.py"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tvq::path_key(c.path, R"(C:\Proj)", Grammar::windows).value(), c.expected) << c.path;
  }
  EXPECT_EQ(tvq::path_key("", R"(C:\Proj)", Grammar::windows).error(), "cannot make an empty path absolute");

  // Keys compare by components: a verbatim ignore folder keeps its form and
  // so never leads a key written without it.
  auto key = [](const char* path) { return tvq::path_key(path, R"(C:\Proj)", Grammar::windows).value(); };
  EXPECT_TRUE(tvq::path::strip_prefix(key(R"(build\x.py)"), key(R"(C:\PROJ\Build)"), Grammar::windows));
  EXPECT_FALSE(tvq::path::strip_prefix(key(R"(build\x.py)"), key(R"(\\?\C:\proj\build)"), Grammar::windows));
  EXPECT_FALSE(tvq::path::strip_prefix(key(R"(build-old\x.py)"), key("build"), Grammar::windows));
}

TEST(PathKey, NativeResolvesAgainstTheCurrentDirectory) {
  tvq::testing::TempDir dir;
  ScopedCurrentDir cwd(dir.root());
  EXPECT_EQ(tvq::path_key("sub/../a.py").value(), dir.path("a.py"));
  EXPECT_EQ(tvq::path_key("/abs/./x").value(), "/abs/x");
}

TEST(Collect, NeedsAPath) {
  EXPECT_EQ(collect(settings_for({})), Paths{"error: Please specify at least one path to inspect"});
}

TEST(Collect, MissingPathStopsEverything) {
  tvq::testing::TempDir dir;
  dir.write("a.py", "");
  EXPECT_EQ(collect(settings_for({dir.path("a.py"), dir.path("missing\xFF.py")})),
            Paths{"error: Invalid path: " + dir.path("missing\xEF\xBF\xBD.py") +
                  ": No such file or directory (os error 2)"});
}

TEST(Collect, WalkKeepsLanguageFilesInTheFormReached) {
  tvq::testing::TempDir dir;
  dir.write("a.py", "");
  dir.write("notes.txt", "");
  dir.write("web/app.js", "");
  dir.write("pkg/deep/er/b.py", "");
  dir.write("native/x.h", "");
  dir.write("native/y.hh", "");
  dir.write("native/z.c", "");
  ScopedCurrentDir cwd(dir.root());
  EXPECT_EQ(collect(settings_for({"."})), (Paths{"./a.py", "./pkg/deep/er/b.py"}));
  // A ".h" file is taken for cpp as well as for c.
  EXPECT_EQ(collect(settings_for({"native/"}, {Language::cpp})), (Paths{"native/x.h", "native/y.hh"}));
  EXPECT_EQ(collect(settings_for({dir.root()}, {Language::javascript})), (Paths{dir.path("web/app.js")}));
}

TEST(Collect, LanguageFilterAppliesToNamedFiles) {
  tvq::testing::TempDir dir;
  for (const char* name : {"notes.txt", "app.js", "x.h", ".h", "main.py"}) dir.write(name, "");
  ScopedCurrentDir cwd(dir.root());
  const Paths all = {"notes.txt", "app.js", "x.h", ".h", "main.py"};
  EXPECT_EQ(collect(settings_for(all)), (Paths{"main.py"}));
  EXPECT_EQ(collect(settings_for(all, {Language::cpp})), (Paths{"x.h"}));
  EXPECT_EQ(collect(settings_for(all, {Language::c})), (Paths{".h", "x.h"}));
}

TEST(Collect, IgnoreFilesMatchTheExactFileName) {
  tvq::testing::TempDir dir;
  dir.write("pkg/__init__.py", "");
  dir.write("pkg/sub/__init__.py", "");
  dir.write("pkg/__INIT__.py", "");
  dir.write("pkg/mod.py", "");
  ScopedCurrentDir cwd(dir.root());
  EXPECT_EQ(collect(settings_for({"pkg", "pkg/sub/__init__.py"})), (Paths{"pkg/__INIT__.py", "pkg/mod.py"}));
  // An entry with a separator is never compared with more than the name.
  EXPECT_EQ(collect(settings_for({"pkg"}, {Language::python}, {}, {"pkg/mod.py", "sub/__init__.py"})),
            (Paths{"pkg/__INIT__.py", "pkg/__init__.py", "pkg/mod.py", "pkg/sub/__init__.py"}));
}

TEST(Collect, IgnoreFoldersMatchWholeComponents) {
  tvq::testing::TempDir dir;
  dir.write(".github/w.py", "");
  dir.write(".github-old/w.py", "");
  dir.write("src/.github/deeper.py", "");
  dir.write("src/a.py", "");
  // Letter case does not count: .GitHub is ignored as well.
  dir.write(".GitHub/w.py", "");
  const Paths ignore = {dir.path(".github")};
  EXPECT_EQ(collect(settings_for({dir.root()}, {Language::python}, ignore)),
            (Paths{dir.path(".github-old/w.py"), dir.path("src/.github/deeper.py"), dir.path("src/a.py")}));
  // Named paths do not override the filter: neither a file below an ignored
  // folder nor the folder itself yields anything, in any letter case.
  EXPECT_EQ(collect(settings_for({dir.path(".github/w.py"), dir.path(".github"), dir.path(".GitHub/w.py"),
                                  dir.path(".GitHub"), dir.path("src/a.py")},
                                 {Language::python}, ignore)),
            (Paths{dir.path("src/a.py")}));
  // An ignore folder written in another form is the same folder.
  EXPECT_EQ(collect(settings_for({dir.path("src")}, {Language::python}, {dir.path("src/x/../.github/")})),
            (Paths{dir.path("src/a.py")}));
}

TEST(Collect, IgnoreFoldersCompareLowercasedNames) {
  // Both sides are lowercased with the full Unicode mapping; bytes that are
  // not UTF-8 are compared as they are.
  struct Case {
    std::string ignore;
    std::string folder;
    bool dropped;
  } cases[] = {
      {".github", ".GitHub", true},
      {".github", ".GITHUB", true},
      {".GitHub", ".github", true},
      {".github", ".github-old", false},
      {".github", "x/.GitHub", false},
      {"Build/Out", "build/OUT", true},
      // Final sigma: ΟΔΟΣ lowercases to οδος, with the final form at the end.
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", true},
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", false},
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1", true},  // ΣΑ: a sigma that starts a word is not final
      // A mapping to two characters: İ becomes i and a combining dot above.
      {"\xC4\xB0x", "i\xCC\x87X", true},
      {"\xC4\xB0x", "ix", false},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},  // Été, éTÉ
      {"A\xFF", "a\xFF", true},
      {"\xFF", "\xFE", false},
  };
  for (const Case& c : cases) {
    tvq::testing::TempDir dir;
    dir.write(c.folder + "/f.py", "");
    dir.write("keep.py", "");
    // Configured ignore folders arrive absolute, command-line ones may be relative.
    Paths expected =
        c.dropped ? Paths{dir.path("keep.py")} : Paths{dir.path(c.folder + "/f.py"), dir.path("keep.py")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(collect(settings_for({dir.root()}, {Language::python}, {dir.path(c.ignore)})), expected)
        << c.ignore << " " << c.folder;
    ScopedCurrentDir cwd(dir.root());
    EXPECT_EQ(collect(settings_for({dir.path(c.folder + "/f.py"), dir.path("keep.py")}, {Language::python},
                                   {c.ignore})),
              expected)
        << c.ignore << " " << c.folder;
  }
}

TEST(Collect, RelativeIgnoreFolderFollowsTheCurrentDirectory) {
  tvq::testing::TempDir dir;
  dir.write("build/a.py", "");
  dir.write("sub/build/b.py", "");
  dir.write("sub/c.py", "");
  ScopedCurrentDir cwd(dir.path("sub"));
  EXPECT_EQ(collect(settings_for({dir.root()}, {Language::python}, {"build"})),
            (Paths{dir.path("build/a.py"), dir.path("sub/c.py")}));
}

TEST(Collect, AFileReachedTwiceIsKeptInTheFirstForm) {
  tvq::testing::TempDir dir;
  dir.write("src/a.py", "");
  dir.write("xt_DSCP.c", "");
  dir.write("xt_dscp.c", "");
  ScopedCurrentDir cwd(dir.root());
  EXPECT_EQ(collect(settings_for({"src", "src/a.py"})), (Paths{"src/a.py"}));
  EXPECT_EQ(collect(settings_for({"./src/../src/a.py", "src"})), (Paths{"./src/../src/a.py"}));
  EXPECT_EQ(collect(settings_for({dir.path("src/a.py"), "src//a.py", "./src"})),
            (Paths{dir.path("src/a.py")}));
  // Names that differ only in letter case are different files here.
  EXPECT_EQ(collect(settings_for({"."}, {Language::c})), (Paths{"./xt_DSCP.c", "./xt_dscp.c"}));
}

TEST(Collect, ADotDotBackOverALinkIsKeyedByWhatItOpens) {
  // sub/l/../.. is elsewhere, not the root: the system resolves ".." after the
  // link from the link's target.
  tvq::testing::TempDir dir;
  dir.write("a.py", "");
  dir.write("elsewhere/a.py", "");
  dir.mkdir("sub");
  dir.mkdir("elsewhere/deep/er");
  ASSERT_EQ(::symlink("../elsewhere/deep/er", dir.path("sub/l").c_str()), 0);
  ScopedCurrentDir cwd(dir.root());
  const std::string physical = " = " + dir.path("elsewhere/a.py");

  struct Case {
    Paths given;
    Paths ignore_folders;
    Paths expected;
  };
  const Case cases[] = {
      {{"sub/l/../../a.py", "a.py"}, {}, {"a.py", "sub/l/../../a.py" + physical}},
      {{"sub/l/../..", "elsewhere/a.py", "a.py"}, {}, {"a.py", "sub/l/../../a.py" + physical}},
      {{"sub/l/../../", "a.py"}, {}, {"a.py", "sub/l/../../a.py" + physical}},
      {{"sub/l/../../a.py", "a.py"}, {"elsewhere"}, {"a.py"}},
      {{"elsewhere/a.py", "a.py"}, {"sub/l/../.."}, {"a.py"}},
      {{"sub/l/../../a.py"}, {"missing/../elsewhere/x"}, {"sub/l/../../a.py" + physical}},
      {{"sub/l/../../a.py"}, {"missing/../elsewhere"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collect(settings_for(c.given, {Language::python}, c.ignore_folders)), c.expected)
        << ::testing::PrintToString(c.given) << " ignoring " << ::testing::PrintToString(c.ignore_folders);
  }
}

TEST(Collect, EveryWalkedFileHasItsOwnFoldersPathAndKey) {
  // Folders entered, skipped by the ignore test and left again, in any listing
  // order: each later file still gets its own folder's path and key, so the
  // same files named again are recognised and a sibling of the ignored folder
  // is kept.
  tvq::testing::TempDir dir;
  const Paths files = {"a/b/c/deep.py", "a/b/mid.py", "a/b2/w.py", "a/ignored-not.py", "a/y.py", "top.py"};
  for (const std::string& file : files) dir.write(file, "");
  dir.write("a/ignored/z.py", "");
  dir.write("a/b/ignored/z.py", "");
  ScopedCurrentDir cwd(dir.root());
  Paths given = {"."};
  for (const std::string& file : files) given.push_back(file);
  Paths expected;
  for (const std::string& file : files) expected.push_back("./" + file);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(collect(settings_for(given, {Language::python}, {"a/ignored", "a/b/ignored"})), expected);
}

TEST(Collect, LinksAndSpecialFilesInsideAWalkAreSkipped) {
  tvq::testing::TempDir dir;
  dir.write("tree/a.py", "");
  dir.write("elsewhere/b.py", "");
  std::filesystem::create_symlink(dir.path("elsewhere/b.py"), dir.path("tree/file_link.py"));
  std::filesystem::create_directory_symlink(dir.path("elsewhere"), dir.path("tree/dir_link"));
  make_fifo(dir.path("tree/fifo.py"));
  make_socket(dir.path("tree/socket.py"));
  EXPECT_EQ(collect(settings_for({dir.path("tree")})), (Paths{dir.path("tree/a.py")}));
  // A link to a file, named directly, is taken (its target is a file).
  EXPECT_EQ(collect(settings_for({dir.path("tree/file_link.py")})), (Paths{dir.path("tree/file_link.py")}));
}

TEST(Collect, NamedDirectoryLinkIsRefused) {
  tvq::testing::TempDir dir;
  dir.write("real/a.py", "");
  std::filesystem::create_directory_symlink(dir.path("real"), dir.path("link"));
  for (const std::string& given : {dir.path("link"), dir.path("link/")}) {
    EXPECT_EQ(collect(settings_for({dir.path("real"), given})),
              Paths{"error: Refusing symlink or reparse-point directory: " + given});
  }
}

// Two trees that an unprivileged walk cannot finish: "tree" holds a
// directory that cannot be listed, "other" one that can be listed but not
// searched (its entries' attributes cannot be read).
void make_locked_trees(const tvq::testing::TempDir& dir) {
  dir.write("tree/a.py", "");
  dir.write("tree/locked/b.py", "");
  dir.write("other/a.py", "");
  dir.write("other/unsearchable/b.py", "");
  std::filesystem::permissions(dir.root(),
                               std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                   std::filesystem::perms::others_exec);
  ASSERT_EQ(::chmod(dir.path("tree/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.path("other/unsearchable").c_str(), 0444), 0);
}

TEST(Collect, UnreadableDirectoryFailsWithTheSystemText) {
  tvq::testing::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_locked_trees(dir));

  std::string text = run_unprivileged([&] {
    std::string out;
    for (const char* tree : {"tree", "other"}) {
      auto result = tvq::collect_target_files(settings_for({dir.path(tree)}));
      out += result.ok() ? "ok" : result.error();
      out += '\n';
    }
    return out;
  });
  if (text == "skip") GTEST_SKIP() << "cannot drop the privilege to override permissions";
  EXPECT_EQ(text, "Permission denied (os error 13)\nPermission denied (os error 13)\n");
}

// A failure of a walk keeps the system's text as its message and names the
// path it concerns: the directory that cannot be opened, or the entry whose
// attributes cannot be read.
TEST(Collect, WalkFailuresNameTheirPath) {
  tvq::testing::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_locked_trees(dir));
  dir.write("given/c.py", "");
  ASSERT_EQ(::chmod(dir.path("given").c_str(), 0), 0);

  std::string text = run_unprivileged([&] {
    std::string out;
    for (const char* tree : {"tree", "other", "given"}) {
      auto result = tvq::collect_target_files(settings_for({dir.path(tree)}));
      out += result.ok() ? "ok" : result.error() + " at " + result.failure().path.value_or("(none)");
      out += '\n';
    }
    return out;
  });
  if (text == "skip") GTEST_SKIP() << "cannot drop the privilege to override permissions";
  EXPECT_EQ(text, "Permission denied (os error 13) at " + dir.path("tree/locked") +
                      "\nPermission denied (os error 13) at " + dir.path("other/unsearchable/b.py") +
                      "\nPermission denied (os error 13) at " + dir.path("given") + "\n");
}

TEST(Collect, IgnoreFolderWithoutKeyFails) {
  tvq::testing::TempDir dir;
  EXPECT_EQ(collect(settings_for({dir.root()}, {Language::python}, {""})),
            Paths{"error: cannot make an empty path absolute"});
}

}  // namespace

namespace {

// The python files under `root` as one thread walking depth first in listing
// order reaches them.
struct SerialWalk {
  Paths files;
};

void walk_serially(const std::string& root, SerialWalk& walk) {
  DIR* stream = ::opendir(root.c_str());
  if (stream == nullptr) return;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = root + "/" + name;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
      walk_serially(path, walk);
    } else if (name.ends_with(".py")) {
      walk.files.push_back(path);
    }
  }
  ::closedir(stream);
}

// Many subtrees, so that the walk hands some of them to other threads.
void make_wide_tree(const tvq::testing::TempDir& dir) {
  for (int s = 0; s < 12; ++s) {
    const std::string subtree = "tree/s" + std::to_string(s);
    dir.write(subtree + "/top.py", "");
    dir.write(subtree + "/notes.txt", "");
    for (int d = 0; d < 3; ++d) {
      const std::string folder = subtree + "/d" + std::to_string(d);
      dir.write(folder + "/a.py", "");
      dir.write(folder + "/b.py", "");
      dir.write(folder + "/deeper/c.py", "");
    }
  }
  dir.write("tree/root.py", "");
}

}  // namespace

// Subtrees may be walked on several threads, but the kept files come in the
// order of a walk on one thread, a file reached again through a later given
// path is dropped, and of several failures the first one in that order ends
// the collection.
TEST(Collect, WalkOnThreadsKeepsTheSerialOrderAndFirstFailure) {
  tvq::testing::TempDir dir;
  make_wide_tree(dir);
  ScopedCurrentDir cwd(dir.root());

  SerialWalk s7;
  walk_serially("tree/s7", s7);
  SerialWalk tree;
  walk_serially("tree", tree);


  auto result = tvq::collect_target_files(settings_for({"./tree/s7", "tree", "tree/s2/d1/a.py", "./tree/s7/top.py"}));
  ASSERT_TRUE(result.ok()) << result.error();
  Paths got;
  for (const tvq::TargetFile& file : *result) got.push_back(file.path);
  Paths serial_expected;
  for (const std::string& file : s7.files) serial_expected.push_back("./" + file);
  for (const std::string& file : tree.files) {
    if (!file.starts_with("tree/s7/")) serial_expected.push_back(file);
  }
  EXPECT_EQ(got, serial_expected);

  // Lock a deep folder of the first subtree listed and the whole of the
  // last one: the walk on one thread meets the deep one first, though the
  // last subtree's failure ends the top directory's own listing.
  Paths subtrees;
  for (const std::string& file : tree.files) {
    std::string subtree = file.substr(0, file.find('/', 5));
    if (file.find('/', 5) != std::string::npos && (subtrees.empty() || subtrees.back() != subtree)) {
      subtrees.push_back(subtree);
    }
  }
  ASSERT_EQ(subtrees.size(), 12u);
  const std::string deep = subtrees.front() + "/d1/deeper";
  std::filesystem::permissions(dir.root(),
                               std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                   std::filesystem::perms::others_exec);
  ASSERT_EQ(::chmod(dir.path(deep).c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.path(subtrees.back()).c_str(), 0), 0);
  std::string text = run_unprivileged([&] {
    auto failed = tvq::collect_target_files(settings_for({dir.path("tree")}));
    return failed.ok() ? std::string("ok") : failed.error() + " at " + failed.failure().path.value_or("(none)");
  });
  ::chmod(dir.path(deep).c_str(), 0755);
  ::chmod(dir.path(subtrees.back()).c_str(), 0755);
  if (text == "skip") GTEST_SKIP() << "cannot drop the privilege to override permissions";
  EXPECT_EQ(text, "Permission denied (os error 13) at " + dir.path(deep));
}
