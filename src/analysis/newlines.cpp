/*
 * Copies each byte except CR; a CR writes one LF and also swallows a directly following LF.
 */
#include "analysis/newlines.h"

namespace tvq {

std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += '\n';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tvq
