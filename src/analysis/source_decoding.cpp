/*
 * Decodes a source file's bytes into UTF-8 text. decode_source strips a byte-order mark, then
 * either validates the rest as UTF-8 or hands python files to decode_python. decode_python reads
 * an encoding declaration from the first line, or from the second when the first is blank or a
 * comment. It maps the normalised name to a codec through the name table, then checks or converts
 * the bytes. UTF-8 and ASCII text stays a view into the input; Latin-1 and Windows-1252 text is
 * rebuilt as owned UTF-8.
 */
#include "analysis/source_decoding.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "platform/fatal.h"
#include "platform/utf8.h"

namespace tvq {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class Codec { utf8, ascii, latin1, windows_1252 };

struct CodecName {
  std::string_view name;
  Codec codec;
};

// Matched byte for byte against names that read_encoding_declaration has already lower-cased, with
// underscores turned to dashes.
constexpr CodecName kCodecNames[] = {
    {"utf-8", Codec::utf8},
    {"u8", Codec::utf8},
    {"utf", Codec::utf8},
    {"utf8", Codec::utf8},
    {"cp65001", Codec::utf8},
    {"utf8-ucs2", Codec::utf8},
    {"utf8-ucs4", Codec::utf8},
    {"ascii", Codec::ascii},
    {"us", Codec::ascii},
    {"646", Codec::ascii},
    {"cp367", Codec::ascii},
    {"ibm367", Codec::ascii},
    {"csascii", Codec::ascii},
    {"us-ascii", Codec::ascii},
    {"iso-ir-6", Codec::ascii},
    {"iso646-us", Codec::ascii},
    {"ansi-x3.4-1968", Codec::ascii},
    {"ansi-x3.4-1986", Codec::ascii},
    {"ansi-x3-4-1968", Codec::ascii},
    {"iso-646.irv-1991", Codec::ascii},
    {"latin-1", Codec::latin1},
    {"l1", Codec::latin1},
    {"8859", Codec::latin1},
    {"cp819", Codec::latin1},
    {"latin", Codec::latin1},
    {"latin1", Codec::latin1},
    {"ibm819", Codec::latin1},
    {"iso8859", Codec::latin1},
    {"iso8859-1", Codec::latin1},
    {"iso-8859-1", Codec::latin1},
    {"iso-ir-100", Codec::latin1},
    {"csisolatin1", Codec::latin1},
    {"1252", Codec::windows_1252},
    {"cp1252", Codec::windows_1252},
    {"windows-1252", Codec::windows_1252},
};

std::optional<Codec> codec_for_name(std::string_view name) {
  for (const CodecName& entry : kCodecNames) {
    if (entry.name == name) return entry.codec;
  }
  return std::nullopt;
}

// Code points of the bytes 0x80 to 0x9F in code page 1252; 0 marks the five
// bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Built on the first call only, since a function-local static is initialised once. RE2::Quiet
// suppresses logging; a pattern that fails to compile becomes a fatal error.
const RE2& encoding_pattern() {
  static const std::unique_ptr<const RE2> pattern = [] {
    auto re = std::make_unique<const RE2>(re2::StringPiece(ENCODING_PATTERN.data(), ENCODING_PATTERN.size()),
                                          RE2::Quiet);
    if (!re->ok()) fatal_error("valid encoding expression");
    return re;
  }();
  return *pattern;
}

// The bytes up to and including the first line feed, or all of them.
std::string_view first_line(std::string_view bytes) {
  // An empty view is returned unchanged without passing its data pointer to memchr.
  const void* nl = bytes.empty() ? nullptr : std::memchr(bytes.data(), '\n', bytes.size());
  if (nl == nullptr) return bytes;
  return bytes.substr(0, static_cast<size_t>(static_cast<const char*>(nl) - bytes.data()) + 1);
}

// The UTF-8 message for `bytes`, whose first `valid_prefix` bytes are known
// to be valid and to end on a character boundary.
std::optional<std::string> utf8_error_after(std::string_view bytes, size_t valid_prefix) {
  std::optional<utf8::Utf8Error> error = utf8::validate(bytes.substr(valid_prefix));
  if (!error) return std::nullopt;
  // The validator's offset is relative to the suffix, so the prefix is added back: with
  // valid_prefix 10 and valid_up_to 3, the message names index 13. A missing error_len means the
  // bytes end inside a sequence.
  const size_t index = valid_prefix + error->valid_up_to;
  if (!error->error_len) return "incomplete utf-8 byte sequence from index " + std::to_string(index);
  return "invalid utf-8 sequence of " + std::to_string(*error->error_len) + " bytes from index " +
         std::to_string(index);
}

Result<SourceText> decode_python(std::string_view bytes, bool had_byte_order_mark) {
  // Both declaration lines are validated on the way; a UTF-8 file then needs
  // validating only from where they end.
  const std::string_view line1 = first_line(bytes);
  // read_encoding_declaration fails on a line that is not valid UTF-8, so once it succeeds those
  // bytes need no second check.
  size_t checked = line1.size();
  Result<std::optional<std::string>> declared = read_encoding_declaration(line1);
  if (!declared) return std::move(declared).take_error();
  if (!declared->has_value() && is_blank_or_comment_line(line1)) {
    const std::string_view line2 = first_line(bytes.substr(line1.size()));
    declared = read_encoding_declaration(line2);
    if (!declared) return std::move(declared).take_error();
    checked += line2.size();
  }
  const std::string name = declared->value_or("utf-8");

  // With a byte-order mark, only a name that normalises to utf-8, such as "UTF_8" or "utf-8-sig",
  // is accepted.
  if (had_byte_order_mark && name != "utf-8") return make_error("encoding problem: utf-8");
  std::optional<Codec> codec = codec_for_name(name);
  if (!codec) return make_error("unsupported source encoding: " + name);

  switch (*codec) {
    case Codec::utf8:
      if (auto message = utf8_error_after(bytes, checked)) return make_error(std::move(*message));
      return SourceText::borrowed(bytes);
    case Codec::ascii:
      // Nothing is converted, so a single byte at or above 0x80 fails the whole file.
      if (std::any_of(bytes.begin(), bytes.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return make_error("invalid byte in ASCII source");
      return SourceText::borrowed(bytes);
    case Codec::latin1:
      return SourceText::owned(decode_latin1(bytes));
    case Codec::windows_1252:
      // The zero entries of the table mark undefined bytes; one of them anywhere fails the file
      // before any conversion.
      if (std::any_of(bytes.begin(), bytes.end(), [](char c) {
            unsigned char b = static_cast<unsigned char>(c);
            return b >= 0x80 && b <= 0x9F && kWindows1252High[b - 0x80] == 0;
          }))
        return make_error("undefined byte in Windows-1252 source");
      return SourceText::owned(decode_windows_1252(bytes));
  }
  return SourceText::borrowed(bytes);  // not reached: every codec is handled above
}

// Text from a single-byte encoding that agrees with ISO-8859-1 everywhere
// but, perhaps, on the bytes 0x80 to 0x9F, which `map_c1` translates.
template <class MapC1>
std::string decode_single_byte(std::string_view bytes, MapC1 map_c1) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      text += c;
    } else {
      // Bytes 0xA0 to 0xFF keep their number as their code point, so 0xE9 becomes U+00E9, written
      // as C3 A9; only 0x80 to 0x9F go through map_c1.
      utf8::append_code_point(text, b >= 0xA0 ? static_cast<char32_t>(b) : map_c1(b));
    }
  }
  return text;
}

}  // namespace

