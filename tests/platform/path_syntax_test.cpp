/*
 * Tests the lexical path grammar for Windows and POSIX paths: splitting into prefix, root, ".",
 * ".." and normal components, file names, absoluteness, joining, parents, prefix stripping, the
 * component cursor and in-place pushing. No case touches the file system, so each result follows
 * from the text and the chosen Grammar alone.
 */
#include "platform/path_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tvq::path::ComponentKind;
using tvq::path::Grammar;

// Turns each component into a string so that a whole split compares as one vector; prefix text is
// kept, while root, "." and ".." become markers.
std::vector<std::string> describe(std::string_view path, Grammar grammar) {
  std::vector<std::string> out;
  for (const auto& c : tvq::path::components(path, grammar)) {
    switch (c.kind) {
      case ComponentKind::prefix: out.push_back("prefix:" + std::string(c.text)); break;
      case ComponentKind::root: out.push_back("root"); break;
      case ComponentKind::cur_dir: out.push_back("."); break;
      case ComponentKind::parent_dir: out.push_back(".."); break;
      case ComponentKind::normal: out.push_back(std::string(c.text)); break;
    }
  }
  return out;
}

using V = std::vector<std::string>;

TEST(PathSyntax, WindowsComponents) {
  // A drive prefix followed by a separator yields a root; "C:foo" has none, so it stays relative
  // on that drive.
  EXPECT_EQ(describe(R"(C:\proj\src\a.py)", Grammar::windows), (V{"prefix:C:", "root", "proj", "src", "a.py"}));
  EXPECT_EQ(describe(R"(C:foo)", Grammar::windows), (V{"prefix:C:", "foo"}));
  // A UNC prefix spans both server and share, and "/" separates inside it just as "\" does.
  EXPECT_EQ(describe(R"(\\server\share\x.py)", Grammar::windows),
            (V{"prefix:\\\\server\\share", "root", "x.py"}));
  EXPECT_EQ(describe(R"(//server/share/x.py)", Grammar::windows), (V{"prefix://server/share", "root", "x.py"}));
  EXPECT_EQ(describe(R"(\\?\C:\proj\a.py)", Grammar::windows), (V{"prefix:\\\\?\\C:", "root", "proj", "a.py"}));
  EXPECT_EQ(describe(R"(\\?\UNC\server\share\x.py)", Grammar::windows),
            (V{"prefix:\\\\?\\UNC\\server\\share", "root", "x.py"}));
  // After a verbatim "\\?\" prefix only "\" separates and "." is kept, so "b/c" stays one
  // component.
  EXPECT_EQ(describe(R"(\\?\C:\a\.\b/c)", Grammar::windows), (V{"prefix:\\\\?\\C:", "root", "a", ".", "b/c"}));
  EXPECT_EQ(describe(R"(\\.\COM1\x)", Grammar::windows), (V{"prefix:\\\\.\\COM1", "root", "x"}));
  // Outside verbatim paths a "." in the middle is dropped but a leading one is kept, and ".." is
  // never folded away.
  EXPECT_EQ(describe(R"(src\.\lib\..\a.py)", Grammar::windows), (V{"src", "lib", "..", "a.py"}));
  EXPECT_EQ(describe(R"(.\a)", Grammar::windows), (V{".", "a"}));
  EXPECT_EQ(describe(R"(\dir)", Grammar::windows), (V{"root", "dir"}));
}

TEST(PathSyntax, PosixComponents) {
  EXPECT_EQ(describe("/proj//src/./a.py/", Grammar::posix), (V{"root", "proj", "src", "a.py"}));
  EXPECT_EQ(describe("./a/../b", Grammar::posix), (V{".", "a", "..", "b"}));
  // Under POSIX a backslash and a drive-like "C:" are ordinary name characters.
  EXPECT_EQ(describe(R"(a\b)", Grammar::posix), (V{R"(a\b)"}));
  EXPECT_EQ(describe("C:x", Grammar::posix), (V{"C:x"}));
}

