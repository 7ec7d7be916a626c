#include "collect/unicode_lowercase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UnicodeLowercase, FullMapping) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"C:\\Proj\\SRC\\A.py", "c:\\proj\\src\\a.py"},
      {"\xC3\x80\xC3\x89", "\xC3\xA0\xC3\xA9"},                                  // ÀÉ
      {"\xC4\xB0", "i\xCC\x87"},                                                 // İ: two code points
      {"\xE2\x84\xAA", "k"},                                                     // Kelvin sign
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                                  // Deseret capital long I
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                                  // ΣΑ: not final
      {"\xCE\xA3", "\xCF\x83"},                                                  // Σ alone: not final
      {"\xCE\x91\xCE\xA3\\x", "\xCE\xB1\xCF\x82\\x"},                            // a separator ends the word
      {"\xCE\x91\xCE\xA3.py", "\xCE\xB1\xCF\x83.py"},  // "." is case-ignorable, "p" is cased
      {"\xCE\x91'\xCE\xA3", "\xCE\xB1'\xCF\x82"},      // an apostrophe is skipped before the sigma
  };
  for (const auto& c : cases) EXPECT_EQ(tvq::unicode_lowercase(c.text), c.expected) << c.text;
}

TEST(UnicodeLowercase, IllFormedBytesAreReplacedOrKept) {
  using tvq::IllFormedBytes;
  struct Case {
    std::string text;
    std::string replaced;
    std::string kept;
  } cases[] = {
      {"A\xFFZ", "a\xEF\xBF\xBDz", "a\xFFz"},
      {"\xC3", "\xEF\xBF\xBD", "\xC3"},                         // a lead byte at the end
      {"\xE2\x82Z", "\xEF\xBF\xBD\xEF\xBF\xBDz", "\xE2\x82z"},  // a cut sequence, then a letter
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xC0\xAF"},     // an overlong "/"
      // An ill-formed byte reads as U+FFFD on either side of a sigma, also
      // when it follows a letter it could be mistaken to continue.
      {"A\x80\xCE\xA3", "a\xEF\xBF\xBD\xCF\x83", "a\x80\xCF\x83"},
      {"\xCE\x91\xCE\xA3\xFF", "\xCE\xB1\xCF\x82\xEF\xBF\xBD", "\xCE\xB1\xCF\x82\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tvq::unicode_lowercase(c.text), c.replaced) << c.text;
    EXPECT_EQ(tvq::unicode_lowercase(c.text, IllFormedBytes::keep), c.kept) << c.text;
  }
}

}  // namespace
