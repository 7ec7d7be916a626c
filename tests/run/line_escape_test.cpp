#include "run/line_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tvq::LineField;

std::string escaped(std::string_view text, LineField field) {
  std::string out = "<";
  tvq::append_line_escaped(out, text, field);
  return out;
}

TEST(LineEscape, ControlCharactersAreEscaped) {
  struct Case {
    std::string text;
    std::string path;     // as a path
    std::string message;  // as a message, where only a tab differs
  } cases[] = {
      {"src/a.py", "<src/a.py", "<src/a.py"},
      {"", "<", "<"},
      {"x\nfake.py:9:1: TVQ002 x\ny.py", "<x\\nfake.py:9:1: TVQ002 x\\ny.py",
       "<x\\nfake.py:9:1: TVQ002 x\\ny.py"},
      {"a\rb\tc", "<a\\rb\\tc", "<a\\rb\tc"},
      {std::string("\0\x01\x1b[2J\x1f\x7f", 8), "<\\x00\\x01\\x1b[2J\\x1f\\x7f",
       "<\\x00\\x01\\x1b[2J\\x1f\\x7f"},
      {"\v\f", "<\\x0b\\x0c", "<\\x0b\\x0c"},
      // C1 controls: U+0085 (next line) and U+009B (control sequence introducer).
      {"x\xC2\x85y\xC2\x9Bz", "<x\\x85y\\x9bz", "<x\\x85y\\x9bz"},
      // Neighbours that are no control characters stay as they are.
      {"\xC2\xA0\xC2\xBF \x20~\xC3\x85", "<\xC2\xA0\xC2\xBF \x20~\xC3\x85",
       "<\xC2\xA0\xC2\xBF \x20~\xC3\x85"},
      {"\xC2", "<\xC2", "<\xC2"},
      {"\xC2\xC2\x85", "<\xC2\\x85", "<\xC2\\x85"},
      {"a\\nb\\x41", "<a\\nb\\x41", "<a\\nb\\x41"},  // a backslash is written as itself
      {"caf\xC3\xA9 \xE2\x80\xA8", "<caf\xC3\xA9 \xE2\x80\xA8", "<caf\xC3\xA9 \xE2\x80\xA8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escaped(c.text, LineField::path), c.path) << c.text;
    EXPECT_EQ(escaped(c.text, LineField::message), c.message) << c.text;
  }
}

}  // namespace
