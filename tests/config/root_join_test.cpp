/*
 * Tests join_on_root and join_on_base, which put a configured entry onto a project root under a
 * path grammar. A canonical POSIX root or an extended-length Windows root is joined
 * component-wise: "." and ".." are folded, and the path never climbs above the root's top. Any
 * other root has the entry appended as text. Each case table goes through expect_joins with one
 * grammar, and a failure prints the root, the flag and the entry.
 */
#include "config/root_join.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tvq {
namespace {

using path::Grammar;

// One row of a table: the root text, whether it is marked canonical, the entry to put on it and
// the exact string expected back.
struct JoinCase {
  const char* root;
  bool canonical;
  const char* entry;
  const char* joined;
};

// Every case is checked even after one fails. The streamed message names the row, since the tables
// hold no case names.
void expect_joins(std::initializer_list<JoinCase> cases, Grammar grammar) {
  for (const JoinCase& c : cases) {
    EXPECT_EQ(join_on_root(ProjectRoot{c.root, c.canonical}, c.entry, grammar), c.joined)
        << c.root << (c.canonical ? " (canonical) + " : " + ") << c.entry;
  }
}

// Folding stops at "/". For example, "../../../../x" from /work/proj climbs two levels to "/",
// then stays there, which gives "/x". Empty components and a trailing slash are dropped.
TEST(RootJoin, PosixCanonicalRootIsJoinedComponentWise) {
  expect_joins(
      {
          {"/work/proj", true, ".", "/work/proj"},
          {"/work/proj", true, "./", "/work/proj"},
          {"/work/proj", true, "src", "/work/proj/src"},
          {"/work/proj", true, "src/../lib", "/work/proj/lib"},
          {"/work/proj", true, "./src/./a//b/", "/work/proj/src/a/b"},
          {"/work/proj", true, "..", "/work"},
          {"/work/proj", true, "../../../../x", "/x"},
          {"/work/proj", true, "../..", "/"},
          {"/work/proj", true, "LICENSE", "/work/proj/LICENSE"},
          {"/work/proj", true, "/abs/./x", "/abs/./x"},  // an absolute entry replaces the root as it is
          {"/", true, ".", "/"},
          {"/", true, ".github", "/.github"},
          {"/", true, "..", "/"},
      },
      Grammar::posix);
}

// With the flag false the entry follows one separator untouched, so "." stays visible. A root that
// already ends in "/" gets no second one, and an absolute entry still replaces the root.
TEST(RootJoin, PosixCurrentDirectoryIsJoinedAsText) {
  expect_joins(
      {
          {"/work/proj", false, ".", "/work/proj/."},
          {"/work/proj", false, "src/../lib", "/work/proj/src/../lib"},
          {"/work/proj/", false, "src", "/work/proj/src"},
          {"/work/proj", false, "/abs", "/abs"},
          {"/", false, "LICENSE", "/LICENSE"},
      },
      Grammar::posix);
}

// Entries may mix "/" and "\" and come out with "\" only. A rooted entry such as "\top" keeps the
// root's drive, while another drive, a drive-relative path or a UNC path replaces the root
// unchanged.
TEST(RootJoin, WindowsExtendedLengthRootIsJoinedComponentWise) {
  // The canonical form on Windows is extended-length; the root's own form
  // decides, whatever the flag says.
  expect_joins(
      {
          {R"(\\?\C:\work\proj)", true, ".", R"(\\?\C:\work\proj)"},
          {R"(\\?\C:\work\proj)", true, "src/../lib", R"(\\?\C:\work\proj\lib)"},
          {R"(\\?\C:\work\proj)", true, R"(src\a/b)", R"(\\?\C:\work\proj\src\a\b)"},
          {R"(\\?\C:\work\proj)", true, R"(..\..\..\x)", R"(\\?\C:\x)"},
          {R"(\\?\C:\work\proj)", true, R"(\top\.\y)", R"(\\?\C:\top\y)"},
          {R"(\\?\C:\work\proj)", true, R"(D:\other)", R"(D:\other)"},
          {R"(\\?\C:\work\proj)", true, R"(D:rel)", R"(D:rel)"},
          {R"(\\?\C:\work\proj)", true, R"(\\server\share\x)", R"(\\server\share\x)"},
          {R"(\\?\C:\)", true, "LICENSE", R"(\\?\C:\LICENSE)"},
          {R"(\\?\C:\)", true, "..", R"(\\?\C:\)"},
          {R"(\\?\UNC\server\share\proj)", true, "./a/../b", R"(\\?\UNC\server\share\proj\b)"},
          {R"(\\?\UNC\server\share\proj)", false, ".", R"(\\?\UNC\server\share\proj)"},
      },
      Grammar::windows);
}

// The last row shows that a plain drive root is joined as text even with the flag set. A rooted
// entry "\top" keeps only "C:" from the root.
TEST(RootJoin, WindowsDriveRootIsJoinedAsText) {
  expect_joins(
      {
          {R"(C:\work\proj)", false, ".", R"(C:\work\proj\.)"},
          {R"(C:\work\proj)", false, "src/../lib", R"(C:\work\proj\src/../lib)"},
          {R"(C:\work\proj\)", false, "src", R"(C:\work\proj\src)"},
          {R"(C:\work\proj)", false, R"(\top)", R"(C:\top)"},
          {R"(C:\work\proj)", false, R"(D:\x)", R"(D:\x)"},
          {R"(C:\work\proj)", true, ".", R"(C:\work\proj\.)"},
      },
      Grammar::windows);
}

// Results come one per entry, in input order. "a/.." collapses to "/r" only on the canonical root
// and is kept as text otherwise.
TEST(RootJoin, JoinOnBaseKeepsOrder) {
  std::vector<std::string> entries = {"b", ".", "a/.."};
  EXPECT_THAT(join_on_base(entries, ProjectRoot{"/r", true}), ::testing::ElementsAre("/r/b", "/r", "/r"));
  EXPECT_THAT(join_on_base(entries, ProjectRoot{"/r", false}),
              ::testing::ElementsAre("/r/b", "/r/.", "/r/a/.."));
}

}  // namespace
}  // namespace tvq
