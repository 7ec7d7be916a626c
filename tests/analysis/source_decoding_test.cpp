/*
 * Tests decode_source, which turns a source file's bytes into UTF-8 text for a given language,
 * together with the helpers it relies on. A leading byte-order mark is dropped. UTF-8 input comes
 * back as a view into the caller's bytes, while converted text is owned by the SourceText. Only
 * Python may declare latin-1, cp1252 or ascii in its first two lines: read_encoding_declaration
 * parses a declaration, and is_blank_or_comment_line decides whether the second line is examined.
 * Error indices are counted after the byte-order mark.
 */
#include "analysis/source_decoding.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

namespace tvq {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

// The decoded text, or "error: " and the message.
std::string decode(const std::string& bytes, Language language) {
  Result<SourceText> result = decode_source(bytes, language);
  if (!result) return "error: " + result.error();
  return std::string(result->view());
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  Language language;
  std::string expected;  // text, or "error: " and the message
};

// An invalid sequence reports its length in bytes and its starting index; a sequence cut off by
// the end of input gets the separate 'incomplete' message. In the Python case, 'x = 1\n' is six
// bytes, followed by '#' and a space, so the bad byte is at index 8.
TEST(DecodeSource, Utf8MessagesAndIndices) {
  const DecodeCase cases[] = {
      {"overlong two-byte form", "\xC0\x80", Language::rust,
       "error: invalid utf-8 sequence of 1 bytes from index 0"},
      {"encoded surrogate", "ab\xED\xA0\x80", Language::c,
       "error: invalid utf-8 sequence of 1 bytes from index 2"},
      {"three-byte sequence cut by a blank", "x\xE2\x82 y", Language::go,
       "error: invalid utf-8 sequence of 2 bytes from index 1"},
      {"four-byte sequence cut by a blank", "\xF0\x9F\x98 ", Language::swift,
       "error: invalid utf-8 sequence of 3 bytes from index 0"},
      {"truncated at the end", "abc\xE2\x82", Language::javascript,
       "error: incomplete utf-8 byte sequence from index 3"},
      {"indices count after a byte-order mark", kBom + "ab\xFF", Language::typescript,
       "error: invalid utf-8 sequence of 1 bytes from index 2"},
      {"python file decoded as UTF-8", "x = 1\n# \xE9t\xE9\n", Language::python,
       "error: invalid utf-8 sequence of 1 bytes from index 8"},
      {"python, error past both declaration lines", "#!/bin/python\n\n\xC3", Language::python,
       "error: incomplete utf-8 byte sequence from index 15"},
      {"a declaration means nothing outside python", "// -*- coding: latin-1 -*-\n\xE9 ", Language::rust,
       "error: invalid utf-8 sequence of 1 bytes from index 27"},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode(c.bytes, c.language), c.expected) << c.what;
}

// Holds for Python too, so having no declaration line is never an error.
TEST(DecodeSource, EmptyAndByteOrderMarkOnlyGiveEmptyText) {
  for (Language language : kAllLanguages) {
    EXPECT_EQ(decode("", language), "") << to_string(language);
    EXPECT_EQ(decode(kBom, language), "") << to_string(language);
  }
}

// A UTF-8 file is not copied: the view starts three bytes into the caller's buffer, just past the
// mark, so that string must outlive the result. A Python declaration of UTF-8 also keeps the view.
TEST(DecodeSource, Utf8TextIsAViewAfterTheByteOrderMark) {
  const std::string bytes = kBom + "// caf\xC3\xA9\n";
  Result<SourceText> result = decode_source(bytes, Language::rust);
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->is_owned());
  EXPECT_EQ(result->view().data(), bytes.data() + 3);
  EXPECT_EQ(result->view(), "// caf\xC3\xA9\n");

  const std::string python = kBom + "# -*- coding: UTF_8 -*-\nx = '\xC3\xA9'\n";
  Result<SourceText> py = decode_source(python, Language::python);
  ASSERT_TRUE(py.ok());
  EXPECT_FALSE(py->is_owned());
  EXPECT_EQ(py->view(), python.substr(3));
}