// A trailing "." is ignored, but a trailing "..", an empty path, or a path that is only a root or
// prefix has no file name.
TEST(PathSyntax, FileName) {
  struct Case {
    const char* path;
    Grammar grammar;
    std::optional<std::string_view> expected;
  } cases[] = {
      {R"(a.py\.)", Grammar::windows, "a.py"}, {R"(a.py\)", Grammar::windows, "a.py"},
      {R"(a.py\..)", Grammar::windows, std::nullopt}, {".", Grammar::windows, std::nullopt},
      {R"(C:\)", Grammar::windows, std::nullopt}, {"C:", Grammar::windows, std::nullopt},
      {R"(\\server\share)", Grammar::windows, std::nullopt}, {R"(src.py\main)", Grammar::windows, "main"},
      {"dir/a.py/.", Grammar::posix, "a.py"}, {"/", Grammar::posix, std::nullopt},
      {"", Grammar::posix, std::nullopt}, {"a/..", Grammar::posix, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tvq::path::file_name(c.path, c.grammar), c.expected) << c.path;
}

TEST(PathSyntax, AbsoluteAndJoin) {
  // A Windows path is absolute when it has both a prefix and a root, or a UNC or verbatim prefix
  // alone; "C:x" and "\x" each lack one of the two.
  EXPECT_TRUE(tvq::path::is_absolute(R"(C:\x)", Grammar::windows));
  EXPECT_TRUE(tvq::path::is_absolute(R"(\\server\share)", Grammar::windows));
  EXPECT_TRUE(tvq::path::is_absolute(R"(\\?\C:)", Grammar::windows));
  EXPECT_FALSE(tvq::path::is_absolute(R"(C:x)", Grammar::windows));
  EXPECT_FALSE(tvq::path::is_absolute(R"(\x)", Grammar::windows));
  EXPECT_TRUE(tvq::path::is_absolute("/x", Grammar::posix));
  EXPECT_FALSE(tvq::path::is_absolute("x", Grammar::posix));

  // A second path with its own prefix or root replaces the first, except that one with only a root
  // keeps the first's prefix. A separator is added unless the first path ends in one or is a bare
  // drive.
  EXPECT_EQ(tvq::path::join(R"(C:\proj)", "a.py", Grammar::windows), R"(C:\proj\a.py)");
  EXPECT_EQ(tvq::path::join(R"(C:\proj\)", "a.py", Grammar::windows), R"(C:\proj\a.py)");
  EXPECT_EQ(tvq::path::join("C:", "a.py", Grammar::windows), "C:a.py");
  EXPECT_EQ(tvq::path::join(R"(C:\proj)", R"(\foo)", Grammar::windows), R"(C:\foo)");
  EXPECT_EQ(tvq::path::join(R"(C:\proj)", R"(D:\x)", Grammar::windows), R"(D:\x)");
  EXPECT_EQ(tvq::path::join("", "a", Grammar::windows), "a");
  // In a verbatim base "/" is not a separator, so "\" is still added after "b/".
  EXPECT_EQ(tvq::path::join(R"(\\?\x\b/)", "a", Grammar::windows), R"(\\?\x\b/\a)");
  EXPECT_EQ(tvq::path::join(R"(\\?\x\)", "a", Grammar::windows), R"(\\?\x\a)");
  EXPECT_EQ(tvq::path::join("/proj", "a.py", Grammar::posix), "/proj/a.py");
  EXPECT_EQ(tvq::path::join("/proj/", "a.py", Grammar::posix), "/proj/a.py");
  EXPECT_EQ(tvq::path::join("/proj", "/etc", Grammar::posix), "/etc");
  EXPECT_EQ(tvq::path::join("", "a", Grammar::posix), "a");
}

TEST(PathSyntax, Parent) {
  // parent drops the last component, gives "" for a lone relative name, and gives nothing for a
  // bare root or a prefix plus root.
  EXPECT_EQ(tvq::path::parent("/a/b", Grammar::posix), "/a");
  EXPECT_EQ(tvq::path::parent("/a", Grammar::posix), "/");
  EXPECT_EQ(tvq::path::parent("/", Grammar::posix), std::nullopt);
  EXPECT_EQ(tvq::path::parent("a", Grammar::posix), "");
  EXPECT_EQ(tvq::path::parent(R"(C:\a)", Grammar::windows), R"(C:\)");
  EXPECT_EQ(tvq::path::parent(R"(C:\)", Grammar::windows), std::nullopt);
}

TEST(PathSyntax, StripPrefix) {
  // Drive letters compare without case but names with case, and verbatim and plain prefixes never
  // match. Separators between the matched part and the rest are skipped, and "C:" leaves the root
  // in the rest as "\x".
  struct Case {
    const char* path;
    const char* base;
    Grammar grammar;
    std::optional<std::string_view> rest;
  } cases[] = {
      {R"(C:\proj\src\a.py)", R"(C:\proj)", Grammar::windows, R"(src\a.py)"},
      {R"(c:\proj\\src)", R"(C:\proj\)", Grammar::windows, "src"},
      {R"(C:\proj)", R"(C:\proj)", Grammar::windows, ""},
      {R"(C:\PROJ\a)", R"(C:\proj)", Grammar::windows, std::nullopt},
      {R"(\\?\C:\proj\a)", R"(C:\proj)", Grammar::windows, std::nullopt},
      {R"(C:\x)", "C:", Grammar::windows, R"(\x)"},
      {R"(\\server\share)", R"(//server/share)", Grammar::windows, ""},
      {"C:x", "", Grammar::windows, "C:x"},
      {"/proj/./src/a.py", "/proj", Grammar::posix, "src/a.py"},
      {"/proj-old/a.py", "/proj", Grammar::posix, std::nullopt},
      {"/proj", "/proj/a", Grammar::posix, std::nullopt},
      {"a/b", "", Grammar::posix, "a/b"},
  };
  for (const auto& c : cases) {
    std::string_view path = c.path;
    std::optional<size_t> offset = tvq::path::strip_prefix(path, c.base, c.grammar);
    std::optional<std::string_view> rest;
    // The rest is cut from the original text at the returned offset, so each expected string also
    // pins where the cut falls, for example after the doubled separator in "c:\proj\\src".
    if (offset) rest = path.substr(*offset);
    EXPECT_EQ(rest, c.rest) << c.path << " minus " << c.base;
  }
}

TEST(PathSyntax, CursorGivesEachComponentAtItsPlace) {
  std::string_view path = R"(\\server\share)";
  tvq::path::ComponentCursor cursor(path, Grammar::windows);
  EXPECT_EQ(cursor.next()->kind, ComponentKind::prefix);
  std::optional<tvq::path::Component> root = cursor.next();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->kind, ComponentKind::root);
  // "\\server\share" has no trailing separator, so its root is implied and its text is an empty
  // view just past the path's end.
  EXPECT_EQ(root->text.data(), path.data() + path.size());
  EXPECT_FALSE(cursor.next());
  EXPECT_FALSE(cursor.next());
}

TEST(PathSyntax, PushJoinsInPlace) {
  std::string path = R"(C:\proj)";
  // push applies join's rules to the string in place: a root-only part keeps the drive, and a part
  // with another prefix replaces everything.
  tvq::path::push(path, "a", Grammar::windows);
  EXPECT_EQ(path, R"(C:\proj\a)");
  tvq::path::push(path, R"(\top)", Grammar::windows);
  EXPECT_EQ(path, R"(C:\top)");
  tvq::path::push(path, "D:x", Grammar::windows);
  EXPECT_EQ(path, "D:x");
  path = "/a";
  tvq::path::push(path, "b", Grammar::posix);
  EXPECT_EQ(path, "/a/b");
  tvq::path::push(path, "/c", Grammar::posix);
  EXPECT_EQ(path, "/c");
}

}  // namespace
