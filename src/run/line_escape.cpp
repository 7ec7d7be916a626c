/*
 * Appends text to an output line. Control bytes, DEL and UTF-8-encoded C1 controls are written as
 * \xNN hex escapes. Newline and carriage return become backslash escapes, and so does tab outside
 * message fields; all other bytes are copied.
 */
#include "run/line_escape.h"

#include <algorithm>

namespace tvq {
namespace {

// The second byte of the UTF-8 encoding of U+0080 to U+009F follows this lead byte.
constexpr unsigned char kC1Lead = 0xC2;

bool may_need_escape(unsigned char b) { return b < 0x20 || b == 0x7F || b == kC1Lead; }

bool is_c1_continuation(unsigned char b) { return b >= 0x80 && b <= 0x9F; }

void append_hex_escape(std::string& out, unsigned char code) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[code >> 4];
  out += kDigits[code & 0xF];
}

}  // namespace

void append_line_escaped(std::string& out, std::string_view text, LineField field) {
  // Fast path: text holding no byte that could need escaping is appended whole, with no per-byte
  // loop.
  if (std::none_of(text.begin(), text.end(),
                   [](char c) { return may_need_escape(static_cast<unsigned char>(c)); })) {
    out += text;
    return;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // A C2 byte followed by 0x80 to 0x9F is one C1 control, and both bytes become one escape of
    // the second, so C2 85 gives \x85. A C2 not so followed is copied as is.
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
