#include "platform/line_escape.h"

#include <gtest/gtest.h>

#include <cstdio>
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

TEST(LineEscape, EveryByteAtEveryPlace) {
  // The scan for bytes to escape reads whole words: each byte value at each
  // place of a text longer than two words, and a C1 control at each place.
  auto escape_of = [](int value) -> std::string {
    if (value == '\t') return "\\t";
    if (value == '\n') return "\\n";
    if (value == '\r') return "\\r";
    if (value >= 0x20 && value != 0x7F) return std::string(1, static_cast<char>(value));
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", value);
    return hex;
  };
  for (size_t at = 0; at < 17; ++at) {
    const std::string before(at, 'a');
    const std::string after(16 - at, 'a');
    for (int value = 0; value < 256; ++value) {
      const std::string text = before + static_cast<char>(value) + after;
      EXPECT_EQ(escaped(text, LineField::path), "<" + before + escape_of(value) + after)
          << at << " " << value;
    }
    EXPECT_EQ(escaped(before + "\xC2\x85" + after, LineField::path), "<" + before + "\\x85" + after) << at;
  }
}

}  // namespace