Result<SourceText> decode_source(std::string_view bytes, Language language) {
  // The mark is removed for every language, so any returned view starts after it; decode_python
  // learns only that it was present.
  const bool had_byte_order_mark = bytes.starts_with(kByteOrderMark);
  if (had_byte_order_mark) bytes.remove_prefix(kByteOrderMark.size());
  if (language == Language::python) return decode_python(bytes, had_byte_order_mark);
  if (auto message = utf8_error_after(bytes, 0)) return make_error(std::move(*message));
  return SourceText::borrowed(bytes);
}

std::optional<std::string_view> find_encoding_name(std::string_view text) {
  // The expression needs the word "coding"; most lines lack it.
  if (text.find("coding") == std::string_view::npos) return std::nullopt;
  // Slot 0 receives the whole match and slot 1 the name. The pattern's leading ^ still ties the
  // match to the start of `text`.
  re2::StringPiece groups[2];
  if (!encoding_pattern().Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED,
                                groups, 2)) {
    return std::nullopt;
  }
  return std::string_view(groups[1].data(), groups[1].size());
}

Result<std::optional<std::string>> read_encoding_declaration(std::string_view line) {
  if (!utf8::is_valid(line)) return make_error("invalid or missing encoding declaration");
  std::optional<std::string_view> declared = find_encoding_name(line);
  if (!declared) return std::optional<std::string>();
  std::string name(*declared);
  // Only ASCII letters are lowered and underscores made dashes, so "UTF_8" becomes "utf-8" and
  // "CP1252" becomes "cp1252".
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '_') c = '-';
  }
  // A name belongs to a family when it equals the base or continues it after a dash: "utf-8-sig"
  // counts as utf-8, "utf-80" does not.
  auto is_family = [&name](std::string_view base) {
    return name == base || (name.size() > base.size() && name.starts_with(base) && name[base.size()] == '-');
  };
  if (is_family("utf-8")) return std::optional<std::string>("utf-8");
  if (is_family("latin-1") || is_family("iso-8859-1") || is_family("iso-latin-1"))
    return std::optional<std::string>("latin-1");
  // Any other name is returned normalised; decode_python reports it as unsupported when the codec
  // table lacks it.
  return std::optional<std::string>(std::move(name));
}

bool is_blank_or_comment_line(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\f')) ++i;
  // An empty line, or one of only spaces, tabs and form feeds before its line break, counts as
  // blank.
  return i == line.size() || line[i] == '#' || line[i] == '\r' || line[i] == '\n';
}

std::string decode_latin1(std::string_view bytes) {
  return decode_single_byte(bytes, [](unsigned char b) { return static_cast<char32_t>(b); });
}

std::string decode_windows_1252(std::string_view bytes) {
  return decode_single_byte(bytes, [](unsigned char b) {
    // The caller has refused the undefined bytes; should one slip through,
    // it becomes U+FFFD rather than a NUL.
    const char16_t cp = kWindows1252High[b - 0x80];
    return cp != 0 ? static_cast<char32_t>(cp) : char32_t{0xFFFD};
  });
}

}  // namespace tvq
