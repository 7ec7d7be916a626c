#include "analysis/header_analysis.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <optional>

#include "analysis/header_location.h"
#include "analysis/source_decoding.h"
#include "analysis/year_fix.h"
#include "platform/fatal.h"

namespace tvq {
namespace {

// Group numbers of COPYRIGHT_PATTERN's named groups.
struct CopyrightGroups {
  int years = 0;
  int start = 0;
  int end = 0;
  int owner = 0;
  int count = 0;  // groups to capture, the whole match included
};

// Size of the capture array in match_copyright; shared_copyright_pattern ends the process if the
// pattern needs more slots, so every g.* index stays in bounds.
constexpr int kMaxCaptures = 5;

struct SharedCopyrightPattern {
  std::unique_ptr<const RE2> pattern;
  CopyrightGroups groups;
};

// Built on the first call. A pattern that fails to compile, lacks one of the four named groups or
// needs too many captures is a fatal error, not a Result.
const SharedCopyrightPattern& shared_copyright_pattern() {
  static const SharedCopyrightPattern shared = [] {
    SharedCopyrightPattern built;
    built.pattern = std::make_unique<const RE2>(
        re2::StringPiece(COPYRIGHT_PATTERN.data(), COPYRIGHT_PATTERN.size()), RE2::Quiet);
    if (!built.pattern->ok()) fatal_error("valid copyright expression");
    const std::map<std::string, int>& named = built.pattern->NamedCapturingGroups();
    auto group = [&named](const char* name) {
      auto it = named.find(name);
      if (it == named.end()) fatal_error("valid copyright expression");
      return it->second;
    };
    // Slot 0 holds the whole match, hence the +1: four capturing groups give a count of 5, exactly
    // kMaxCaptures.
    built.groups = {group("years"), group("start"), group("end"), group("owner"),
                    built.pattern->NumberOfCapturingGroups() + 1};
    if (built.groups.count > kMaxCaptures) fatal_error("valid copyright expression");
    return built;
  }();
  return shared;
}

// This thread's own compiled copy of COPYRIGHT_PATTERN, so that threads never
// contend over one matcher's state.
const RE2& thread_copyright_pattern() {
  // Compiled once per thread on first use, from the shared pattern's text and options.
  thread_local const std::unique_ptr<const RE2> local = [] {
    const RE2& shared = *shared_copyright_pattern().pattern;
    auto copy = std::make_unique<const RE2>(shared.pattern(), shared.options());
    if (!copy->ok()) fatal_error("valid copyright expression");
    return copy;
  }();
  return *local;
}

struct CopyrightParts {
  std::string_view years;
  std::string_view owner;
  int32_t start = 0;
  std::optional<int32_t> end;
};

// from_chars must consume every byte, so an empty capture, a non-digit or an int32 overflow ends
// the process; "2024" gives 2024.
int32_t read_year(re2::StringPiece digits) {
  int32_t value = 0;
  const char* last = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), last, value);
  if (ec != std::errc() || ptr != last || digits.empty()) fatal_error("four ASCII digits");
  return value;
}

// The first unanchored match wins. The years and owner views point into text, so text must outlive
// the result.
std::optional<CopyrightParts> match_copyright(std::string_view text) {
  const CopyrightGroups& g = shared_copyright_pattern().groups;
  re2::StringPiece captured[kMaxCaptures];
  if (!thread_copyright_pattern().Match(re2::StringPiece(text.data(), text.size()), 0, text.size(),
                                        RE2::UNANCHORED, captured, g.count)) {
    return std::nullopt;
  }
  CopyrightParts parts;
  parts.years = std::string_view(captured[g.years].data(), captured[g.years].size());
  parts.owner = std::string_view(captured[g.owner].data(), captured[g.owner].size());
  parts.start = read_year(captured[g.start]);
  // A group that took no part in the match has null data, so "2021" leaves end empty, while
  // "2021-2024" sets it to 2024.
  if (captured[g.end].data() != nullptr) parts.end = read_year(captured[g.end]);
  return parts;
}

// The line, minus one trailing "\n", must be exactly marker, one space, text. With marker "#", "#
// X\n" matches text "X", but "#  X" and "# X\r\n" do not.
bool line_is_marker_and(std::string_view line, std::string_view marker, std::string_view text) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return line.size() == marker.size() + 1 + text.size() && line.starts_with(marker) &&
         line[marker.size()] == ' ' && line.substr(marker.size() + 1) == text;
}

}  // namespace

HeaderFinding new_finding(std::string_view path, uint64_t line, std::string_view code,
                          std::string&& message) {
  HeaderFinding finding;
  finding.diagnostic =
      Diagnostic{std::string(path), line == 0 ? 1 : line, 1, std::string(code), std::move(message), false};
  return finding;
}

HeaderFinding new_finding(std::string_view path, uint64_t line, std::string_view code, const char* message) {
  return new_finding(path, line, code, std::string(message));
}

