/*
 * Checks the guard's scanner against TOML texts. For each case it compares the hazard that
 * find_toml_reader_hazard reports, or its absence, with the expected description, line, column and
 * byte offset. The expected offset is not written out but derived by offset_of from the expected
 * line and column, so each hazard case also checks that the scanner's offset agrees with its
 * position. A last test checks the format of toml_error_text.
 */
#include "config/toml_guard.h"

#include <gtest/gtest.h>

namespace tvq {
namespace {

// One scanner input and its expected result; line and column are read only when a description is
// given, and both count from 1.
struct Case {
  const char* text;
  std::string description;  // empty: no hazard
  uint32_t line = 0;
  uint32_t column = 0;
};

// The byte offset of a line and column, the column counted in code points.
size_t offset_of(std::string_view text, uint32_t line, uint32_t column) {
  size_t at = 0;
  for (uint32_t l = 1; l < line; ++l) at = text.find('\n', at) + 1;
  for (uint32_t c = 1; c < column; ++c) {
    do ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  }
  return at;
}

TEST(TomlGuard, FindsWhatTheReaderCannotTake) {
  const Case cases[] = {
      {"a = 1 \xC3\xA9", "'\xC3\xA9' (U+00E9) cannot be read outside a string or comment", 1, 7},
      {"\xC3\xA9 = 1", "'\xC3\xA9' (U+00E9) cannot be read outside a string or comment", 1, 1},
      {"[t]\n\"\xC3\xA9\" = [ 1, \xD0\xB6 ]",
       "'\xD0\xB6' (U+0436) cannot be read outside a string or comment", 2, 12},
      {"a = \"\"\"x\\\n  \t\n \xC3\x9C\"\"\"",
       "'\xC3\x9C' (U+00DC) cannot be read after a backslash in a multi-line string", 3, 2},
      {"a = \"\"\"\\\xE3\x80\x81\"\"\"",
       "'\xE3\x80\x81' (U+3001) cannot be read after a backslash in a multi-line string", 1, 9},
      // A value that is not a string, array or table is scanned to its end,
      // quotes and brackets included.
      {"t = { a =3{\"x\xC3\xA9\" }", "'\xC3\xA9' (U+00E9) cannot be read outside a string or comment", 1, 14},
      {"a = [1, true'\xC3\xA9']", "'\xC3\xA9' (U+00E9) cannot be read outside a string or comment", 1, 14},
      {"a = 1979-05-27 3{\"\xC3\xA9\"", "'\xC3\xA9' (U+00E9) cannot be read outside a string or comment", 1,
       19},
      // Nothing the reader would trip on: non-ASCII text in strings, comments
      // and quoted keys, the white space it knows, other scripts.
      {"[a.\"\xC3\xA9\"]\n[[ '\xC3\xA9'.b ]]\n[.a]\n[}]", ""},
      {"[ [a]]", ""},
      {"[\"\"]\n['x'.\"y\"]\n[[a.b]]\n[ c ]", ""},
      {"a = [\n  [1, 2],\n  [.5],\n]\nb = { c = [[.1]] }", ""},
      {"a = \"[.a] \xC3\xA9\"\nb = '\xC3\xA9'\n# \xC3\xA9 [.a]\nc = \"\"\"\n[.a] \xC3\xA9\n\"\"\"", ""},
      {"c = '''\n[.a] \xC3\xA9'''\nd = \"\"\"\\\n  \"\xC3\xA9\"\"\"\"", ""},
      {"a = \"\"\"x\\n\xC3\xA9\"\"\"\nb = \"\\\xC3\xA9\"", ""},
      {"a = 1\xC2\xA0# U+00A0 and U+3000 are white space\xE3\x80\x80\n\xE4\xB8\xAD = 1", ""},
      {"a = \"\"\"\"\"\"\n[b]", ""},
      {"a = 1979-05-2x 3{\"\xC3\xA9\"}\nb = 1979-05-27  {\"\xC3\xA9\"}", ""},
      {"a = [1 }]\nb = { c = }\nd = }", ""},
      {"a = [ # c\n  \"\xC3\xA9\", '\xC3\xA9', [], {b = \"\xC3\xA9\"}, 1979-05-27 07:32:00Z, ]\nc = {d = "
       "[1,]}",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<TomlReaderHazard> hazard = find_toml_reader_hazard(c.text);
    if (c.description.empty()) {
      // The description is streamed only when the expectation fails, that is only when a hazard
      // was found, so the optional is dereferenced only when it holds a value.
      EXPECT_FALSE(hazard.has_value()) << hazard->description;
      continue;
    }
    // ASSERT ends the test here rather than dereference an empty optional below, which also skips
    // the remaining cases.
    ASSERT_TRUE(hazard.has_value());
    EXPECT_EQ(hazard->description, c.description);
    EXPECT_EQ(hazard->line, c.line);
    EXPECT_EQ(hazard->column, c.column);
    EXPECT_EQ(hazard->offset, offset_of(c.text, c.line, c.column));
  }
}

TEST(TomlGuard, ErrorText) {
  EXPECT_EQ(toml_error_text("Error while parsing key: x", 3, 14),
            "Error while parsing key: x at line 3, column 14");
}

}  // namespace
}  // namespace tvq
