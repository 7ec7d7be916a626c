#include "config/toml_guard.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tvq {
namespace {

// One code point of the text. Text that is not UTF-8 never gets here (it is
// refused when read); a stray byte is taken as one code point all the same.
struct CodePoint {
  char32_t value = 0;
  size_t size = 0;
};

CodePoint decode(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t size = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (at + size > text.size()) size = 1;
  if (size == 1) return {lead, 1};
  char32_t value = lead & (0x7F >> size);
  for (size_t i = 1; i < size; ++i) value = (value << 6) | (byte(at + i) & 0x3F);
  return {value, size};
}

// Whether the reader's test for non-ASCII horizontal white space reaches its
// unreachable branch: it sorts U+00A0..U+FEFF into blocks of 0x3FA code
// points, answers "no" at once for the blocks whose bit is set in its mask,
// and has a case only for blocks 5 and 7 among the others.
bool reader_cannot_classify(char32_t c) {
  if (c < 0xA0 || c > 0xFEFF) return false;
  if (c == 0xA0 || c == 0x3000 || c == 0xFEFF) return false;
  const uint64_t block = (static_cast<uint64_t>(c) - 0xA0) / 0x3FA;
  if ((uint64_t{1} << block) & 0x7FFFFFFFFFFFF75Eull) return false;
  return block != 5 && block != 7;
}

// Horizontal white space as the reader knows it (for the characters it can
// classify).
bool reader_space(char32_t c) {
  return c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200B) ||
         c == 0x202F || c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

bool ascii_line_break(char32_t c) { return c >= '\n' && c <= '\r'; }

// What ends a value for the reader (for the characters it can classify).
bool value_terminator(char32_t c) {
  return reader_space(c) || ascii_line_break(c) || c == 0x85 || c == 0x2028 || c == 0x2029 || c == ']' ||
         c == '}' || c == ',' || c == '#';
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<TomlReaderHazard> run() {
    while (!at_end()) {
      std::optional<TomlReaderHazard> hazard;
      switch (mode_) {
        case Mode::normal:
          hazard = in_normal();
          break;
        case Mode::comment:
          if (peek().value == '\n')
            mode_ = Mode::normal;
          else
            advance();
          break;
        case Mode::basic:
        case Mode::literal:
          in_single_line_string();
          break;
        case Mode::multi_line_basic:
          hazard = in_multi_line_basic();
          break;
        case Mode::multi_line_literal:
          in_multi_line_literal();
          break;
      }
      if (hazard) return hazard;
    }
    return std::nullopt;
  }

 private:
  enum class Mode { normal, comment, basic, literal, multi_line_basic, multi_line_literal };

  bool at_end() const { return at_ >= text_.size(); }
  CodePoint peek() const { return decode(text_, at_); }
  void advance() {
    const CodePoint c = peek();
    at_ += c.size;
    if (c.value == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  }
  // How many times `quote` repeats from here.
  size_t run_of(char quote) const {
    size_t n = 0;
    while (at_ + n < text_.size() && text_[at_ + n] == quote) ++n;
    return n;
  }
  void skip(size_t n) {
    for (size_t i = 0; i < n; ++i) advance();
  }

  TomlReaderHazard hazard_here(std::string description) const {
    return TomlReaderHazard{std::move(description), at_, line_, column_};
  }
  TomlReaderHazard unclassifiable_here(std::string_view where) const {
    const CodePoint c = peek();
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.value));
    // Appended piece by piece: gcc 12 warns falsely (-Wrestrict) on the chain of + at -O3.
    std::string description = "'";
    description.append(text_.substr(at_, c.size));
    description.append("' (").append(code).append(") cannot be read ").append(where);
    return hazard_here(std::move(description));
  }

  std::optional<TomlReaderHazard> in_normal() {
    const CodePoint c = peek();
    if (reader_cannot_classify(c.value)) return unclassifiable_here("outside a string or comment");
    if (expect_value_ && !reader_space(c.value) && !ascii_line_break(c.value) && c.value != '#') {
      expect_value_ = false;
      if (c.value == '[') {
        open_.push_back('[');
        expect_value_ = true;  // the first element, or the closing bracket
        statement_start_ = false;
        advance();
        return std::nullopt;
      }
      if (c.value != '"' && c.value != '\'' && c.value != '{' && !value_terminator(c.value))
        return scan_bare_value();
    }
    switch (c.value) {
      case '#':
        mode_ = Mode::comment;
        break;
      case '"':
      case '\'': {
        const bool multi_line = run_of(static_cast<char>(c.value)) >= 3;
        const bool basic = c.value == '"';
        mode_ = multi_line ? (basic ? Mode::multi_line_basic : Mode::multi_line_literal)
                           : (basic ? Mode::basic : Mode::literal);
        skip(multi_line ? 3 : 1);
        statement_start_ = false;
        return std::nullopt;
      }
      case '[':
        if (open_.empty() && statement_start_ && !in_header_) {
          in_header_ = true;  // its brackets open no array
        }
        if (!in_header_) open_.push_back('[');
        statement_start_ = false;
        break;
      case '{':
        open_.push_back('{');
        statement_start_ = false;
        break;
      case ']':
      case '}':
        if (!in_header_ && !open_.empty()) open_.pop_back();
        statement_start_ = false;
        break;
      case '=':
        expect_value_ = !in_header_;
        statement_start_ = false;
        break;
      case ',':
        expect_value_ = !open_.empty() && open_.back() == '[';
        statement_start_ = false;
        break;
      case '\n':
        if (open_.empty()) {
          statement_start_ = true;
          in_header_ = false;
          expect_value_ = false;
        }
        break;
      default:
        if (!reader_space(c.value) && c.value != '\r') statement_start_ = false;
        break;
    }
    advance();
    return std::nullopt;
  }

