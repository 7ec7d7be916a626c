#include "analysis/header_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tvq {
namespace {

// Every case shares this template: two accepted notices (a three-line one whose middle line is
// empty, and a one-line one without a final line feed) and the accepted year range 2020 to 2025.
HeaderTemplate make_template() {
  HeaderTemplate tmpl;
  tmpl.owner = "Ada Lovelace";
  tmpl.notices = {"Licensed under the Example License.\n\nSee LICENSE for details.\n", "Public domain."};
  tmpl.expected_header = "unused by the analysis";
  tmpl.first_year = 2020;
  tmpl.current_year = 2025;
  return tmpl;
}

// The copyright line for `years`, with its line feed.
std::string copyright(const std::string& marker, const std::string& years,
                      const std::string& owner = "Ada Lovelace") {
  return marker + " Copyright (C) " + years + ", " + owner + ".\n";
}

// The first notice, written as comments.
std::string notice(const std::string& marker) {
  // The notice's empty middle line is written as a bare empty line, not as the marker alone, so
  // this matches the first template notice.
  return marker + " Licensed under the Example License.\n\n" + marker + " See LICENSE for details.\n";
}

// With "//" and the default years this is 42 + 1 + 68 = 111 bytes, which is the index the
// undecodable case expects in its message.
std::string header(const std::string& marker, const std::string& years = "2020-2025") {
  return copyright(marker, years) + "\n" + notice(marker);
}

// A null code expects neither a diagnostic nor a year_fix. An empty message skips the message
// comparison. fixable also decides whether a year_fix must be present.
struct Expect {
  const char* code = nullptr;  // none: no finding
  uint64_t line = 0;
  std::string message = {};  // empty: not compared
  bool fixable = false;
};

struct Case {
  const char* what;
  std::string path;
  std::string bytes;
  Expect expect;
};

// Runs one table case against the shared template and reports each mismatch with the case's
// description.
void check(const Case& c) {
  const HeaderFinding finding = analyze_source(c.bytes, make_template(), c.path);
  if (c.expect.code == nullptr) {
    // gtest evaluates the streamed message only when the expectation fails, so the diagnostic is
    // dereferenced only when it is present.
    EXPECT_FALSE(finding.diagnostic.has_value())
        << c.what << ": " << finding.diagnostic->code << " " << finding.diagnostic->message;
    EXPECT_FALSE(finding.year_fix.has_value()) << c.what;
    return;
  }
  ASSERT_TRUE(finding.diagnostic.has_value()) << c.what;
  const Diagnostic& d = *finding.diagnostic;
  EXPECT_EQ(d.path, c.path) << c.what;
  EXPECT_EQ(d.code, c.expect.code) << c.what;
  EXPECT_EQ(d.line, c.expect.line) << c.what;
  // Every diagnostic in these tables points at column 1.
  EXPECT_EQ(d.column, 1u) << c.what;
  if (!c.expect.message.empty()) {
    EXPECT_EQ(d.message, c.expect.message) << c.what;
  }
  EXPECT_EQ(d.fixable, c.expect.fixable) << c.what;
  // A year_fix must be present exactly when the diagnostic claims to be fixable.
  EXPECT_EQ(finding.year_fix.has_value(), c.expect.fixable) << c.what;
}

const char* const kMalformed = "malformed, misplaced, or ambiguous header";
const char* const kNoBlank = "expected one blank line between copyright and license notice";

// Accepted layouts include a shebang or prologue line followed by one empty line, a leading
// byte-order mark, CR LF line ends, the one-line notice without a line feed, and notice lines with
// no blank after the marker.
TEST(AnalyzeSource, RightHeadersGiveNoFinding) {
  const Case cases[] = {
      {"python at line 1", "a.py", header("#") + "import os\n", {}},
      {"rust at line 1", "src/lib.rs", header("//") + "fn main() {}\n", {}},
      {"bash after shebang and empty line", "run.sh", "#!/bin/bash\n\n" + header("#") + "echo\n", {}},
      {"typescript after shebang", "cli.ts", "#!/usr/bin/env node\n\n" + header("//"), {}},
      {"single current year", "x.c", header("//", "2025"), {}},
      {"CR LF throughout",
       "x.go",
       "// Copyright (C) 2025, Ada Lovelace.\r\n\r\n// Licensed under the Example License.\r\n//\r\n"
       "// See LICENSE for details.\r\n\r\npackage x\r\n",
       {}},
      {"second notice, last line without line feed",
       "x.cpp",
       copyright("//", "2025") + "\n// Public domain.",
       {}},
      {"second notice followed by code",
       "x.hpp",
       copyright("//", "2025") + "\n// Public domain.\nint x;\n",
       {}},
      {"notice without blank after the marker, empty line as marker and blank",
       "x.py",
       copyright("#", "2025") +
           "\n#Licensed under the Example License.\n# \n#See LICENSE for details.\nx = 1\n",
       {}},
      {"python coding line prologue", "x.py", "# -*- coding: utf-8 -*-\n\n" + header("#"), {}},
      {"go build constraint prologue", "x.go", "//go:build linux\n\n" + header("//") + "package x\n", {}},
      {"swift tools line prologue", "Package.swift", "// swift-tools-version:5.9\n\n" + header("//"), {}},
      {"byte-order mark before the header", "x.js", "\xEF\xBB\xBF" + header("//"), {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(AnalyzeSource, RuleChain) {
  const Case cases[] = {
      // TVQ007
      {"undecodable",
       "x.rs",
       header("//") + "\xC0\x80",
       {"TVQ007", 1, "unable to decode source: invalid utf-8 sequence of 1 bytes from index 111"}},
      {"undecodable python declaration",
       "x.py",
       "# coding: koi8-r\n" + header("#"),
       {"TVQ007", 1, "unable to decode source: unsupported source encoding: koi8-r"}},
      // TVQ001
      {"empty python file", "x.py", "", {"TVQ001", 1, "missing legal header"}},
      {"empty c file", "x.c", "", {"TVQ001", 1, "missing legal header"}},
      {"only code", "x.py", "import os\n", {"TVQ001", 1, "missing legal header"}},
      {"only a shebang", "x.sh", "#!/bin/bash\n", {"TVQ001", 2, "missing legal header"}},
      {"shebang and empty line", "x.sh", "#!/bin/bash\n\n", {"TVQ001", 3, "missing legal header"}},
      {"python, two blanks after the marker is no mention",
       "x.py",
       "#  Copyright (C) 2025, Ada Lovelace.\n",
       {"TVQ001", 1}},
      // TVQ006, malformed
      {"directly after a shebang", "x.sh", "#!/bin/bash\n" + header("#"), {"TVQ006", 2, kMalformed}},
      {"indented", "x.py", "  " + header("#"), {"TVQ006", 1, kMalformed}},
      {"trailing blanks", "x.py", "# Copyright (C) 2025, Ada Lovelace.  \n\n" + notice("#"), {"TVQ006", 1}},
      {"two blanks after //",
       "x.rs",
       "//  Copyright (C) 2025, Ada Lovelace.\n\n" + notice("//"),
       {"TVQ006", 1}},
      {"block comment", "x.c", "/* Copyright (C) 2025, Ada Lovelace. */\n\n" + notice("//"), {"TVQ006", 1}},
      {"empty first line", "x.py", "\n" + header("#"), {"TVQ006", 2, kMalformed}},
      {"second mention in the notice",
       "x.py",
       header("#") + "# Copyright notice kept for history.\n",
       {"TVQ006", 1, kMalformed}},
      {"block comment with the word below a right header",
       "x.js",
       header("//") + "/* Copyright of the bundled parser */\n",
       {"TVQ006", 1, kMalformed}},
      {"bare carriage return",
       "x.py",
       "# Copyright (C) 2025, Ada Lovelace.\n\n# Licensed\runder\n",
       {"TVQ006", 1, kMalformed}},
      {"unterminated block comment", "x.c", header("//") + "/* open\n", {"TVQ006", 1, kMalformed}},
      {"line separator in a javascript header",
       "x.mjs",
       "// Copyright (C) 2025, Ada Lovelace.\n\n// Public domain.\xE2\x80\xA8\n",
       {"TVQ006", 1, kMalformed}},
      {"not matching the expression",
       "x.py",
       "# Copyright (C) 25, Ada Lovelace.\n\n" + notice("#"),
       {"TVQ006", 1}},
      {"missing final period", "x.py", "# Copyright (C) 2025, Ada Lovelace\n\n" + notice("#"), {"TVQ006", 1}},
      {"lower-case (c)", "x.py", "# Copyright (c) 2025, Ada Lovelace.\n\n" + notice("#"), {"TVQ006", 1}},
      {"triple slash mention",
       "x.rs",
       "/// Copyright (C) 2025, Ada Lovelace.\n\n" + notice("//"),
       {"TVQ006", 1}},
      // TVQ002
      {"owner in other case",
       "x.py",
       copyright("#", "2025", "ada lovelace") + "\n" + notice("#"),
       {"TVQ002", 1, "copyright owner is 'ada lovelace'; expected 'Ada Lovelace'"}},
      {"empty owner",
       "x.py",
       copyright("#", "2025", "") + "\n" + notice("#"),
       {"TVQ002", 1, "copyright owner is ''; expected 'Ada Lovelace'"}},
      // TVQ003
      {"start before first year",
       "x.py",
       header("#", "2019"),
       {"TVQ003", 1, "copyright year '2019' is outside the accepted range"}},
      {"start after current year",
       "x.py",
       header("#", "2026"),
       {"TVQ003", 1, "copyright year '2026' is outside the accepted range"}},
      {"end before start",
       "x.py",
       header("#", "2023-2021"),
       {"TVQ003", 1, "copyright year '2023-2021' is outside the accepted range"}},
      {"end after current year",
       "x.py",
       header("#", "2021-2026"),
       {"TVQ003", 1, "copyright year '2021-2026' is outside the accepted range"}},
      // TVQ006, no blank line
      {"notice directly after", "x.py", copyright("#", "2025") + notice("#"), {"TVQ006", 2, kNoBlank}},
      {"line of blanks after",
       "x.py",
       copyright("#", "2025") + "   \n" + notice("#"),
       {"TVQ006", 2, kNoBlank}},
      {"marker alone after",
       "x.rs",
       copyright("//", "2025") + "//\n" + notice("//"),
       {"TVQ006", 2, kNoBlank}},
      {"copyright line last of the area",
       "x.py",
       copyright("#", "2025") + "x = 1\n",
       {"TVQ006", 2, kNoBlank}},
      {"copyright line last in the file",
       "x.sh",
       "#!/bin/sh\n\n" + copyright("#", "2025"),
       {"TVQ006", 4, kNoBlank}},
      // TVQ005
      {"two empty lines",
       "x.py",
       copyright("#", "2025") + "\n\n" + notice("#"),
       {"TVQ005", 3, "missing or mismatched license notice"}},
      {"notice ends without its line feed",
       "x.py",
       copyright("#", "2025") + "\n# Licensed under the Example License.\n#\n# See LICENSE for details.",
       {"TVQ005", 3}},
      {"notice text differs",
       "x.py",
       copyright("#", "2025") + "\n# Licensed under another License.\n",
       {"TVQ005", 3}},
      {"notice interrupted by code",
       "x.py",
       copyright("#", "2025") + "\n# Licensed under the Example License.\nx\n",
       {"TVQ005", 3}},
      {"only the copyright and an empty line", "x.py", copyright("#", "2025") + "\n", {"TVQ005", 3}},
      // TVQ004
      {"end year stale",
       "x.py",
       header("#", "2020-2024"),
       {"TVQ004", 1, "copyright year ends at 2024; expected 2025", true}},
      {"single year stale",
       "x.py",
       header("#", "2024"),
       {"TVQ004", 1, "copyright year ends at 2024; expected 2025", true}},
      {"start equals end",
       "x.py",
       header("#", "2021-2021"),
       {"TVQ004", 1, "copyright year ends at 2021; expected 2025", true}},
      {"stale after shebang", "x.sh", "#!/bin/sh\n\n" + header("#", "2024"), {"TVQ004", 3, "", true}},
      // Language from the display path
      {"unknown extension judged as python", "Makefile", header("#"), {}},
      {"unknown extension, // header", "notes.txt", header("//"), {"TVQ001", 1}},
  };
  for (const Case& c : cases) check(c);
}

TEST(AnalyzeSource, StaleYearFixPointsIntoTheRawBytes) {
  struct FixCase {
    const char* what;
    std::string path;
    std::string bytes;
    uint64_t start_byte;
    uint64_t end_byte;
  };
  const FixCase cases[] = {
      {"hash marker", "a.py", header("#", "2024"), 16, 20},
      {"slash marker", "a.rs", header("//", "2020-2024"), 17, 26},
      {"after a byte-order mark", "a.py", "\xEF\xBB\xBF" + header("#", "2024"), 19, 23},
      {"CR LF file", "a.sh",
       "#!/bin/sh\r\n\r\n# Copyright (C) 2024, Ada Lovelace.\r\n\r\n# Public domain.\r\n", 29, 33},
      // The declaration lines must be UTF-8 themselves; their multi-byte
      // sequences decode to more characters, yet offsets count raw bytes.
      {"Latin-1 source", "a.py", "# coding: latin-1 caf\xC3\xA9\n\n" + header("#", "2024"), 41, 45},
      {"Windows-1252 source", "a.py",
       "#!/usr/bin/python\n# coding: cp1252 \xE2\x80\x9C\n\n" + header("#", "2024"), 56, 60},
  };
  for (const FixCase& c : cases) {
    const HeaderFinding finding = analyze_source(c.bytes, make_template(), c.path);
    ASSERT_TRUE(finding.diagnostic.has_value()) << c.what;
    EXPECT_EQ(finding.diagnostic->code, "TVQ004") << c.what;
    ASSERT_TRUE(finding.year_fix.has_value()) << c.what;
    EXPECT_EQ(finding.year_fix->start_byte, c.start_byte) << c.what;
    EXPECT_EQ(finding.year_fix->end_byte, c.end_byte) << c.what;
    // The fixed end year is the template's current_year.
    EXPECT_EQ(finding.year_fix->end_year, 2025) << c.what;
  }
}

TEST(AnalyzeSource, NeedleTwiceOnTheCopyrightLineIsNotFixable) {
  HeaderTemplate tmpl = make_template();
  tmpl.owner = "Ada # Copyright (C) 2024, Lovelace";
  const std::string bytes = "# Copyright (C) 2024, " + tmpl.owner + ".\n\n# Public domain.\n";
  const HeaderFinding finding = analyze_source(bytes, tmpl, "x.py");
  ASSERT_TRUE(finding.diagnostic.has_value());
  EXPECT_EQ(finding.diagnostic->code, "TVQ004");
  EXPECT_FALSE(finding.diagnostic->fixable);
  EXPECT_FALSE(finding.year_fix.has_value());
}

// Four threads analyse with the same const template at once. Each thread counts into its own slot,
// so the counters themselves never race.
TEST(AnalyzeSource, ThreadsMatchWithTheirOwnPatternCopies) {
  const HeaderTemplate tmpl = make_template();
  const std::string right = header("//");
  const std::string stale = header("//", "2024");
  std::vector<int> stale_counts(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Even iterations use the right header and odd ones the stale one, so each thread should
        // see exactly 100 fixes out of 200 calls.
        if (analyze_source(i % 2 == 0 ? right : stale, tmpl, "x.rs").year_fix) ++stale_counts[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int count : stale_counts) EXPECT_EQ(count, 100);
}

TEST(NewFinding, LineZeroBecomesOne) {
  const HeaderFinding finding = new_finding("p.py", 0, "TVQ001", "missing legal header");
  ASSERT_TRUE(finding.diagnostic.has_value());
  EXPECT_EQ(*finding.diagnostic, (Diagnostic{"p.py", 1, 1, "TVQ001", "missing legal header", false}));
  EXPECT_FALSE(finding.year_fix.has_value());
  std::string composed = "composed " + std::to_string(7);
  // The message may be passed as an rvalue and must arrive unchanged.
  EXPECT_EQ(new_finding("q", 9, "TVQ002", std::move(composed)).diagnostic->message, "composed 7");
}

TEST(NoticeMatches, WalksCommentLines) {
  const std::vector<std::string> notices = {"one\ntwo\n", "alt"};
  using Lines = std::vector<std::string_view>;
  struct Case {
    Lines lines;
    Language language;
    bool matches;
  };
  const Case cases[] = {
      {{"// c\n", "\n", "// one\n", "// two\n"}, Language::c, true},
      {{"// c\n", "\n", "//one\n", "//two\n", "int x;\n"}, Language::c, true},
      {{"// c\n", "\n", "// one\n", "// two"}, Language::c, false},
      {{"// c\n", "\n", "// alt"}, Language::c, true},
      {{"// c\n", "\n", "// alt\n"}, Language::c, true},
      {{"// c\n", "\n", "// alt more\n"}, Language::c, false},
      {{"// c\n", "\n", "# one\n", "# two\n"}, Language::c, false},
      {{"# c\n", "\n", "# one\n", "# two\n"}, Language::bash, true},
      {{"# c\n", "\n", "# one\n"}, Language::bash, false},
      {{"# c\n", "\n"}, Language::python, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notice_matches(notices, c.lines, 1, c.language), c.matches) << c.lines.back();
  }
  // Empty notice lines: an empty line, the marker alone, or the marker and a blank.
  const std::vector<std::string> gapped = {"a\n\nb\n\nc\n"};
  // An empty notice line may be written as an empty line, as the marker alone, or as the marker
  // and one blank.
  const Lines written = {"#\n", "\n", "# a\n", "\n", "# b\n", "#\n", "# c\n"};
  EXPECT_TRUE(notice_matches(gapped, written, 1, Language::python));
  const Lines blank_marker = {"#\n", "\n", "# a\n", "# \n", "# b\n", "\n", "# c\n"};
  EXPECT_TRUE(notice_matches(gapped, blank_marker, 1, Language::python));
}

}  // namespace
}  // namespace tvq
