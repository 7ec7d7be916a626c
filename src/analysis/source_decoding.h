// Turning a source file's bytes into text. Every language but python must be
// UTF-8; a python file may declare another encoding on its first or second
// line. A leading byte-order mark is accepted and never part of the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "analysis/language.h"
#include "platform/result.h"

namespace tvq {

// The encoding-declaration expression a python comment line is searched
// with (group 1 is the declared name). Compiled once per process.
inline constexpr std::string_view ENCODING_PATTERN = "^[ \\t\\x0c]*#.*?coding[:=][ \\t]*([-_.a-zA-Z0-9]+)";

// The decoded text of one file. Text that needed no conversion is a view
// into the bytes given to decode_source (which must outlive it); only text
// converted from a single-byte encoding is owned.
class SourceText {
 public:
  static SourceText borrowed(std::string_view text) { return SourceText(text); }
  static SourceText owned(std::string text) { return SourceText(std::move(text)); }

  std::string_view view() const {
    if (const auto* owned = std::get_if<std::string>(&text_)) return *owned;
    return std::get<std::string_view>(text_);
  }
  bool is_owned() const { return std::holds_alternative<std::string>(text_); }

 private:
  explicit SourceText(std::string_view text) : text_(text) {}
  explicit SourceText(std::string text) : text_(std::move(text)) {}

  std::variant<std::string_view, std::string> text_;
};

// The whole text of the file, or one short error message (lower case, no
// final period). Only python files may be in another encoding than UTF-8.
Result<SourceText> decode_source(std::string_view bytes, Language language);

// The normalised encoding name declared on one line (given with its line
// feed, if any), or none. Error "invalid or missing encoding declaration"
// when the line is not valid UTF-8.
Result<std::optional<std::string>> read_encoding_declaration(std::string_view line);

// Group 1 of ENCODING_PATTERN searched in `text` (a view into it), or none.
std::optional<std::string_view> find_encoding_name(std::string_view text);

// Does the line count as blank or as a comment when deciding whether the
// second line may declare the encoding?
bool is_blank_or_comment_line(std::string_view line);

// ISO-8859-1: every byte becomes the character with the same number.
std::string decode_latin1(std::string_view bytes);

// Windows code page 1252. The caller has made sure that none of the five
// undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) occurs.
std::string decode_windows_1252(std::string_view bytes);

}  // namespace tvq
