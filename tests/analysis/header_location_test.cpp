#include "analysis/header_location.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tvq {
namespace {

// Copies the views into strings so they compare against Lines literals.
std::vector<std::string> lines_of(const HeaderLocation& location) {
  return {location.lines.begin(), location.lines.end()};
}

// The mentions as "line:text" for compact comparison.
std::vector<std::string> mentions_of(const HeaderLocation& location) {
  std::vector<std::string> out;
  for (const CopyrightMention& m : location.mentions) {
    out.push_back(std::to_string(m.line_index) + ":" + std::string(m.comment_text));
  }
  return out;
}

using Lines = std::vector<std::string>;

// Each text starts with code. A vertical tab counts as code, and in rust "#!" followed by "["
// after white space is an attribute, not a shebang. The area then has no lines and no mentions,
// the expected line stays 0 and layout_ok stays true.
TEST(LocateHeader, EmptyAreaWhenTheTextBeginsWithCode) {
  const struct {
    std::string text;
    Language language;
  } cases[] = {
      {"", Language::python},
      {"import os\n# Copyright (C) 2020, X.\n", Language::python},
      {"#include <x.h>\n", Language::c},
      {"\vint x;\n", Language::cpp},
      {"#![deny(warnings)]\n// Copyright (C) 2020, X.\n", Language::rust},
      {"#!\n  [attr]\n// Copyright (C) 2020, X.\n", Language::rust},
  };
  for (const auto& c : cases) {
    const HeaderLocation location = locate_header(c.text, c.language);
    EXPECT_TRUE(location.mentions.empty()) << c.text;
    EXPECT_TRUE(location.lines.empty()) << c.text;
    EXPECT_EQ(location.copyright_line, 0u) << c.text;
    EXPECT_TRUE(location.layout_ok) << c.text;
    EXPECT_FALSE(location.ambiguous) << c.text;
    EXPECT_FALSE(location.bare_carriage_return) << c.text;
  }
}

// The area stops before "import os" and keeps the empty line above it. The word below the code is
// never reported as a mention.
TEST(LocateHeader, PythonHeaderLinesAndMention) {
  const std::string text = "# Copyright (C) 2024, Ada.\n\n# Licensed.\n\nimport os\n# Copyright later\n";
  const HeaderLocation location = locate_header(text, Language::python);
  EXPECT_EQ(mentions_of(location), Lines{"0:Copyright (C) 2024, Ada."});
  EXPECT_EQ(lines_of(location), (Lines{"# Copyright (C) 2024, Ada.\n", "\n", "# Licensed.\n", "\n"}));
  EXPECT_EQ(location.copyright_line, 0u);
  EXPECT_TRUE(location.layout_ok);
  // Views point into the text itself when nothing needed normalising.
  EXPECT_EQ(location.mentions[0].comment_text.data(), text.data() + 2);
  EXPECT_EQ(location.normalized_area, nullptr);
}

struct PrologueCase {
  const char* what;
  std::string text;
  Language language;
  uint64_t copyright_line;
  bool layout_ok;
};

// Each prologue line moves the expected line down, and the separating empty line moves it once
// more. For example a shebang, a coding line and an empty line give 3. A plain comment is no
// prologue, so it gives 0. "//go:buildx", and a shebang after an empty line, are not prologue
// lines. A line of blanks is not the empty line, so it leaves the expected line at 1 with a bad
// layout.
TEST(LocateHeader, PrologueAndExpectedLine) {
  const PrologueCase cases[] = {
      {"python shebang, coding, empty line",
       "#!/usr/bin/python\n# coding: utf-8\n\n# Copyright (C) 2024, A.\n", Language::python, 3, true},
      {"python coding line alone", "# -*- coding: latin-1 -*-\n\n# Copyright (C) 2024, A.\n",
       Language::python, 2, true},
      {"python coding on line 2 after a comment", "# hi\n# coding=utf-8\n\n# Copyright (C) 2024, A.\n",
       Language::python, 3, true},
      {"python plain comment first", "# hi\n\n# Copyright (C) 2024, A.\n", Language::python, 0, true},
      {"bash shebang directly followed by copyright", "#!/bin/bash\n# Copyright (C) 2024, A.\n",
       Language::bash, 1, false},
      {"bash shebang only", "#!/bin/bash\n", Language::bash, 1, false},
      {"bash shebang without line feed", "#!/bin/sh", Language::bash, 1, false},
      {"bash shebang after an empty line is a comment", "\n#!/bin/bash\n", Language::bash, 0, true},
      {"javascript shebang", "#!/usr/bin/env node\n\n// Copyright (C) 2024, A.\n", Language::javascript, 2,
       true},
      {"rust shebang", "#!/usr/bin/env run-cargo-script\n\n// Copyright (C) 2024, A.\n", Language::rust, 2,
       true},
      {"go build constraints", "//go:build linux\n// +build linux\n\n// Copyright (C) 2024, A.\n",
       Language::go, 3, true},
      {"go constraint followed by a letter", "//go:buildx\n\n// Copyright (C) 2024, A.\n", Language::go, 0,
       true},
      {"go constraint ending the area", "//go:build linux\n//go:build", Language::go, 1, false},
      {"go constraints only", "//go:build a\n// +build\tb\n", Language::go, 2, false},
      {"swift tools version", "// swift-tools-version:5.9\n\n// Copyright (C) 2024, A.\n", Language::swift, 2,
       true},
      {"swift tools version without blank", "//swift-tools-version:5.9\n// Copyright (C) 2024, A.\n",
       Language::swift, 1, false},
      {"c has no shebang", "// Copyright (C) 2024, A.\n", Language::c, 0, true},
      {"prologue then a line of blanks", "#!/bin/sh\n  \n# Copyright (C) 2024, A.\n", Language::bash, 1,
       false},
  };
  for (const PrologueCase& c : cases) {
    const HeaderLocation location = locate_header(c.text, c.language);
    EXPECT_EQ(location.copyright_line, c.copyright_line) << c.what;
    EXPECT_EQ(location.layout_ok, c.layout_ok) << c.what;
  }
}

TEST(LocateHeader, ShebangIsNoMentionAndIsCounted) {
  const HeaderLocation location =
      locate_header("#!/bin/sh Copyright\n\n# Copyright (C) 2024, A.\n\necho\n", Language::bash);
  EXPECT_EQ(mentions_of(location), Lines{"2:Copyright (C) 2024, A."});
  // The same line in go is no shebang; "#" is no go comment, so the area is empty.
  EXPECT_TRUE(locate_header("#!/bin/sh\n// Copyright (C) 2024, A.\n", Language::go).lines.empty());
}

// With "#" the word must follow "# " exactly. With "//" any comment holding the word is a mention,
// and the match is case-sensitive. After "// " the text that follows is reported, one blank
// removed; other comment forms, such as "//\t" or "///", are reported whole with their marker.
// Indentation and a trailing CR LF are dropped.
TEST(LocateHeader, LineCommentMentionTest) {
  const struct {
    std::string line;
    Language language;
    std::vector<std::string> mentions;
  } cases[] = {
      {"# Copyright (C) 2024, A.", Language::python, {"0:Copyright (C) 2024, A."}},
      {"#Copyright (C) 2024, A.", Language::python, {}},
      {"#  Copyright (C) 2024, A.", Language::bash, {}},
      {"// Copyright (C) 2024, A.", Language::rust, {"0:Copyright (C) 2024, A."}},
      {"//Copyright x", Language::c, {"0://Copyright x"}},
      {"//  Copyright x", Language::go, {"0: Copyright x"}},
      {"//\tCopyright x", Language::cpp, {"0://\tCopyright x"}},
      {"/// Copyright x", Language::rust, {"0:/// Copyright x"}},
      {"//! Copyright x", Language::rust, {"0://! Copyright x"}},
      {"//!/ Copyright x", Language::rust, {}},
      {"//\xE3\x80\x80"
       "Copyright x",
       Language::swift,
       {"0://\xE3\x80\x80"
        "Copyright x"}},
      {"// Copyrighted", Language::javascript, {"0:Copyrighted"}},
      {"// copyright x", Language::javascript, {}},
      {"  // Copyright x\r\n", Language::typescript, {"0:Copyright x"}},
  };
  for (const auto& c : cases) {
    // A line feed is appended so each line ends the way a file line does.
    EXPECT_EQ(mentions_of(locate_header(c.line + "\n", c.language)), c.mentions) << c.line;
  }
}

// A block comment holding the word is one mention at the line where it starts, with its delimiters
// included.
TEST(LocateHeader, BlockComments) {
  // A block comment holding the word is one mention, delimiters included.
  EXPECT_EQ(mentions_of(locate_header("\n/* Licensed.\n * Copyright 2020 */\n// Copyright (C) 2024, A.\n",
                                      Language::javascript)),
            (Lines{"1:/* Licensed.\n * Copyright 2020 */", "3:Copyright (C) 2024, A."}));
  // Nested comments: one comment in rust and swift; in c the first "*/" ends it.
  const std::string nested = "/* outer /* inner */ Copyright */\n// tail\n";
  for (Language language : {Language::rust, Language::swift}) {
    const HeaderLocation location = locate_header(nested, language);
    EXPECT_EQ(mentions_of(location), Lines{"0:/* outer /* inner */ Copyright */"}) << to_string(language);
    // One line for the whole nested comment and one for "// tail".
    EXPECT_EQ(location.lines.size(), 2u) << to_string(language);
  }
  for (Language language : {Language::c, Language::go, Language::javascript}) {
    const HeaderLocation location = locate_header(nested, language);
    EXPECT_TRUE(location.mentions.empty()) << to_string(language);
    EXPECT_EQ(lines_of(location), Lines{"/* outer /* inner */ "}) << to_string(language);
  }
  // Every level must close in rust; the text after the last close is code.
  const std::string deep = "/* a /* b /* c */ d */ e */ Copyright\n";
  EXPECT_EQ(lines_of(locate_header(deep, Language::rust)), Lines{"/* a /* b /* c */ d */ e */ "});
  EXPECT_FALSE(locate_header(deep, Language::rust).ambiguous);
  EXPECT_TRUE(locate_header("/* a /* b /* c */ d */\n", Language::swift).ambiguous);
  // A comment followed on the same line by a copyright comment.
  EXPECT_EQ(mentions_of(locate_header("/* x */ // Copyright (C) 2024, A.\n", Language::c)),
            Lines{"0:Copyright (C) 2024, A."});
  // "/*/" does not close itself; "/**/" is a whole comment.
  EXPECT_TRUE(locate_header("/*/ Copyright", Language::c).ambiguous);
  EXPECT_EQ(lines_of(locate_header("/**/\nint x;", Language::c)), Lines{"/**/\n"});
  // Python and bash have no block comments.
  EXPECT_TRUE(locate_header("/* Copyright */\n", Language::python).lines.empty());
}

// An unclosed block comment makes the area reach the end of the text and sets ambiguous. The word
// inside the open comment is no mention, so only the earlier line comment is kept.
TEST(LocateHeader, UnterminatedBlockCommentIsAmbiguous) {
  const std::string text = "// Copyright (C) 2024, A.\n/* open Copyright\n\ncode();\n";
  for (Language language : {Language::c, Language::rust}) {
    const HeaderLocation location = locate_header(text, language);
    EXPECT_TRUE(location.ambiguous);
    EXPECT_EQ(mentions_of(location), Lines{"0:Copyright (C) 2024, A."});
    // The whole text is four lines, the last empty one included.
    EXPECT_EQ(location.lines.size(), 4u);  // the whole text
  }
  // In rust a nested opening left unclosed keeps the comment open.
  EXPECT_TRUE(locate_header("/* a /* b */\n", Language::rust).ambiguous);
  EXPECT_FALSE(locate_header("/* a /* b */\n", Language::c).ambiguous);
}

// The two characters only set ambiguous when they fall inside the header area of javascript or
// typescript. In code below the area, or in rust, they do not.
TEST(LocateHeader, LineSeparatorsMatterOnlyAtTheTopOfJavascriptAndTypescript) {
  const std::string in_comment = "// Copyright (C) 2024, A.\xE2\x80\xA8\n";
  const std::string in_code = "// Copyright (C) 2024, A.\nx = '\xE2\x80\xA9';\n";
  EXPECT_TRUE(locate_header(in_comment, Language::javascript).ambiguous);
  EXPECT_TRUE(locate_header("// x\xE2\x80\xA9\n", Language::typescript).ambiguous);
  EXPECT_FALSE(locate_header(in_code, Language::javascript).ambiguous);
  EXPECT_FALSE(locate_header(in_comment, Language::rust).ambiguous);
}

// CR LF pairs become line feeds in the area lines, and mention text loses the carriage return, yet
// bare_carriage_return stays false.
TEST(LocateHeader, CarriageReturns) {
  const HeaderLocation crlf =
      locate_header("// Copyright (C) 2024, A.\r\n\r\n// Notice.\r\n\r\nint x;\r\n", Language::c);
  EXPECT_FALSE(crlf.bare_carriage_return);
  EXPECT_EQ(mentions_of(crlf), Lines{"0:Copyright (C) 2024, A."});
  EXPECT_EQ(lines_of(crlf), (Lines{"// Copyright (C) 2024, A.\n", "\n", "// Notice.\n", "\n"}));
  // Copies keep the normalised lines alive.
  const HeaderLocation copy = crlf;
  EXPECT_EQ(lines_of(copy), lines_of(crlf));

  // A carriage return alone splits the area into lines and sets the flag, while the mention text
  // keeps the carriage return and runs on to "more".
  const HeaderLocation bare = locate_header("# Copyright (C) 2024, A.\rmore\n\nx = 1\n", Language::python);
  EXPECT_TRUE(bare.bare_carriage_return);
  EXPECT_EQ(lines_of(bare), (Lines{"# Copyright (C) 2024, A.\n", "more\n", "\n"}));
  EXPECT_EQ(mentions_of(bare), Lines{"0:Copyright (C) 2024, A.\rmore"});
  // A carriage return in the code below the area is never seen.
  EXPECT_FALSE(locate_header("# x\n\ny = 1\r", Language::python).bare_carriage_return);
}

// An indented comment is still a mention on its own line, and its line view keeps the indentation.
TEST(LocateHeader, IndentedCommentIsAMentionOnItsLine) {
  const HeaderLocation location = locate_header("   # Copyright (C) 2024, A.\n", Language::python);
  EXPECT_EQ(mentions_of(location), Lines{"0:Copyright (C) 2024, A."});
  EXPECT_EQ(lines_of(location), Lines{"   # Copyright (C) 2024, A.\n"});
}

// Inputs range from short headers to 200000 comment or mention lines, plus CR LF, prologues and an
// unclosed comment. They check that bounding never changes the outcome.
TEST(LocateHeader, BoundedReachKeepsWhatTheCallerReads) {
  std::string go_run;
  for (int i = 0; i < 5; ++i) go_run += "//go:build linux\n";
  std::string many_comments;
  for (int i = 0; i < 200000; ++i) many_comments += "#\n";
  std::string many_mentions;
  for (int i = 0; i < 200000; ++i) many_mentions += "# Copyright x\n";
  const struct {
    std::string text;
    Language language;
  } cases[] = {
      {"# Copyright (C) 2024, A.\n\n# Licensed.\n# More.\n\nimport os\n", Language::python},
      {"#!/usr/bin/python\n# coding: utf-8\n\n# Copyright (C) 2024, A.\n\n# N.\n#\n# M.\n", Language::python},
      {"#!/bin/bash\n", Language::bash},
      {go_run + "\n// Copyright (C) 2024, A.\n\n// N.\n// M.\n", Language::go},
      {go_run + "// Copyright (C) 2024, A.\n", Language::go},
      {"// Copyright a\r\n\r\n// Copyright b\r\n/* Copyright c */\n// d\n", Language::c},
      {"/* unterminated Copyright\n\n\n", Language::rust},
      {many_comments, Language::python},
      {"\n\n# Copyright (C) 2024, A.\n" + many_mentions, Language::python},
  };
  for (const auto& c : cases) {
    const HeaderLocation whole = locate_header(c.text, c.language);
    for (const uint64_t after : {uint64_t{0}, uint64_t{1}, uint64_t{3}}) {
      for (const size_t mentions : {size_t{0}, size_t{1}, size_t{2}}) {
        const HeaderLocation bounded = locate_header(c.text, c.language, {after, mentions});
        const std::string what = c.text.substr(0, 40) + " after " + std::to_string(after);
        EXPECT_EQ(bounded.copyright_line, whole.copyright_line) << what;
        EXPECT_EQ(bounded.layout_ok, whole.layout_ok) << what;
        EXPECT_EQ(bounded.ambiguous, whole.ambiguous) << what;
        EXPECT_EQ(bounded.bare_carriage_return, whole.bare_carriage_return) << what;
        // For the go case with a blank, the expected line is 6, so a bound of 1 keeps min(total,
        // 8) lines.
        const size_t lines = std::min<size_t>(whole.lines.size(), whole.copyright_line + 1 + after);
        EXPECT_EQ(bounded.lines,
                  std::vector<std::string_view>(whole.lines.begin(), whole.lines.begin() + lines))
            << what;
        // Only the first mentions, in their order, survive the bound.
        const size_t kept = std::min(whole.mentions.size(), mentions);
        EXPECT_EQ(bounded.mentions,
                  std::vector<CopyrightMention>(whole.mentions.begin(), whole.mentions.begin() + kept))
            << what;
      }
    }
  }
}

}  // namespace
}  // namespace tvq
