#include "collect/unicode_lowercase.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/utf8.h"

namespace tvq {
namespace {

struct LowercasePair {
  char32_t from;
  char32_t to;
};

struct LowercaseMulti {
  char32_t from;
  char32_t to[3];  // unused places are 0
};

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "collect/unicode_lowercase_table.inc"

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;
constexpr char32_t kReplacement = 0xFFFD;

bool in_ranges(const CodePointRange* begin, const CodePointRange* end, char32_t cp) {
  const CodePointRange* it = std::upper_bound(
      begin, end, cp, [](char32_t value, const CodePointRange& r) { return value < r.first; });
  return it != begin && cp <= std::prev(it)->last;
}

bool is_case_ignorable(char32_t cp) {
  return in_ranges(std::begin(kCaseIgnorable), std::end(kCaseIgnorable), cp);
}

// Cased and not case-ignorable: what the final-sigma rule looks for once it
// has skipped the case-ignorable characters.
bool is_cased(char32_t cp) { return in_ranges(std::begin(kCased), std::end(kCased), cp); }

struct Decoded {
  char32_t cp;
  size_t length;
};

unsigned char byte_at(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// The code point that starts at `i`. The text is valid UTF-8 as a rule; a
// byte that starts no valid sequence reads as U+FFFD of length one.
Decoded decode_at(std::string_view s, size_t i) {
  unsigned char b = byte_at(s, i);
  if (b < 0x80) return {b, 1};
  size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (length == 0 || i + length > s.size() || !utf8::is_valid(s.substr(i, length))) return {kReplacement, 1};
  char32_t cp = b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte_at(s, i + k) & 0x3F);
  return {cp, length};
}

// The start of the code point that ends just before `end`: a whole sequence
// ending there, else the last byte alone, which then reads as U+FFFD just as
// it does when the text is read forwards.
size_t start_before(std::string_view s, size_t end) {
  size_t i = end - 1;
  while (i > 0 && end - i < 4 && (byte_at(s, i) & 0xC0) == 0x80) --i;
  return decode_at(s, i).length == end - i ? i : end - 1;
}

// Final sigma: after skipping case-ignorable characters, a cased character
// precedes, and none follows.
bool is_final_sigma(std::string_view s, size_t at, size_t length) {
  bool cased_before = false;
  for (size_t end = at; end > 0;) {
    size_t start = start_before(s, end);
    char32_t cp = decode_at(s, start).cp;
    if (!is_case_ignorable(cp)) {
      cased_before = is_cased(cp);
      break;
    }
    end = start;
  }
  if (!cased_before) return false;
  for (size_t i = at + length; i < s.size();) {
    Decoded d = decode_at(s, i);
    if (!is_case_ignorable(d.cp)) return !is_cased(d.cp);
    i += d.length;
  }
  return true;
}

void append_lowercase(std::string& out, char32_t cp) {
  const LowercasePair* single =
      std::lower_bound(std::begin(kLowercaseSingle), std::end(kLowercaseSingle), cp,
                       [](const LowercasePair& p, char32_t value) { return p.from < value; });
  if (single != std::end(kLowercaseSingle) && single->from == cp) {
    utf8::append_code_point(out, single->to);
    return;
  }
  for (const LowercaseMulti& multi : kLowercaseMulti) {
    if (multi.from != cp) continue;
    for (char32_t to : multi.to) {
      if (to != 0) utf8::append_code_point(out, to);
    }
    return;
  }
  utf8::append_code_point(out, cp);
}

}  // namespace

std::string unicode_lowercase(std::string_view text, IllFormedBytes ill_formed) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char b = byte_at(text, i);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
      ++i;
      continue;
    }
    Decoded d = decode_at(text, i);
    if (d.cp == kReplacement && d.length == 1 && ill_formed == IllFormedBytes::keep) {
      out += static_cast<char>(b);
    } else if (d.cp == kCapitalSigma) {
      utf8::append_code_point(out, is_final_sigma(text, i, d.length) ? kFinalSigma : kSmallSigma);
    } else {
      append_lowercase(out, d.cp);
    }
    i += d.length;
  }
  return out;
}

}  // namespace tvq
