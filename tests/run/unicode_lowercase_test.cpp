#include "run/unicode_lowercase.h"

#include <gtest/gtest.h>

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

}  // namespace