  // A value that is neither a string, an array nor an inline table (a
  // number, a boolean, a date, or something invalid): the reader scans it up
  // to a character that ends a value, whatever it holds, quotes included,
  // testing each character on the way. After a date alone ("1979-05-27") it
  // scans on past one space, for a time written after a space instead of
  // a "T".
  std::optional<TomlReaderHazard> scan_bare_value() {
    statement_start_ = false;
    const size_t start = at_;
    if (std::optional<TomlReaderHazard> hazard = scan_to_value_end()) return hazard;
    if (is_date(text_.substr(start, at_ - start)) && !at_end() && peek().value == ' ') {
      advance();
      return scan_to_value_end();
    }
    return std::nullopt;
  }

  std::optional<TomlReaderHazard> scan_to_value_end() {
    while (!at_end() && !value_terminator(peek().value)) {
      if (reader_cannot_classify(peek().value)) return unclassifiable_here("outside a string or comment");
      advance();
    }
    return std::nullopt;
  }

  // "YYYY-MM-DD" in form: ten digits and minus signs, minus signs at 4 and 7.
  static bool is_date(std::string_view token) {
    if (token.size() != 10 || token[4] != '-' || token[7] != '-') return false;
    return std::all_of(token.begin(), token.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
  }

  void in_single_line_string() {
    const char32_t c = peek().value;
    const char32_t closing = mode_ == Mode::basic ? '"' : '\'';
    if (c == '\n') {
      mode_ = Mode::normal;  // unterminated: the reader stops here
      return;
    }
    advance();
    if (c == closing) {
      mode_ = Mode::normal;
    } else if (c == '\\' && mode_ == Mode::basic && !at_end() && peek().value != '\n') {
      advance();
    }
  }

  // A closing run of three to five quotes ends a multi-line string, the
  // quotes beyond three belonging to it.
  bool close_multi_line(char quote) {
    const size_t n = run_of(quote);
    if (n == 0) return false;
    if (n < 3) {
      skip(n);
      return true;
    }
    skip(n > 5 ? 5 : n);
    mode_ = Mode::normal;
    return true;
  }

  void in_multi_line_literal() {
    if (!close_multi_line('\'')) advance();
  }

  std::optional<TomlReaderHazard> in_multi_line_basic() {
    if (close_multi_line('"')) return std::nullopt;
    if (peek().value != '\\') {
      advance();
      return std::nullopt;
    }
    advance();
    if (at_end()) return std::nullopt;
    const char32_t escaped = peek().value;
    if (reader_cannot_classify(escaped))
      return unclassifiable_here("after a backslash in a multi-line string");
    if (!reader_space(escaped) && !ascii_line_break(escaped)) {
      advance();  // an escape sequence; what follows its first character is ASCII or plain text
      return std::nullopt;
    }
    // A line-ending backslash: the reader drops white space and line breaks
    // up to the next other character, testing each for white space.
    while (!at_end() && (reader_space(peek().value) || ascii_line_break(peek().value))) advance();
    if (!at_end() && reader_cannot_classify(peek().value)) {
      return unclassifiable_here("after a backslash in a multi-line string");
    }
    return std::nullopt;
  }

  std::string_view text_;
  size_t at_ = 0;
  uint32_t line_ = 1;
  uint32_t column_ = 1;
  Mode mode_ = Mode::normal;
  std::vector<char> open_;       // the "[" and "{" of the values being read
  bool statement_start_ = true;  // only white space so far on a top-level line
  bool in_header_ = false;       // within a table header's line
  bool expect_value_ = false;    // after "=", or where an array's element may start
};

}  // namespace

std::optional<TomlReaderHazard> find_toml_reader_hazard(std::string_view text) { return Scanner(text).run(); }

std::string toml_error_text(std::string_view description, uint32_t line, uint32_t column) {
  return std::string(description) + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace tvq
