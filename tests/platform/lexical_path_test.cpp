/*
 * Tests the textual path functions of tvq::path under both a posix and a windows Grammar:
 * normalizing, joining, locating ".." steps, appending a rest, key forms, making paths absolute
 * and making them relative. A LexicalForm chooses how "." and ".." and verbatim prefixes are
 * treated. Most tables also feed each result back in and require it unchanged. The windows cases
 * cover drive, UNC, device and verbatim prefixes, where "/" separates only outside verbatim paths
 * and "." is a name inside them.
 */
#include "platform/lexical_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using tvq::path::CurDots;
using tvq::path::Grammar;
using tvq::path::kAsWritten;
using tvq::path::key_form;
using tvq::path::LexicalForm;
using tvq::path::make_absolute;
using tvq::path::normal_form;
using tvq::path::normal_join;
using tvq::path::ParentDots;
using tvq::path::parent_steps;
using tvq::path::Prefixes;
using tvq::path::relative_path;

// The default form drops "." and resolves ".." against the name before it, as "a/./b/../c" giving
// "a/c" shows.
constexpr LexicalForm kNormal{};
// Keeps ".." as written but still drops ".", e.g. "a/./b/../c" gives "a/b/../c".
constexpr LexicalForm kKeepParents{.parent_dots = ParentDots::keep};
// Turns a verbatim prefix into its plain counterpart, as "\\?\c:\x\.\y" becomes "C:\x\y" with the
// drive letter upper-cased.
constexpr LexicalForm kPlain{.prefixes = Prefixes::plain};

// Every form is its own normal form: written again, nothing changes.
TEST(NormalForm, EachFormInBothGrammars) {
  // In the normal form a leading ".." with no name to take back is dropped ("../x" gives "x",
  // "/../x" gives "/x"), while kAsWritten only merges repeated separators ("./a//./b/.." gives
  // "./a/b/..").
  struct Case {
    const char* path;
    Grammar grammar;
    LexicalForm form;
    const char* expected;
  } cases[] = {
      {"a/./b/../c", Grammar::posix, kNormal, "a/c"},
      {"../x", Grammar::posix, kNormal, "x"},
      {"/../x", Grammar::posix, kNormal, "/x"},
      {"//a//b/", Grammar::posix, kNormal, "/a/b"},
      {"./", Grammar::posix, kNormal, ""},
      {"a/..", Grammar::posix, kNormal, ""},
      {R"(C:\x)", Grammar::posix, kNormal, R"(C:\x)"},
      {"a/./b/../c", Grammar::posix, kKeepParents, "a/b/../c"},
      {"../../x/", Grammar::posix, kKeepParents, "../../x"},
      {"./", Grammar::posix, kKeepParents, ""},
      {"./a//./b/..", Grammar::posix, kAsWritten, "./a/b/.."},
      {R"(C:\a\..\..\b)", Grammar::windows, kNormal, R"(C:\b)"},
      {R"(C:/a/./b)", Grammar::windows, kNormal, R"(C:\a\b)"},
      {R"(c:..\a)", Grammar::windows, kNormal, "c:a"},
      {R"(..\D:x)", Grammar::windows, kNormal, R"(.\D:x)"},
      {R"(//srv/sh/x/./y)", Grammar::windows, kNormal, R"(//srv/sh\x\y)"},
      {R"(\\srv\sh)", Grammar::windows, kNormal, R"(\\srv\sh\)"},
      // In a verbatim path "/" belongs to the name, and "." is a name.
      {R"(\\?\C:\a/b\..)", Grammar::windows, kNormal, R"(\\?\C:\)"},
      {R"(\\?\C:\a\.\b)", Grammar::windows, kNormal, R"(\\?\C:\a\b)"},
      {R"(\\?\c:\x\.\y)", Grammar::windows, kPlain, R"(C:\x\y)"},
      {R"(\\?\UNC\srv\sh)", Grammar::windows, kPlain, R"(\\srv\sh\)"},
      {R"(\\?\C:\a/..\b)", Grammar::windows, kPlain, R"(C:\b)"},
      {R"(a\.\..\b)", Grammar::windows, kKeepParents, R"(a\..\b)"},
      {R"(\\?\C:\A\..\\B\.)", Grammar::windows, kAsWritten, R"(\\?\C:\A\..\B\.)"},
      // Without its second separator the name would read as the share.
      {R"(\\?\UNC\srv\\x)", Grammar::windows, kAsWritten, R"(\\?\UNC\srv\\x)"},
      {R"(\\?\UNC\srv\)", Grammar::windows, kNormal, R"(\\?\UNC\srv\\)"},
  };
  // Normalizing the result a second time must give it back unchanged.
  for (const auto& c : cases) {
    const std::string once = normal_form(c.path, c.grammar, c.form);
    EXPECT_EQ(once, c.expected) << c.path;
    EXPECT_EQ(normal_form(once, c.grammar, c.form), once) << c.path << ", second pass";
  }
}

