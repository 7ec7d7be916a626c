#include "collect/display_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support/current_dir.h"
#include "test_support/temp_dir.h"

namespace {

using tvq::DisplayBase;
using tvq::to_display_path;
using tvq::path::Grammar;

struct DisplayCase {
  const char* path;
  const char* expected;
};

// The current directory and project root are C:\proj; the system reports the
// canonical directory in verbatim form, but the plain form must give the same.
TEST(DisplayPath, WindowsGrammar) {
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
  for (const char* canonical : {R"(\\?\C:\proj)", R"(C:\proj)"}) {
    DisplayBase base = DisplayBase::with_cwd(R"(C:\proj)", canonical, R"(C:\proj)", Grammar::windows);
    EXPECT_EQ(base.base, R"(C:\proj)");
    for (const DisplayCase& c : cases) {
      EXPECT_EQ(to_display_path(base, c.path), c.expected) << c.path << " with canonical " << canonical;
    }
  }
}

TEST(DisplayPath, PosixGrammar) {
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
  EXPECT_EQ(to_display_path(windows, R"(C:\x.py)"), "../../x.py");
  EXPECT_EQ(to_display_path(windows, R"(sub\a.py)"), "a.py");
  DisplayBase posix = DisplayBase::with_cwd("/proj", "/proj", "sub", Grammar::posix);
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
    EXPECT_EQ(to_display_path(base, grammar == Grammar::windows ? R"(..\a.toml)" : "../a.toml"), "a.toml");
  }
}

// A path given under the current directory as typed is shown from its
// canonical form, as is the base.
TEST(DisplayPath, CurrentDirectoryReachedThroughALink) {
  DisplayBase base = DisplayBase::with_cwd("/link/proj", "/real/proj", "/link/proj", Grammar::posix);
  EXPECT_EQ(base.base, "/real/proj");
  EXPECT_EQ(to_display_path(base, "/link/proj/src/a.py"), "src/a.py");
  EXPECT_EQ(to_display_path(base, "/real/proj/src/a.py"), "src/a.py");
  EXPECT_EQ(to_display_path(base, "src/a.py"), "src/a.py");
}

TEST(DisplayPath, IllFormedBytesBecomeReplacementCharacters) {
  DisplayBase base = DisplayBase::with_cwd("/proj", "/proj", "/proj", Grammar::posix);
  EXPECT_EQ(to_display_path(base, "/proj/a\xFF\xFE.py"), "a\xEF\xBF\xBD\xEF\xBF\xBD.py");
  EXPECT_EQ(to_display_path(base, "/x\xC3/a.py"), "../x\xEF\xBF\xBD/a.py");
}

// DisplayBase::make reads the real current directory.
TEST(DisplayPath, MakeReadsTheCurrentDirectory) {
  tvq::testing::TempDir dir;
  dir.mkdir("sub");
  const DisplayBase base = [&] {
    tvq::testing::ScopedCurrentDir cwd(dir.path("sub"));
    return DisplayBase::make("..");
  }();

  EXPECT_EQ(base.cwd, dir.path("sub"));
  EXPECT_EQ(base.canonical_cwd, dir.path("sub"));
  EXPECT_EQ(base.base, dir.root());
  EXPECT_EQ(to_display_path(base, "./a.py"), "sub/a.py");
  EXPECT_EQ(to_display_path(base, dir.path("b.py")), "b.py");
}

// A maker shows every path of a run as to_display_path does, whether a path
// shares its directory with the one before or not: paths in walk order, under
// bases where the shortcut through the directory's display path holds and
// where it must not be taken.
TEST(DisplayPath, MakerShowsWhatTheFullWayShows) {
  const DisplayBase bases[] = {
      DisplayBase::with_cwd("/proj", "/proj", "/proj", Grammar::posix),
      DisplayBase::with_cwd("/proj", "/proj", "sub", Grammar::posix),
      DisplayBase::with_cwd("/proj/sub", "/proj/sub", "..", Grammar::posix),
      DisplayBase::with_cwd("/link/proj", "/real/proj", "/link/proj", Grammar::posix),
      DisplayBase::with_cwd("/link/proj", "/real/proj", "/real/proj/sub", Grammar::posix),
      DisplayBase::with_cwd("/link/proj", "/real/proj", "/", Grammar::posix),
      DisplayBase::with_cwd("/", "/", "/", Grammar::posix),
      DisplayBase::with_cwd("", "", "", Grammar::posix),
      DisplayBase::with_cwd(R"(C:\proj)", R"(\\?\C:\proj)", R"(C:\proj)", Grammar::windows),
  };
  const char* const paths[] = {
      "./a.py", "./b.py", "./sub/a.py", "./sub/b.py", "sub/c.py", "sub/proj", "sub/sub", "./sub",
      "sub/x/a.py", "sub/x/..", "sub/x/.", "sub/x/../d.py", "sub//e.py", "sub/x\xFF/a.py", "sub/x/a\xFE.py",
      "/proj/a.py", "/proj/sub/a.py", "/proj/proj", "/proj/sub/sub", "/link/proj/a.py", "/link/proj",
      "/real/proj/sub/a.py", "/real/proj/a.py", "/other/a.py", "/other/b.py", "/a.py", "/proj/../proj/f.py",
      "..", "../a.py", "../proj", "../proj/a.py", "../sub/a.py", "a.py", R"(sub\a.py)", R"(C:\proj\a.py)",
      R"(C:\proj\sub\a.py)", R"(C:\other\a.py)",
  };
  for (const DisplayBase& base : bases) {
    tvq::DisplayPathMaker maker(base);
    for (const char* path : paths) {
      EXPECT_EQ(maker.display_of(path), to_display_path(base, path))
          << "path " << path << " cwd " << base.cwd << " base " << base.base;
    }
  }
}

}  // namespace
