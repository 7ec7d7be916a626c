/*
 * Tests the language table: mapping paths to languages by extension, deciding whether a path falls
 * in a selection of languages, parsing language names, per-language comment syntax, and the
 * shebang rule. Recognition looks only at the extension of the final path component,
 * case-sensitively, and the Grammar parameter switches separator rules for Windows paths.
 */
#include "analysis/language.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tvq::Language;
using tvq::path::Grammar;

// Only the text after the last dot of the last component counts. A name that is only '.py' is
// Python, while a bare 'py' or a trailing dot is not; 'x.tar.gz' is judged by 'gz'; upper-case
// '.H' and '.C' mean C++. A final '..' names no file, a final '.' is passed over, and bytes that
// are not UTF-8 in the stem do not block recognition.
TEST(LanguageForPath, RecognisesByExtensionOnly) {
  struct Case {
    const char* path;
    std::optional<Language> expected;
  } cases[] = {
      {"main.py", Language::python}, {"a.b.py", Language::python}, {".py", Language::python},
      {"py", std::nullopt}, {"Makefile", std::nullopt}, {"x.", std::nullopt}, {"x.tar.gz", std::nullopt},
      {"x.PY", std::nullopt}, {"x.Py", std::nullopt}, {"x.h", Language::c}, {"x.c", Language::c},
      {"x.H", Language::cpp}, {"x.C", Language::cpp}, {"x.c++", Language::cpp}, {"x.h++", Language::cpp},
      {"x.inl", Language::cpp}, {"x.tpp", Language::cpp}, {"x.sh", Language::bash}, {"x.bash", Language::bash},
      {"x.mts", Language::typescript}, {"x.cjs", Language::javascript}, {"x.rs", Language::rust},
      {"x.go", Language::go}, {"x.swift", Language::swift}, {"dir.py/main", std::nullopt},
      {"a.py/..", std::nullopt}, {"a.py/.", Language::python}, {"/", std::nullopt},
      {"bad\xFF.py", Language::python},
  };
  for (const auto& c : cases) EXPECT_EQ(tvq::language_for_path(c.path), c.expected) << c.path;
}

// With the Windows grammar, backslashes separate components, and a drive root or a bare drive
// names no file.
TEST(LanguageForPath, WindowsGrammar) {
  EXPECT_EQ(tvq::language_for_path(R"(src.py\main)", Grammar::windows), std::nullopt);
  EXPECT_EQ(tvq::language_for_path(R"(src\a.py\..)", Grammar::windows), std::nullopt);
  EXPECT_EQ(tvq::language_for_path(R"(src\a.py\.)", Grammar::windows), Language::python);
  EXPECT_EQ(tvq::language_for_path(R"(C:\)", Grammar::windows), std::nullopt);
  EXPECT_EQ(tvq::language_for_path("C:", Grammar::windows), std::nullopt);
}

// 'x.h', which language_for_path reports as C, is still selected by a C++ selection, but a file
// named only '.h' is not. Neither 'x.H' nor 'x.hh' is selected by C, and an empty selection
// matches nothing.
TEST(IsLanguageSelected, HeaderFilesAndSelections) {
  using L = std::vector<Language>;
  EXPECT_TRUE(tvq::is_language_selected("x.h", L{Language::cpp}));
  EXPECT_FALSE(tvq::is_language_selected("x.h", L{Language::python}));
  EXPECT_FALSE(tvq::is_language_selected(".h", L{Language::cpp}));
  EXPECT_TRUE(tvq::is_language_selected(".h", L{Language::c}));
  EXPECT_FALSE(tvq::is_language_selected("x.H", L{Language::c}));
  EXPECT_FALSE(tvq::is_language_selected("x.hh", L{Language::c}));
  EXPECT_FALSE(tvq::is_language_selected("Makefile", L{Language::python, Language::c}));
  EXPECT_FALSE(tvq::is_language_selected("x.py", L{}));
}