// Each line after blank_line loses its marker and one optional space, while a bare "\n" line
// counts as "\n". Each line's content must be a prefix of what remains of the notice and is
// consumed. For notice "A\nB", the line "# A\n" leaves "B", and "# B\n" then matches. A line
// without the marker, or running out of lines, fails.
bool notice_matches(std::span<const std::string> notices, std::span<const std::string_view> lines,
                    uint64_t blank_line, Language language) {
  const std::string_view marker = line_comment_marker(language);
  auto matches_one = [&](std::string_view remainder) {
    for (uint64_t i = blank_line + 1; i < lines.size(); ++i) {
      std::string_view content = lines[i];
      if (content != "\n") {
        if (!content.starts_with(marker)) return false;
        content.remove_prefix(marker.size());
        if (content.starts_with(' ')) content.remove_prefix(1);
      }
      // The notice may end only at the line's end or its newline, so "# Bx" does not match "B".
      if (content.starts_with(remainder)) {
        return content.size() == remainder.size() || content[remainder.size()] == '\n';
      }
      if (!remainder.starts_with(content)) return false;
      remainder.remove_prefix(content.size());
    }
    return false;
  };
  for (const std::string& notice : notices) {
    if (matches_one(notice)) return true;
  }
  return false;
}

HeaderFinding analyze_source(std::string_view bytes, const HeaderTemplate& tmpl,
                             std::string_view display_path) {
  // An unrecognised path falls back to python for both decoding and the comment marker.
  const Language language = language_for_path(display_path).value_or(Language::python);
  const std::string_view marker = line_comment_marker(language);

  Result<SourceText> decoded = decode_source(bytes, language);
  if (!decoded) {
    return new_finding(display_path, 1, rule::kUndecodable, "unable to decode source: " + decoded.error());
  }
  // The rules read the first two mentions (one, and whether there is
  // another) and, past the copyright line, its blank line and the notice
  // lines, each of which holds at least one byte of the notice (only the
  // area's last line may be empty after its marker).
  uint64_t longest_notice = 0;
  for (const std::string& notice : tmpl.notices) {
    longest_notice = std::max<uint64_t>(longest_notice, notice.size());
  }
  const HeaderLocation location = locate_header(
      decoded->view(), language, HeaderReach{.lines_after_copyright = longest_notice + 3, .mentions = 2});
  const uint64_t expected = location.copyright_line;

  if (location.mentions.empty() || expected >= location.lines.size()) {
    return new_finding(display_path, expected + 1, rule::kMissingHeader, "missing legal header");
  }

  const CopyrightMention& mention = location.mentions.front();
  const uint64_t line = mention.line_index;
  std::optional<CopyrightParts> parts;
  // The || chain short-circuits, so parts is set only when every earlier test passes. A false
  // result therefore guarantees that parts holds a match for the later dereferences.
  const bool malformed = location.mentions.size() > 1 || location.ambiguous ||
                         location.bare_carriage_return || !location.layout_ok ||
                         !(parts = match_copyright(mention.comment_text)) || line != expected ||
                         !line_is_marker_and(location.lines[expected], marker, mention.comment_text);
  if (malformed) {
    return new_finding(display_path, line + 1, rule::kMalformedHeader,
                       "malformed, misplaced, or ambiguous header");
  }

  if (parts->owner != tmpl.owner) {
    return new_finding(
        display_path, line + 1, rule::kWrongOwner,
        "copyright owner is '" + std::string(parts->owner) + "'; expected '" + tmpl.owner + "'");
  }

  const int32_t start = parts->start;
  const std::optional<int32_t> end = parts->end;
  // With first_year 2020 and current_year 2024, "2019" and "2023-2022" fail here, while
  // "2021-2023" passes and is reported as stale below.
  if (start < tmpl.first_year || start > tmpl.current_year ||
      (end && (*end < start || *end > tmpl.current_year))) {
    return new_finding(display_path, line + 1, rule::kYearOutOfRange,
                       "copyright year '" + std::string(parts->years) + "' is outside the accepted range");
  }

  if (line + 1 >= location.lines.size() || location.lines[line + 1] != "\n") {
    return new_finding(display_path, line + 2, rule::kMalformedHeader,
                       "expected one blank line between copyright and license notice");
  }

  if (!notice_matches(tmpl.notices, location.lines, line + 1, language)) {
    return new_finding(display_path, line + 3, rule::kNoticeMismatch, "missing or mismatched license notice");
  }

  // A single year counts as its own end year, so "2023" with current_year 2024 is stale.
  const int32_t end_year = end.value_or(start);
  if (end_year != tmpl.current_year) {
    HeaderFinding finding = new_finding(display_path, line + 1, rule::kStaleYear,
                                        "copyright year ends at " + std::to_string(end_year) + "; expected " +
                                            std::to_string(tmpl.current_year));
    // The fix is computed from the raw bytes, not the decoded text, and the finding is fixable
    // only when a fix exists.
    finding.year_fix = compute_year_fix(bytes, line, marker, parts->years, start, tmpl.current_year);
    finding.diagnostic->fixable = finding.year_fix.has_value();
    return finding;
  }
  return HeaderFinding{};
}

}  // namespace tvq
