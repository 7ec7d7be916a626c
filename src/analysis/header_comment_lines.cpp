// Line-by-line comment markers of a header text: adding them for display and
// removing "#" marks from a custom license notice.
#include "analysis/header_template.h"

namespace tvq {
namespace {

// Calls `fn` with every line of `text`, each with its line feed if it has
// one; a last line without a line feed is a line too, an empty text has none.
template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    size_t length = end == std::string_view::npos ? text.size() : end + 1;
    fn(text.substr(0, length));
    text.remove_prefix(length);
  }
}

}  // namespace

std::string render_header_comment(std::string_view text, Language language) {
  std::string_view marker = line_comment_marker(language);
  std::string out;
  out.reserve(text.size() + 16 * (marker.size() + 1));
  for_each_line(text, [&](std::string_view line) {
    if (line != "\n") {
      out += marker;
      out += ' ';
    }
    out += line;
  });
  return out;
}

std::string uncomment_hash_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_line(text, [&](std::string_view line) {
    if (line.starts_with('#')) {
      line.remove_prefix(1);
      if (line.starts_with(' ')) line.remove_prefix(1);
    }
    out += line;
  });
  return out;
}

}  // namespace tvq