TEST(NormalForm, JoinReadsEachSideInItsOwnGrammar) {
  // A piece with a root keeps only the base's prefix, and a piece with a prefix of its own
  // replaces the base entirely; ".." never climbs above the root, so "/r" joined with "../../.."
  // gives "/".
  struct Case {
    const char* base;
    const char* piece;
    Grammar grammar;
    const char* expected;
  } cases[] = {
      {"/r", "a/../b", Grammar::posix, "/r/b"},
      {"/r", "../../..", Grammar::posix, "/"},
      {"/r/./s/..", ".", Grammar::posix, "/r"},
      {"/r", "/x/./y", Grammar::posix, "/x/y"},  // a root keeps only the prefix
      {"/", "a", Grammar::posix, "/a"},
      {R"(\\?\C:\w)", "a/b", Grammar::windows, R"(\\?\C:\w\a\b)"},
      {R"(\\?\C:\w\a/b)", "..", Grammar::windows, R"(\\?\C:\w)"},
      {R"(\\?\C:\w)", R"(\top\.\y)", Grammar::windows, R"(\\?\C:\top\y)"},
      {R"(C:\w)", "D:x", Grammar::windows, "D:x"},  // a prefix replaces
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normal_join(c.base, c.piece, c.grammar), c.expected) << c.base << " + " << c.piece;
  }
}

TEST(NormalForm, ParentStepsNameWhatTheyTakeBack) {
  // Compares only the two offsets, so the expected steps can be written as pairs.
  struct Step {
    size_t end;
    std::optional<size_t> name_end;
    bool operator==(const tvq::path::ParentStep& s) const { return s.end == end && s.name_end == name_end; }
  };
  // Each ".." gives its end offset and the end of the name it takes back, or none when nothing is
  // left. In "a/b/../../x/.." the first ".." ends at 6 and takes back "b", which ends at 3; the
  // second ends at 9 and takes "a", ending at 1; the last ends at 14 and takes "x", ending at 11.
  // ".." inside a name, or after a backslash under posix, is no step.
  struct Case {
    const char* path;
    Grammar grammar;
    std::vector<Step> steps;
  } cases[] = {
      {"a/b/../../x/..", Grammar::posix, {{6, 3}, {9, 1}, {14, 11}}},
      {"a/./../..", Grammar::posix, {{6, 1}, {9, std::nullopt}}},
      {"../a", Grammar::posix, {{2, std::nullopt}}},
      {"/../a", Grammar::posix, {{3, std::nullopt}}},
      {"a..b/c", Grammar::posix, {}},
      {R"(C:\a\..\..)", Grammar::windows, {{7, 4}, {10, std::nullopt}}},
      {R"(a/b\..)", Grammar::windows, {{6, 3}}},
      {R"(a/b\..)", Grammar::posix, {}},
  };
  for (const auto& c : cases) {
    const std::vector<tvq::path::ParentStep> got = parent_steps(c.path, c.grammar);
    ASSERT_EQ(got.size(), c.steps.size()) << c.path;
    // The size is asserted first, so got[i] and c.steps[i] stay within both vectors.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(c.steps[i] == got[i]) << c.path << ", step " << i;
  }
}

TEST(NormalForm, PushRestDropsOnlyTheLeadingSeparators) {
  // The rest keeps "." and a trailing separator as written and loses only its leading separators,
  // and a rest that is empty or only a separator leaves out unchanged.
  struct Case {
    const char* out;
    const char* rest;
    Grammar grammar;
    const char* expected;
  } cases[] = {
      {"/real", "//a/./b/", Grammar::posix, "/real/a/./b/"},
      {"/real", "/", Grammar::posix, "/real"},
      {"/real", "", Grammar::posix, "/real"},
      {R"(C:\real)", R"(/\a/b)", Grammar::windows, R"(C:\real\a/b)"},
  };
  for (const auto& c : cases) {
    std::string out = c.out;
    tvq::path::push_rest(out, c.rest, c.grammar);
    EXPECT_EQ(out, c.expected) << c.out << " + " << c.rest;
  }
}

