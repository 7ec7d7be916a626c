#include "analysis/header_location.h"

#include <algorithm>
#include <optional>

#include "analysis/newlines.h"
#include "analysis/source_decoding.h"

namespace tvq {
namespace {

bool is_scan_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::string_view drop_unicode_space(std::string_view text) {
  while (size_t n = unicode_space_length(text)) text.remove_prefix(n);
  return text;
}

// The end (just after the final "*/") of the block comment opening at
// `open`, or none when it is never closed.
std::optional<size_t> block_comment_end(std::string_view text, size_t open, bool nests) {
  size_t pos = open + 2;
  size_t depth = 1;
  // The next "*/" from `pos`. A nested opening moves `pos` no further than
  // this close, so it stays the next one until it is consumed.
  size_t close = text.find("*/", pos);
  while (depth > 0) {
    if (nests) {
      // A further opening counts only when it ends at or before the next close.
      const std::string_view window =
          close == std::string_view::npos ? text.substr(pos) : text.substr(pos, close - pos);
      const size_t nested = window.find("/*");
      if (nested != std::string_view::npos) {
        ++depth;
        pos += nested + 2;
        continue;
      }
    }
    if (close == std::string_view::npos) return std::nullopt;
    --depth;
    pos = close + 2;
    close = text.find("*/", pos);
  }
  return pos;
}

// The mention text of a line comment, or none. `trimmed` is the line without
// its trailing carriage returns and line feeds; it begins with `marker`.
std::optional<std::string_view> line_comment_mention(std::string_view trimmed, std::string_view marker) {
  const std::string_view rest = trimmed.substr(marker.size());
  if (rest.starts_with(" Copyright")) return rest.substr(1);
  if (marker != "//") return std::nullopt;
  std::string_view probe = rest;
  while (probe.starts_with('/')) probe.remove_prefix(1);
  while (probe.starts_with('!')) probe.remove_prefix(1);
  probe = drop_unicode_space(probe);
  if (!probe.starts_with("Copyright")) return std::nullopt;
  if (rest.starts_with(' ')) return rest.substr(1);
  return trimmed;
}

// Lines from the top of a file through a usual header's notice.
constexpr size_t kUsualHeaderLines = 8;

struct ScanResult {
  size_t area_end = 0;
  bool unterminated = false;
};

ScanResult scan_top_comments(std::string_view text, Language language, size_t max_mentions,
                             std::vector<CopyrightMention>& mentions) {
  const std::string_view marker = line_comment_marker(language);
  const bool block_comments = has_block_comments(language);
  const bool nests = nests_block_comments(language);
  size_t pos = 0;
  uint64_t line_feeds = 0;
  for (;;) {
    while (pos < text.size() && is_scan_space(text[pos])) {
      if (text[pos] == '\n') ++line_feeds;
      ++pos;
    }
    const std::string_view here = text.substr(pos);
    if (pos == 0 && is_shebang_line(text, language)) {
      const size_t nl = text.find('\n');
      if (nl == std::string_view::npos) return {text.size(), false};
      pos = nl + 1;
      ++line_feeds;
      continue;
    }
    if (here.starts_with(marker)) {
      const size_t nl = here.find('\n');
      const std::string_view line = nl == std::string_view::npos ? here : here.substr(0, nl + 1);
      std::string_view trimmed = line;
      while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.remove_suffix(1);
      if (mentions.size() < max_mentions) {
        if (std::optional<std::string_view> mention = line_comment_mention(trimmed, marker)) {
          mentions.push_back({line_feeds, *mention});
        }
      }
      pos += line.size();
      if (nl != std::string_view::npos) ++line_feeds;
      continue;
    }
    if (block_comments && here.starts_with("/*")) {
      std::optional<size_t> end = block_comment_end(text, pos, nests);
      if (!end) return {text.size(), true};
      const std::string_view comment = text.substr(pos, *end - pos);
      if (mentions.size() < max_mentions && comment.find("Copyright") != std::string_view::npos) {
        mentions.push_back({line_feeds, comment});
      }
      line_feeds += static_cast<uint64_t>(std::count(comment.begin(), comment.end(), '\n'));
      pos = *end;
      continue;
    }
    return {pos, false};
  }
}

bool has_bare_carriage_return(std::string_view area) {
  for (size_t i = area.find('\r'); i != std::string_view::npos; i = area.find('\r', i + 1)) {
    if (i + 1 >= area.size() || area[i + 1] != '\n') return true;
  }
  return false;
}

bool is_go_build_constraint(std::string_view line) {
  for (std::string_view keyword : {std::string_view("//go:build"), std::string_view("// +build")}) {
    if (line.size() > keyword.size() && line.starts_with(keyword)) {
      const char next = line[keyword.size()];
      if (next == '\t' || next == '\n' || next == '\r' || next == ' ') return true;
    }
  }
  return false;
}

// The number of lines a language allows before the copyright line.
size_t prologue_length(const std::vector<std::string_view>& lines, Language language) {
  const size_t shebang = !lines.empty() && is_shebang_line(lines[0], language) ? 1 : 0;
  switch (language) {
    case Language::python: {
      size_t coding = 0;
      if (!lines.empty() && find_encoding_name(lines[0])) {
        coding = 1;
      } else if (lines.size() >= 2 && is_blank_or_comment_line(lines[0]) && find_encoding_name(lines[1])) {
        coding = 2;
      }
      return std::max(shebang, coding);
    }
    case Language::swift: {
      const bool tools = !lines.empty() && lines[0].starts_with("//") &&
                         drop_unicode_space(lines[0].substr(2)).starts_with("swift-tools-version:");
      return std::max<size_t>(shebang, tools ? 1 : 0);
    }
    case Language::go: {
      size_t count = 0;
      while (count < lines.size() && is_go_build_constraint(lines[count])) ++count;
      return count;
    }
    default:
      return shebang;
  }
}

bool contains_line_separator(std::string_view area) {
  return area.find("\xE2\x80\xA8") != std::string_view::npos ||
         area.find("\xE2\x80\xA9") != std::string_view::npos;
}

// Cuts the lines of an area one by one, as far as they are asked for.
class LineCutter {
 public:
  LineCutter(std::string_view area, std::vector<std::string_view>& lines) : rest_(area), lines_(lines) {}

