/*
 * Checks byte strings against UTF-8, replaces invalid stretches with U+FFFD and encodes single
 * code points. validate walks the input once and stops at the first fault. It skips ASCII runs
 * sixteen bytes per step. For each multibyte sequence it checks the lead byte, then a range for
 * the second byte that depends on the lead, then plain continuation bytes. to_lossy calls validate
 * again on each remaining tail, copying the valid part and one replacement per fault, while
 * append_code_point stands apart from both.
 */
#include "platform/utf8.h"

#include <cstdint>
#include <cstring>

namespace tvq::utf8 {
namespace {

// One bit per byte, the top bit of each of eight bytes, which is set exactly in non-ASCII bytes.
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Number of bytes of the sequence a lead byte starts; 0 for a byte that can
// never start one.
inline int sequence_width(unsigned char b) {
  if (b < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms; 0xF5 and
  // above would exceed U+10FFFF, and continuation bytes 0x80 to 0xBF also give 0.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

inline bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::optional<Utf8Error> validate(std::string_view input) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  const size_t n = input.size();
  size_t i = 0;
  while (i < n) {
    unsigned char first = bytes[i];
    if (first < 0x80) {
      // Skip ASCII, 16 bytes at a time once aligned enough.
      ++i;
      // Each step ORs two 8-byte words and tests their top bits, with memcpy reading them at any
      // alignment; the byte loop after it finishes the tail and the block that held a non-ASCII
      // byte.
      while (i + 16 <= n) {
        uint64_t a, b;
        std::memcpy(&a, bytes + i, 8);
        std::memcpy(&b, bytes + i + 8, 8);
        if (((a | b) & kHighBits) != 0) break;
        i += 16;
      }
      while (i < n && bytes[i] < 0x80) ++i;
      continue;
    }
    const size_t start = i;
    const int width = sequence_width(first);
    if (width == 0) return Utf8Error{start, 1};
    // The second byte's range depends on the lead byte (no overlong forms,
    // no surrogates, nothing above U+10FFFF).
    if (start + 1 >= n) return Utf8Error{start, std::nullopt};
    unsigned char second = bytes[start + 1];
    bool second_ok;
    switch (first) {
      case 0xE0: second_ok = second >= 0xA0 && second <= 0xBF; break;
      case 0xED: second_ok = second >= 0x80 && second <= 0x9F; break;
      case 0xF0: second_ok = second >= 0x90 && second <= 0xBF; break;
      case 0xF4: second_ok = second >= 0x80 && second <= 0x8F; break;
      default: second_ok = continuation(second); break;
    }
    // Here the lead byte alone is the maximal subpart: "\xE0\x80" gives {start, 1}, and the 0x80
    // is examined afresh on the next call.
    if (!second_ok) return Utf8Error{start, 1};
    if (width == 2) {
      i = start + 2;
      continue;
    }
    // For "a\xE2\x82" the lead is at 1 and the second byte 0x82 is accepted; start + 2 = 3 reaches
    // n = 3, so the result is {1, none}.
    if (start + 2 >= n) return Utf8Error{start, std::nullopt};
    if (!continuation(bytes[start + 2])) return Utf8Error{start, 2};
    if (width == 3) {
      i = start + 3;
      continue;
    }
    if (start + 3 >= n) return Utf8Error{start, std::nullopt};
    if (!continuation(bytes[start + 3])) return Utf8Error{start, 3};
    i = start + 4;
  }
  return std::nullopt;
}

std::string to_lossy(std::string_view bytes) {
  std::string out;
  // Enough room when little is replaced; each one-byte fault grows the text by two bytes.
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::optional<Utf8Error> err = validate(bytes);
    if (!err) {
      out.append(bytes);
      break;
    }
    out.append(bytes.substr(0, err->valid_up_to));
    out.append("\xEF\xBF\xBD");
    // A truncated tail has no length, so it gets one U+FFFD and ends the output.
    if (!err->error_len) break;
    // For "a\xFFb", validate gives {1, 1}, so "a" and U+FFFD are appended and two bytes removed;
    // "b" then validates whole.
    bytes.remove_prefix(err->valid_up_to + *err->error_len);
  }
  return out;
}

void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // For U+00E9: 0xC0 | 0x03 = 0xC3 and 0x80 | 0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace tvq::utf8