// A byte-order mark allows only a UTF-8 declaration, and 'utf8' is refused there. The second line
// counts only when the first is blank or a comment, and the third is never read. Lines that are
// examined must be UTF-8. Worked index: 'x = 1\n' (6 bytes) plus '# coding: latin-1\n' (18 bytes)
// puts the high byte at 24, decoded as UTF-8 because the declaration is hidden.
TEST(DecodeSource, PythonDeclarations) {
  const DecodeCase cases[] = {
      {"utf-8 variant name", "# -*- coding: UTF_8 -*-\n", Language::python, "# -*- coding: UTF_8 -*-\n"},
      {"utf-8-sig with a byte-order mark", kBom + "# coding: utf-8-sig\nx\n", Language::python,
       "# coding: utf-8-sig\nx\n"},
      {"byte-order mark and latin-1", kBom + "# coding: latin-1\n", Language::python,
       "error: encoding problem: utf-8"},
      {"byte-order mark and utf8 (not normalised)", kBom + "# coding: utf8\n", Language::python,
       "error: encoding problem: utf-8"},
      {"byte-order mark before an unknown name", kBom + "# coding: koi8-r\n", Language::python,
       "error: encoding problem: utf-8"},
      {"shebang then cp1252 on line 2", "#!/usr/bin/env python\n# coding: cp1252\ns = '\x80\x93'\n",
       Language::python, "#!/usr/bin/env python\n# coding: cp1252\ns = '\xE2\x82\xAC\xE2\x80\x9C'\n"},
      {"undefined Windows-1252 byte", "# vim: set fileencoding=cp1252 :\n\n\x81", Language::python,
       "error: undefined byte in Windows-1252 source"},
      {"empty line 1, latin-1 on line 2", "\n# coding: latin-1\n\xE9\n", Language::python,
       "\n# coding: latin-1\n\xC3\xA9\n"},
      {"code on line 1 hides line 2", "x = 1\n# coding: latin-1\n\xE9 ", Language::python,
       "error: invalid utf-8 sequence of 1 bytes from index 24"},
      {"unsupported name", "# coding: iso-8859-15\n", Language::python,
       "error: unsupported source encoding: iso-8859-15"},
      {"unsupported name is normalised", "# coding=Mac_Roman\n", Language::python,
       "error: unsupported source encoding: mac-roman"},
      {"ISO_8859_1 is latin-1", "# coding: ISO_8859_1\n\xE9", Language::python,
       "# coding: ISO_8859_1\n\xC3\xA9"},
      {"Latin-1-x is latin-1", "# coding: Latin-1-x\n\xE9", Language::python,
       "# coding: Latin-1-x\n\xC3\xA9"},
      {"declaring line must be UTF-8", "# coding: latin-1 \xE9\n", Language::python,
       "error: invalid or missing encoding declaration"},
      {"line 2 looked at must be UTF-8", "#!/bin/python\n# \xE9\n", Language::python,
       "error: invalid or missing encoding declaration"},
      {"ascii with a high byte", "# coding: ascii\nx = '\xC3\xA9'\n", Language::python,
       "error: invalid byte in ASCII source"},
      {"ascii alias", "# coding: ANSI_X3.4-1968\nok\n", Language::python, "# coding: ANSI_X3.4-1968\nok\n"},
      {"no '#', no declaration", "coding: latin-1\n", Language::python, "coding: latin-1\n"},
      {"line 3 is never read", "#\n#\n# coding: latin-1\n\xE9 ", Language::python,
       "error: invalid utf-8 sequence of 1 bytes from index 22"},
      // The whole file is line 1, so it must be UTF-8 to declare; its bytes are
      // then read as Latin-1 all the same.
      {"lone carriage returns make one line", "# coding: latin-1\r\xC3\xA9\r", Language::python,
       "# coding: latin-1\r\xC3\x83\xC2\xA9\r"},
      {"lone carriage returns, invalid byte", "# coding: latin-1\r\xE9\r", Language::python,
       "error: invalid or missing encoding declaration"},
      {"earlier coding without a name is passed over", "# coding: ; coding=latin1\n\xE9", Language::python,
       "# coding: ; coding=latin1\n\xC3\xA9"},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode(c.bytes, c.language), c.expected) << c.what;
}

