// The defects of the TOML reader that config/toml_guard.h and
// config/toml_reader.h work around, shown on the reader itself as the
// distribution ships it: with its own configuration, assertions on. If one of
// these tests fails, the installed reader no longer has that defect, and the
// work-around for it can go (see config/toml_guard.h).
//
// This executable includes the reader apart from the program's libraries,
// which include it with its assertions off; the two must not meet in one
// binary. Only the guard's scanner, which does not include the reader, is
// built in.
#undef NDEBUG
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_UNRELEASED_FEATURES 1
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "config/toml_guard.h"

namespace {

// Whether the reader classifies `c` as non-ASCII horizontal white space or
// not. Asked in a constant expression, a call that reaches the function's
// unreachable branch is no constant, so the question is answered "no"
// instead of running into undefined behaviour.
template <char32_t C>
concept reader_classifies =
    requires { typename std::bool_constant<toml::impl::is_non_ascii_horizontal_whitespace(C)>; };

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

struct Classified {
  char32_t c;
  bool by_reader;     // the reader's white-space test answers at all
  bool by_the_guard;  // the guard lets "a = 1 {c}" through to the reader
};

template <char32_t... Cs>
std::vector<Classified> classify() {
  return {Classified{Cs, reader_classifies<Cs>, !tvq::find_toml_reader_hazard("a = 1 " + utf8(Cs)).has_value()}...};
}

// The white-space test reaches its unreachable branch for the non-ASCII
// characters of three of its blocks (é and ж, the ideographic comma, U+FEFE
// beside the byte order mark), and the guard lets through exactly the
// characters the test can classify.
TEST(TomlReaderDefects, WhiteSpaceTestCannotClassifyMostNonAsciiCharacters) {
  const std::vector<Classified> cases =
      classify<U'\u00A0', U'\u00E9', U'\u0436', U'\u1680', U'\u17FF', U'\u2000', U'\u2028', U'\u2030', U'\u3000',
               U'\u3001', U'\u4E2D', U'\uFEFF', U'\uFEFE', U'\uFF01', U'\U0001F600'>();
  const char32_t unclassifiable[] = {U'\u00E9', U'\u0436', U'\u3001', U'\uFEFE'};
  for (const Classified& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    const bool expected_unclassifiable =
        std::find(std::begin(unclassifiable), std::end(unclassifiable), c.c) != std::end(unclassifiable);
    EXPECT_EQ(c.by_reader, !expected_unclassifiable);
    EXPECT_EQ(c.by_the_guard, c.by_reader);
  }
}

// A table header that does not start with a key breaks a precondition of
// the reader's key parser: with its assertions on, the process aborts.
TEST(TomlReaderDefectsDeathTest, TableHeaderWithoutKeyBreaksAPrecondition) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* text : {"[.a]", "[}", "[[[1]]]", "[\xE2\x80\xA8"}) {
    SCOPED_TRACE(text);
    EXPECT_DEATH(static_cast<void>(toml::parse(std::string_view(text))), "parse_key");
  }
}

}  // namespace
