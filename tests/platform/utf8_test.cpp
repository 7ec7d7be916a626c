/*
 * Checks validate against the maximal-subpart rule. Each error gives the offset of the first bad
 * byte and the length of the invalid subpart, with no length when the input ends mid-sequence. It
 * also checks that to_lossy puts one U+FFFD in place of each such subpart.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

using tvq::utf8::Utf8Error;
using tvq::utf8::validate;

namespace {

struct Case {
  std::string bytes;
  std::optional<Utf8Error> expected;
};

TEST(Utf8Validate, MatchesTheMaximalSubpartRule) {
  const std::string long_ascii(100, 'a');
  // "ab\xE2\x82 " fails at offset 2 with length 2, since E2 82 is a valid start cut short by the
  // space. "\xC0\x80" fails with length 1, since C0 can begin no sequence.
  const Case cases[] = {
      {"", std::nullopt},
      {"plain ascii", std::nullopt},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt},
      {"\xC0\x80", Utf8Error{0, 1}},
      {"\xED\xA0\x80", Utf8Error{0, 1}},
      {"ab\xE2\x82 ", Utf8Error{2, 2}},
      {"\xF0\x9F\x98 ", Utf8Error{0, 3}},
      {"x\xE2\x82", Utf8Error{1, std::nullopt}},
      {"\xF4\x90\x80\x80", Utf8Error{0, 1}},
      {"\xE0\x80\x80", Utf8Error{0, 1}},
      {"\x80", Utf8Error{0, 1}},
      {"\xFF", Utf8Error{0, 1}},
      {long_ascii + "\xC3", Utf8Error{100, std::nullopt}},
      {long_ascii + "\xC3\xA9" + long_ascii + "\x80" + long_ascii, Utf8Error{202, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate(c.bytes), c.expected) << "input size " << c.bytes.size();
  }
}

TEST(Utf8Lossy, ReplacesEachInvalidSubpartOnce) {
  EXPECT_EQ(tvq::utf8::to_lossy("a\xF0\x9F\x98 b\xFF\xFE" "c\xE2\x82"),
            "a\xEF\xBF\xBD b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD");
  EXPECT_EQ(tvq::utf8::to_lossy("valid \xC3\xA9"), "valid \xC3\xA9");
}

}  // namespace
