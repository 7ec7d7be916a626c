// A guard in front of the TOML reader. The reader of this distribution
// (toml++ 3.3.0) tests characters for non-ASCII white space with a function
// that reaches an unreachable branch (undefined behaviour) for most
// non-ASCII characters below U+FF00, and it makes that test outside strings
// and comments and after a backslash in a multi-line basic string.
// find_toml_reader_hazard scans a text for the first place where that can
// happen, so that the caller reports an error there instead of parsing.
// (The reader's other defect, broken preconditions, is handled where it is
// included: toml_reader.h.)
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

// The first hazard in `text` (UTF-8), or none; its description names the
// character, its code point and where it stands.
std::optional<TomlReaderHazard> find_toml_reader_hazard(std::string_view text);

// "{description} at line {line}, column {column}": how reader errors are shown.
std::string toml_error_text(std::string_view description, uint32_t line, uint32_t column);

}  // namespace tvq
