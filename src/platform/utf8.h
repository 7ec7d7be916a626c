// UTF-8 validation and lossy conversion. Validation runs over every byte of
// every checked file, so it skips ASCII a machine word at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tvq::utf8 {

// Where validation stopped: the bytes before `valid_up_to` are valid UTF-8.
// `error_len` is the length of the invalid sequence found there (1 to 3
// bytes, following the "maximal subpart" rule), or none when the input ends
// in the middle of an otherwise valid sequence.
struct Utf8Error {
  size_t valid_up_to;
  std::optional<size_t> error_len;

  bool operator==(const Utf8Error&) const = default;
};

// None when `bytes` is entirely valid UTF-8 (the empty input included).
std::optional<Utf8Error> validate(std::string_view bytes);

inline bool is_valid(std::string_view bytes) { return !validate(bytes).has_value(); }

// The text with every invalid sequence replaced by U+FFFD (one per maximal
// subpart, as validate() delimits them).
std::string to_lossy(std::string_view bytes);

// Appends the UTF-8 encoding of one Unicode scalar value.
void append_code_point(std::string& out, char32_t cp);

}  // namespace tvq::utf8