// Names and aliases such as 'c++' and 'shell' parse. Exact mode rejects case differences with an
// 'invalid variant' message, ignore_ascii_case accepts them, and an empty name is rejected.
TEST(LanguageFromName, NamesAliasesAndCase) {
  EXPECT_EQ(tvq::language_from_name("c++", tvq::NameCase::exact).value(), Language::cpp);
  EXPECT_EQ(tvq::language_from_name("shell", tvq::NameCase::exact).value(), Language::bash);
  auto bad = tvq::language_from_name("Python", tvq::NameCase::exact);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid variant: Python");
  EXPECT_EQ(tvq::language_from_name("Python", tvq::NameCase::ignore_ascii_case).value(), Language::python);
  EXPECT_EQ(tvq::language_from_name("SHELL", tvq::NameCase::ignore_ascii_case).value(), Language::bash);
  EXPECT_EQ(tvq::language_from_name("", tvq::NameCase::exact).error(), "invalid variant: ");
}

// Rust and Swift block comments nest while C++ ones do not; to_string gives the canonical name and
// language_name carries the alias separately.
TEST(LanguageTable, MarkersAndBlockComments) {
  EXPECT_EQ(tvq::line_comment_marker(Language::python), "#");
  EXPECT_EQ(tvq::line_comment_marker(Language::bash), "#");
  EXPECT_EQ(tvq::line_comment_marker(Language::go), "//");
  EXPECT_FALSE(tvq::has_block_comments(Language::python));
  EXPECT_TRUE(tvq::has_block_comments(Language::c));
  EXPECT_TRUE(tvq::nests_block_comments(Language::rust));
  EXPECT_TRUE(tvq::nests_block_comments(Language::swift));
  EXPECT_FALSE(tvq::nests_block_comments(Language::cpp));
  EXPECT_EQ(tvq::to_string(Language::cpp), "cpp");
  EXPECT_EQ(tvq::language_name(Language::cpp).alias, "c++");
}

// A shebang needs '#!' at the very first byte, so a leading space disqualifies it, and Go, C and
// C++ never have one. For Rust, '#!' followed by whitespace and '[' is an attribute, and '#!'
// followed by a comment opener is not a shebang either.
TEST(IsShebangLine, PerLanguageRules) {
  for (Language l : {Language::python, Language::bash, Language::javascript, Language::typescript, Language::swift})
    EXPECT_TRUE(tvq::is_shebang_line("#!/usr/bin/env x\n", l));
  for (Language l : {Language::go, Language::c, Language::cpp}) EXPECT_FALSE(tvq::is_shebang_line("#!/bin/x", l));
  EXPECT_FALSE(tvq::is_shebang_line("#", Language::python));
  EXPECT_FALSE(tvq::is_shebang_line(" #!/bin/sh", Language::bash));
  EXPECT_FALSE(tvq::is_shebang_line("#![allow(x)]", Language::rust));
  EXPECT_FALSE(tvq::is_shebang_line("#!  [allow(x)]", Language::rust));
  EXPECT_FALSE(tvq::is_shebang_line("#!//x", Language::rust));
  EXPECT_FALSE(tvq::is_shebang_line("#!/*x*/", Language::rust));
  // Any other text after '#!', or none at all, makes a Rust shebang.
  EXPECT_TRUE(tvq::is_shebang_line("#!/usr/bin/run", Language::rust));
  EXPECT_TRUE(tvq::is_shebang_line("#!", Language::rust));
  // The whitespace skipped before '[' includes line breaks, so this is an attribute, while '#!'
  // followed only by a line feed is a shebang.
  EXPECT_FALSE(tvq::is_shebang_line("#!\n[x]", Language::rust));
  EXPECT_TRUE(tvq::is_shebang_line("#!\n", Language::rust));
  EXPECT_FALSE(tvq::is_shebang_line("#!\xE2\x80\xA8[x]", Language::rust));
}

}  // namespace