  // Cuts the next line; false at the end of the area.
  bool cut_one() {
    if (rest_.empty()) return false;
    const size_t nl = rest_.find('\n');
    const size_t len = nl == std::string_view::npos ? rest_.size() : nl + 1;
    lines_.push_back(rest_.substr(0, len));
    rest_.remove_prefix(len);
    return true;
  }

  // Cuts lines until there are `count` or the area ends.
  void cut_to(uint64_t count) {
    while (lines_.size() < count && cut_one()) {
    }
  }

 private:
  std::string_view rest_;
  std::vector<std::string_view>& lines_;
};

}  // namespace

HeaderLocation locate_header(std::string_view text, Language language, HeaderReach reach) {
  HeaderLocation location;
  const ScanResult scan = scan_top_comments(text, language, reach.mentions, location.mentions);
  std::string_view area = text.substr(0, scan.area_end);

  location.ambiguous =
      scan.unterminated || ((language == Language::javascript || language == Language::typescript) &&
                            contains_line_separator(area));
  if (area.find('\r') != std::string_view::npos) {
    location.bare_carriage_return = has_bare_carriage_return(area);
    location.normalized_area = std::make_shared<const std::string>(normalize_newlines(area));
    area = *location.normalized_area;
  }

  // Lines are cut only as far as they are needed: the prologue looks at the
  // first two (go at its whole run of build constraints), the copyright
  // line is the one after the prologue or after the blank line that follows
  // it, and the caller names how many lines past it it reads.
  // A header reaches a handful of lines: room for them up front spares the
  // vector's regrowth on every file.
  location.lines.reserve(kUsualHeaderLines);
  LineCutter cutter(area, location.lines);
  cutter.cut_to(2);
  size_t prologue = prologue_length(location.lines, language);
  if (language == Language::go) {
    while (prologue == location.lines.size() && cutter.cut_one() &&
           is_go_build_constraint(location.lines.back())) {
      ++prologue;
    }
  }
  cutter.cut_to(uint64_t{prologue} + 1);

  if (prologue == 0) {
    location.copyright_line = 0;
    location.layout_ok = true;
  } else if (prologue >= location.lines.size()) {
    location.copyright_line = prologue;
    location.layout_ok = false;
  } else if (location.lines[prologue] == "\n") {
    location.copyright_line = prologue + 1;
    location.layout_ok = true;
  } else {
    location.copyright_line = prologue;
    location.layout_ok = false;
  }

  const uint64_t through_copyright = location.copyright_line + 1;
  const uint64_t after = reach.lines_after_copyright;
  const uint64_t line_count = after > UINT64_MAX - through_copyright ? UINT64_MAX : through_copyright + after;
  cutter.cut_to(line_count);
  if (location.lines.size() > line_count) location.lines.resize(static_cast<size_t>(line_count));
  return location;
}

}  // namespace tvq
