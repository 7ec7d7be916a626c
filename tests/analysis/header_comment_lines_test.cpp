#include <gtest/gtest.h>

#include <string>

#include "analysis/header_template.h"

namespace {

using tvq::Language;

TEST(RenderHeaderComment, EveryLanguageUsesItsMarkerAndLeavesEmptyLinesBare) {
  const std::string header = "Copyright (C) 2026, Acme.\n\nLine one.\nLine two.\n";
  for (Language language : tvq::kAllLanguages) {
    std::string m = language == Language::python || language == Language::bash ? "#" : "//";
    EXPECT_EQ(tvq::render_header_comment(header, language),
              m + " Copyright (C) 2026, Acme.\n\n" + m + " Line one.\n" + m + " Line two.\n")
        << tvq::to_string(language);
  }
}

struct RenderCase {
  const char* text;
  const char* rendered;  // for bash
};

TEST(RenderHeaderComment, LineCases) {
  const RenderCase cases[] = {
      {"", ""},
      {"\n", "\n"},
      {"\n\n", "\n\n"},
      {"last line", "# last line"},
      {"a\nlast", "# a\n# last"},
      {"   \n", "#    \n"},  // blanks are not an empty line
      {"\t\n", "# \t\n"},
      {"a\r\n\r\n", "# a\r\n# \r\n"},  // a CR LF line is not empty
      {"# already\n", "# # already\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tvq::render_header_comment(c.text, Language::bash), c.rendered) << c.text;
}

TEST(UncommentHashLines, RemovesOneMarkAndOneBlank) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"#a\n", "a\n"},
      {"# a\n", "a\n"},
      {"#  a\n", " a\n"},  // only one blank goes
      {"##a\n", "#a\n"},   // only one mark goes
      {"# # a\n", "# a\n"},
      {"#\ta\n", "\ta\n"},  // a tab stays
      {"#\n", "\n"},
      {"# \n", "\n"},
      {"#", ""},
      {"# a", "a"},            // last line without line feed
      {"  # a\n", "  # a\n"},  // a mark after white space does not count
      {"// a\n", "// a\n"},
      {"a # b\n", "a # b\n"},
      {"# one\nplain\n#two\n\n# three", "one\nplain\ntwo\n\nthree"},
      {"# a\r\n", "a\r\n"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(tvq::uncomment_hash_lines(text), expected) << text;
}

}  // namespace