// Converted text lives inside the SourceText itself, so it stays valid after being moved out of
// the Result.
TEST(DecodeSource, ConvertedTextIsOwned) {
  Result<SourceText> result = decode_source("# coding: latin-1\n\xE9", Language::python);
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->is_owned());
  SourceText moved = std::move(result).value();
  EXPECT_EQ(moved.view(), "# coding: latin-1\n\xC3\xA9");
}

// Names are lower-cased with '_' turned into '-', and the utf-8 and latin-1 families each fold to
// one name; unknown names such as 'utf-8x' keep their text. Only whitespace, form feed included,
// may precede '#', and 'coding' needs ':' or '=' after it. Malformed UTF-8 in the line is an
// error, not a missing declaration.
TEST(ReadEncodingDeclaration, NormalisesAndFolds) {
  struct Case {
    std::string line;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"# -*- coding: UTF_8 -*-\n", "utf-8"}, {"# coding=utf-8-sig", "utf-8"},
      {"# coding: utf-8x", "utf-8x"},         {"# coding: iso-latin-1-unix\n", "latin-1"},
      {"# coding: ISO-8859-1", "latin-1"},    {"\x0c\t # vim: set fileencoding=cp1252 :", "cp1252"},
      {"#coding:\t\tascii.x", "ascii.x"},     {"  x # coding: latin-1", std::nullopt},
      {"# coding latin-1", std::nullopt},     {"", std::nullopt},
  };
  for (const Case& c : cases) {
    Result<std::optional<std::string>> result = read_encoding_declaration(c.line);
    ASSERT_TRUE(result.ok()) << c.line;
    EXPECT_EQ(*result, c.name) << c.line;
  }
  Result<std::optional<std::string>> bad = read_encoding_declaration("# \xC3\n");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid or missing encoding declaration");
}

// Line endings count as whitespace. A leading form feed is allowed but a vertical tab is not, and
// '//' is not a comment here.
TEST(IsBlankOrCommentLine, Table) {
  for (std::string_view yes : {"", "   ", "\x0c#x", "#!/bin/sh\n", "\n", "\t\r\n"}) {
    EXPECT_TRUE(is_blank_or_comment_line(yes)) << yes;
  }
  for (std::string_view no : {"x = 1", " y", " //", "\v#"}) {
    EXPECT_FALSE(is_blank_or_comment_line(no)) << no;
  }
}

TEST(SingleByteDecoders, MapEveryByte) {
  EXPECT_EQ(decode_latin1("A\xE9\x85\xFF"), "A\xC3\xA9\xC2\x85\xC3\xBF");
  EXPECT_EQ(decode_windows_1252("\x80\x8A\x99\x9F\xA0\xE9z"),
            "\xE2\x82\xAC\xC5\xA0\xE2\x84\xA2\xC5\xB8\xC2\xA0\xC3\xA9z");
  // Every defined byte maps to a character; the text is valid UTF-8 and each
  // byte from 0xA0 up keeps its number.
  std::string all;
  // Leaves out the five bytes Windows-1252 leaves undefined; the 0x81 case in PythonDeclarations
  // shows that decoding one is an error.
  for (int b = 0; b < 256; ++b) {
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) all += static_cast<char>(b);
  }
  EXPECT_TRUE(utf8::is_valid(decode_windows_1252(all)));
  EXPECT_EQ(decode_latin1("\xA0\xFF"), decode_windows_1252("\xA0\xFF"));
}

}  // namespace
}  // namespace tvq
