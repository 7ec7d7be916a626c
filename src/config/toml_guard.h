// A guard in front of the TOML reader. The reader of this distribution
// (toml++ 3.3.0) has defects that no input may reach:
//   - a table header whose key starts with a character that cannot start a
//     key ("[.a]", "[[[1]]]", "[" at the end of a line) breaks a
//     precondition of its key parser, which aborts with assertions on and
//     is undefined behaviour without them;
//   - an array element that starts with "}" or a non-ASCII line break
//     breaks a precondition of its value parser in the same way;
//   - its test for non-ASCII white space reaches an unreachable branch for
//     most non-ASCII characters below U+FF00, and it makes that test outside
//     strings and comments and after a backslash in a multi-line basic
//     string.
// find_toml_reader_hazard scans a text for the first place where any can
// happen, so that the caller reports an error there instead of parsing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvq {

struct TomlReaderHazard {
  std::string description;  // an error text in the reader's manner, without the position
  size_t offset = 0;        // where the offending character starts, in bytes
  uint32_t line = 1;        // its position as the reader counts: lines from 1,
  uint32_t column = 1;      // columns in code points from 1
};

// The first hazard in `text` (UTF-8), or none. For a table header with a bad
// key start the description is the one the reader gives where its
// precondition is not enforced; for a character the reader cannot classify
// it names the character and its code point.
std::optional<TomlReaderHazard> find_toml_reader_hazard(std::string_view text);

// "{description} at line {line}, column {column}": how reader errors are shown.
std::string toml_error_text(std::string_view description, uint32_t line, uint32_t column);

}  // namespace tvq