TEST(KeyForm, BothGrammars) {
  // A relative path is joined to cwd and normalized; under posix a backslash belongs to the name,
  // and under windows case is kept while "/" becomes "\".
  struct Case {
    const char* path;
    const char* cwd;
    Grammar grammar;
    const char* expected;
  } cases[] = {
      {"src/../a.py", "/proj", Grammar::posix, "/proj/a.py"},
      {"/x//y/./z/", "/proj", Grammar::posix, "/x/y/z"},
      {R"(a\B.py)", "/proj", Grammar::posix, R"(/proj/a\B.py)"},
      {R"(Src/A.PY)", R"(C:\Proj)", Grammar::windows, R"(C:\Proj\Src\A.PY)"},
      {"//Server/Share/X", R"(C:\Proj)", Grammar::windows, R"(\\Server\Share\X)"},
      // "/" read as "\" before the prefix is parsed: this one becomes verbatim.
      {"//?/c:/x", R"(C:\Proj)", Grammar::windows, R"(C:\x)"},
      {R"(\\?\C:\A\..\\B)", R"(C:\Proj)", Grammar::windows, R"(\\?\C:\A\..\B)"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_form(c.path, c.cwd, c.grammar), c.expected) << c.path;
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
  // With both directories empty, relative paths stay relative, as "a\..\D:x\..\y" giving "y"
  // shows, and each expected value must pass through unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(make_absolute(c.path, "", "", c.grammar), c.expected) << c.path;
    EXPECT_EQ(make_absolute(c.expected, "", "", c.grammar), c.expected) << c.path << ", second pass";
  }
  // ".." stops at the root, so "../../x" from "/a" gives "/x".
  EXPECT_EQ(make_absolute("../../x", "/a", "/a", Grammar::posix), "/x");
  EXPECT_EQ(make_absolute("x", "/a", "/b/c", Grammar::posix), "/b/c/x");
  // An absolute path inside cwd is moved under canonical_cwd, so "/a/x" with cwd "/a" and
  // canonical "/b/c" gives "/b/c/x".
  EXPECT_EQ(make_absolute("/a/x", "/a", "/b/c", Grammar::posix), "/b/c/x");
  EXPECT_EQ(make_absolute("/a", "/a", "/b/c", Grammar::posix), "/b/c");
  // An empty path gives the canonical directory itself.
  EXPECT_EQ(make_absolute("", "/a", "/b", Grammar::posix), "/b");
}

// A name that looks like a drive ("D:x") stays a name when the path lies in
// the current directory, so a second pass gives the same path.
TEST(MakeAbsolute, IsIdempotentForNamesThatLookLikeDrives) {
  const char* cwd = R"(C:\work)";
  // The four paths all name D:x under C:\work in different spellings, and for each one the second
  // pass must equal the first.
  for (const char* path : {R"(.\D:x)", R"(C:\work\D:x)", R"(C:\work\.\D:x\..\E:)", R"(\\?\C:\work\D:x)"}) {
    const std::string once = make_absolute(path, cwd, cwd, Grammar::windows);
    EXPECT_EQ(make_absolute(once, cwd, cwd, Grammar::windows), once) << path;
  }
  EXPECT_EQ(make_absolute(R"(.\D:x)", cwd, cwd, Grammar::windows), R"(C:\work\D:x)");
  // With a verbatim canonical directory, a plain path already under cwd still comes back
  // unchanged.
  EXPECT_EQ(make_absolute(R"(C:\work\D:x)", cwd, R"(\\?\C:\work)", Grammar::windows), R"(C:\work\D:x)");
}

// A second pass changes nothing also where the path reaches the current
// directory only once rebuilt, or the two directories differ.
TEST(MakeAbsolute, IsIdempotent) {
  // In "/x/../link/y" the cwd "/link" shows up only once ".." is resolved, and the result is then
  // moved under the canonical "/real", giving "/real/y".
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
  // A relative path from an absolute base has no answer, while an absolute path from a relative
  // base or from another drive comes back as is; the same path as the base gives "", and "/x" from
  // "/x/y/z" climbs twice.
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

}  // namespace
