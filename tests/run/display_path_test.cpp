/*
 * Tests the path helpers used for display. DisplayBase::with_cwd takes the current directory as
 * typed, its canonical form, a base and a grammar, and fixes the directory that shown paths are
 * relative to. to_display_path gives a forward-slash path relative to that base. make_absolute
 * rebuilds a path by name against the current directory. relative_path relates a path to a base or
 * returns nullopt. DisplayBase::make reads the process's real current directory.
 */
#include "run/display_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support/current_dir.h"
#include "test_support/temp_dir.h"

namespace {

using tvq::DisplayBase;
using tvq::make_absolute;
using tvq::relative_path;
using tvq::to_display_path;
using tvq::path::Grammar;

struct DisplayCase {
  const char* path;
  const char* expected;
};

// The current directory and project root are C:\proj; the system reports the
// canonical directory in verbatim form, but the plain form must give the same.
TEST(DisplayPath, WindowsGrammar) {
  // A ".." at a drive root stays at the root, so "C:\proj\..\..\x.py" is C:\x.py and shows as
  // "../x.py". Another drive or a UNC share has no relative form, so it is shown absolute with
  // forward slashes. The drive letter matches regardless of case, but "PROJ" does not match
  // "proj". "\foo" is taken from the root of the current drive, which gives "../foo".
  const DisplayCase cases[] = {
      {R"(C:\proj\src\a.py)", "src/a.py"},
      {R"(src\.\lib\..\a.py)", "src/a.py"},
      {R"(C:\proj)", ""},
      {R"(C:\other\x.py)", "../other/x.py"},
      {R"(C:\proj\..\..\x.py)", "../x.py"},
      {R"(D:\x.py)", "D:/x.py"},
      {R"(\\server\share\x.py)", "//server/share/x.py"},
      {R"(\\?\C:\proj\a.py)", "a.py"},
      {R"(\\?\UNC\server\share\x.py)", "//server/share/x.py"},
      {R"(c:\proj\a.py)", "a.py"},
      {R"(C:\PROJ\a.py)", "../PROJ/a.py"},
      {R"(C:foo)", "C:foo"},
      {R"(\foo)", "../foo"},
  };
  // The table is run twice, with the canonical directory in verbatim and in plain form, and
  // base.base comes out plain both times.
  for (const char* canonical : {R"(\\?\C:\proj)", R"(C:\proj)"}) {
    DisplayBase base = DisplayBase::with_cwd(R"(C:\proj)", canonical, R"(C:\proj)", Grammar::windows);
    EXPECT_EQ(base.base, R"(C:\proj)");
    for (const DisplayCase& c : cases) {
      EXPECT_EQ(to_display_path(base, c.path), c.expected) << c.path << " with canonical " << canonical;
    }
  }
}

TEST(DisplayPath, PosixGrammar) {
  // In POSIX grammar names compare case-sensitively, and repeated slashes, a leading "//"
  // included, count as one.
  const DisplayCase cases[] = {
      {"/proj/src/a.py", "src/a.py"},
      {"src/./lib/../a.py", "src/a.py"},
      {"./src/a.py", "src/a.py"},
      {"/proj", ""},
      {"/proj/", ""},
      {"/other/x.py", "../other/x.py"},
      {"/proj/../../x.py", "../x.py"},
      {"/PROJ/a.py", "../PROJ/a.py"},
      // A backslash is an ordinary character of a name, and "C:" no drive.
      {R"(D:\x.py)", R"(D:\x.py)"},
      {R"(src\a.py)", R"(src\a.py)"},
      {"//proj//src/a.py", "src/a.py"},
  };
  DisplayBase base = DisplayBase::with_cwd("/proj", "/proj", "/proj", Grammar::posix);
  for (const DisplayCase& c : cases) EXPECT_EQ(to_display_path(base, c.path), c.expected) << c.path;
}

TEST(DisplayPath, BaseBelowTheCurrentDirectory) {
  DisplayBase windows =
      DisplayBase::with_cwd(R"(C:\proj)", R"(\\?\C:\proj)", R"(C:\proj\sub)", Grammar::windows);
  // The base is C:\proj\sub while the current directory is C:\proj, so the relative "sub\a.py"
  // resolves against C:\proj and lands inside the base.
  EXPECT_EQ(to_display_path(windows, R"(C:\x.py)"), "../../x.py");
  EXPECT_EQ(to_display_path(windows, R"(sub\a.py)"), "a.py");
  DisplayBase posix = DisplayBase::with_cwd("/proj", "/proj", "sub", Grammar::posix);
  // A relative base is joined to the current directory.
  EXPECT_EQ(posix.base, "/proj/sub");
  EXPECT_EQ(to_display_path(posix, "/x.py"), "../../x.py");
  EXPECT_EQ(to_display_path(posix, "sub/a.py"), "a.py");
}

// With an unreadable current directory and an empty base, relative paths
// stay relative and are only rebuilt by name.
TEST(DisplayPath, UnreadableCurrentDirectory) {
  for (Grammar grammar : {Grammar::windows, Grammar::posix}) {
    DisplayBase base = DisplayBase::with_cwd("", "", "", grammar);
    EXPECT_EQ(base.base, "");
    EXPECT_EQ(to_display_path(base, grammar == Grammar::windows ? R"(cfg\a.toml)" : "cfg/a.toml"),
              "cfg/a.toml");
    // A leading ".." with nothing above it to go back to is dropped, so "../a.toml" gives
    // "a.toml".
    EXPECT_EQ(to_display_path(base, grammar == Grammar::windows ? R"(..\a.toml)" : "../a.toml"), "a.toml");
  }
}

// A path given under the current directory as typed is shown from its
// canonical form, as is the base.
TEST(DisplayPath, CurrentDirectoryReachedThroughALink) {
  DisplayBase base = DisplayBase::with_cwd("/link/proj", "/real/proj", "/link/proj", Grammar::posix);
  EXPECT_EQ(base.base, "/real/proj");
  // A path under the current directory as typed is moved to the canonical directory before it is
  // related to the base.
  EXPECT_EQ(to_display_path(base, "/link/proj/src/a.py"), "src/a.py");
  EXPECT_EQ(to_display_path(base, "/real/proj/src/a.py"), "src/a.py");
  EXPECT_EQ(to_display_path(base, "src/a.py"), "src/a.py");
}

TEST(DisplayPath, IllFormedBytesBecomeReplacementCharacters) {
  DisplayBase base = DisplayBase::with_cwd("/proj", "/proj", "/proj", Grammar::posix);
  // Each ill-formed byte becomes its own U+FFFD, and the truncated sequence "\xC3" before "/"
  // becomes one.
  EXPECT_EQ(to_display_path(base, "/proj/a\xFF\xFE.py"), "a\xEF\xBF\xBD\xEF\xBF\xBD.py");
  EXPECT_EQ(to_display_path(base, "/x\xC3/a.py"), "../x\xEF\xBF\xBD/a.py");
}

TEST(MakeAbsolute, RebuildsByName) {
  struct Case {
    const char* path;
    Grammar grammar;
    const char* expected;
  } cases[] = {
      {R"(\\?\c:\x\.\y)", Grammar::windows, R"(C:\x\y)"},
      {R"(\\?\UNC\srv\sh\x)", Grammar::windows, R"(\\srv\sh\x)"},
      {R"(\\server\share)", Grammar::windows, R"(\\server\share\)"},
      {R"(\\.\COM1)", Grammar::windows, R"(\\.\COM1\)"},
      {R"(C:\)", Grammar::windows, R"(C:\)"},
      {R"(C:\..\x\..\..)", Grammar::windows, R"(C:\)"},
      {R"(c:..\a)", Grammar::windows, R"(c:a)"},
      {R"(\\?\GLOBALROOT\dev\x)", Grammar::windows, R"(\\?\GLOBALROOT\dev\x)"},
      // A verbatim prefix made plain keeps its root, and "/" then separates.
      {R"(\\?\c:)", Grammar::windows, R"(C:\)"},
      {R"(\\?\UNC\srv\sh)", Grammar::windows, R"(\\srv\sh\)"},
      {R"(\\?\C:\a/..\b/c)", Grammar::windows, R"(C:\b\c)"},
      // Verbatim UNC prefixes that no plain one can stand for stay as written.
      {R"(\\?\UNC\?\C:\x)", Grammar::windows, R"(\\?\UNC\?\C:\x)"},
      {R"(\\?\UNC\srv\\x)", Grammar::windows, R"(\\?\UNC\srv\\x)"},
      {R"(\\?\x\b/\a)", Grammar::windows, R"(\\?\x\b/\a)"},
      // A name that comes to the front of a relative result stays a name.
      {R"(..\C:..\x)", Grammar::windows, R"(.\C:..\x)"},
      {R"(a\..\D:x\..\y)", Grammar::windows, "y"},
      {"/a/../../b/./c/", Grammar::posix, "/b/c"},
      {"/", Grammar::posix, "/"},
      {"/..", Grammar::posix, "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(make_absolute(c.path, "", "", c.grammar), c.expected) << c.path;
    // Feeding each result back in must give the same result.
    EXPECT_EQ(make_absolute(c.expected, "", "", c.grammar), c.expected) << c.path << ", second pass";
  }
  // A ".." at "/" stays at "/", so "../../x" from /a gives "/x".
  EXPECT_EQ(make_absolute("../../x", "/a", "/a", Grammar::posix), "/x");
  EXPECT_EQ(make_absolute("x", "/a", "/b/c", Grammar::posix), "/b/c/x");
  // A path under the typed directory /a is moved to the canonical /b/c, and an empty path gives
  // the canonical directory itself.
  EXPECT_EQ(make_absolute("/a/x", "/a", "/b/c", Grammar::posix), "/b/c/x");
  EXPECT_EQ(make_absolute("/a", "/a", "/b/c", Grammar::posix), "/b/c");
  EXPECT_EQ(make_absolute("", "/a", "/b", Grammar::posix), "/b");
}

// A name that looks like a drive ("D:x") stays a name when the path lies in
// the current directory, so a second pass gives the same path.
TEST(MakeAbsolute, IsIdempotentForNamesThatLookLikeDrives) {
  const char* cwd = R"(C:\work)";
  for (const char* path : {R"(.\D:x)", R"(C:\work\D:x)", R"(C:\work\.\D:x\..\E:)", R"(\\?\C:\work\D:x)"}) {
    const std::string once = make_absolute(path, cwd, cwd, Grammar::windows);
    EXPECT_EQ(make_absolute(once, cwd, cwd, Grammar::windows), once) << path;
  }
  // "D:x" after ".\" is kept as a plain name inside C:\work rather than read as a drive.
  EXPECT_EQ(make_absolute(R"(.\D:x)", cwd, cwd, Grammar::windows), R"(C:\work\D:x)");
  // A verbatim canonical directory is written in plain form in the result.
  EXPECT_EQ(make_absolute(R"(C:\work\D:x)", cwd, R"(\\?\C:\work)", Grammar::windows), R"(C:\work\D:x)");
}

// A second pass changes nothing also where the path reaches the current
// directory only once rebuilt, or the two directories differ.
TEST(MakeAbsolute, IsIdempotent) {
  struct Case {
    const char* path;
    const char* cwd;
    const char* canonical_cwd;
    Grammar grammar;
    const char* expected;
  } cases[] = {
      {R"(\\?\C:\w\x)", R"(c:\w)", R"(c:\w)", Grammar::windows, R"(c:\w\x)"},
      {R"(c:\..\w\x)", R"(C:\w)", R"(C:\w)", Grammar::windows, R"(C:\w\x)"},
      {"x", R"(\\?\a\b/)", R"(\\?\a\b/)", Grammar::windows, R"(\\?\a\b/\x)"},
      {R"(\b/\x)", R"(\\?\a\b/)", R"(\\?\a\b/)", Grammar::windows, R"(\\?\a\b/\x)"},
      {"/x/../link/y", "/link", "/real", Grammar::posix, "/real/y"},
      {"../link/y", "/a/link", "/a/real", Grammar::posix, "/a/real/y"},
  };
  for (const auto& c : cases) {
    const std::string once = make_absolute(c.path, c.cwd, c.canonical_cwd, c.grammar);
    EXPECT_EQ(once, c.expected) << c.path << " in " << c.cwd;
    EXPECT_EQ(make_absolute(once, c.cwd, c.canonical_cwd, c.grammar), once) << c.path << " in " << c.cwd;
  }
}

TEST(RelativePath, Cases) {
  struct Case {
    const char* path;
    const char* base;
    Grammar grammar;
    std::optional<std::string> expected;
  } cases[] = {
      {"a.py", R"(C:\proj)", Grammar::windows, std::nullopt},
      {R"(C:\x\a.py)", "rel", Grammar::windows, R"(C:\x\a.py)"},
      {R"(C:\x\a.py)", R"(C:\x\..\z)", Grammar::windows, std::nullopt},
      {R"(\\?\C:\x\a\b)", R"(\\?\C:\x\.\.)", Grammar::windows, R"(a\b)"},
      {R"(C:\x)", R"(C:\x\y\z)", Grammar::windows, R"(..\..)"},
      {R"(D:\x)", R"(C:\y)", Grammar::windows, R"(D:\x)"},
      {"a.py", "/proj", Grammar::posix, std::nullopt},
      {"/x/a.py", "rel", Grammar::posix, "/x/a.py"},
      {"/x/a.py", "/x/../z", Grammar::posix, std::nullopt},
      {"/x/a.py", "/y/../z", Grammar::posix, "../../../x/a.py"},
      {"a/b", "./c", Grammar::posix, "a/../b"},
      {"a/b", ".", Grammar::posix, "a/b"},
      {"/x", "/x/y/z", Grammar::posix, "../.."},
      {"/x/a", "/x/a", Grammar::posix, ""},
      {"/a/b/c", "/a/d", Grammar::posix, "../b/c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relative_path(c.path, c.base, c.grammar), c.expected) << c.path << " from " << c.base;
  }
}

// DisplayBase::make reads the real current directory.
TEST(DisplayPath, MakeReadsTheCurrentDirectory) {
  // ScopedCurrentDir changes the directory only inside the lambda. The later calls use the cwd
  // stored in base, not the process's current directory.
  tvq::testing::TempDir dir;
  dir.mkdir("sub");
  const DisplayBase base = [&] {
    tvq::testing::ScopedCurrentDir cwd(dir.path("sub"));
    return DisplayBase::make("..");
  }();

  EXPECT_EQ(base.cwd, dir.path("sub"));
  EXPECT_EQ(base.canonical_cwd, dir.path("sub"));
  EXPECT_EQ(base.base, dir.root());
  // "./a.py" resolves against the stored sub directory and is then shown relative to the base, the
  // temporary root.
  EXPECT_EQ(to_display_path(base, "./a.py"), "sub/a.py");
  EXPECT_EQ(to_display_path(base, dir.path("b.py")), "b.py");
}

}  // namespace
