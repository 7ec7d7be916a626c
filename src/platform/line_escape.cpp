#include "platform/line_escape.h"

#include <cstdint>
#include <cstring>

namespace tvq {
namespace {

// The second byte of the UTF-8 encoding of U+0080 to U+009F follows this lead byte.
constexpr unsigned char kC1Lead = 0xC2;

bool may_need_escape(unsigned char b) { return b < 0x20 || b == 0x7F || b == kC1Lead; }

// Whether any byte may need escaping, eight bytes at a time: in each word,
// a byte below 0x20, or one equal to 0x7F or to the C1 lead byte, leaves its
// high bit in the mask (the classic zero-byte and less-than tests).
bool any_may_need_escape(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  auto has_zero_byte = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if (((w - kOnes * 0x20) & ~w & kHighs) | has_zero_byte(w ^ (kOnes * 0x7F)) |
        has_zero_byte(w ^ (kOnes * kC1Lead)))
      return true;
  }
  for (; i < text.size(); ++i) {
    if (may_need_escape(static_cast<unsigned char>(text[i]))) return true;
  }
  return false;
}

bool is_c1_continuation(unsigned char b) { return b >= 0x80 && b <= 0x9F; }

void append_hex_escape(std::string& out, unsigned char code) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[code >> 4];
  out += kDigits[code & 0xF];
}

}  // namespace

void append_line_escaped(std::string& out, std::string_view text, LineField field) {
  if (!any_may_need_escape(text)) {
    out += text;
    return;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == kC1Lead && i + 1 < text.size() && is_c1_continuation(static_cast<unsigned char>(text[i + 1]))) {
      append_hex_escape(out, static_cast<unsigned char>(text[++i]));
    } else if (b == '\t') {
      out += field == LineField::message ? "\t" : "\\t";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      append_hex_escape(out, b);
    } else {
      out += static_cast<char>(b);
    }
  }
}

}  // namespace tvq
