// Header analysis and the stale-year repair on arbitrary files and templates.
//
// Input: five fields separated by NUL bytes, the last one taking the rest:
//   display path \0 "FIRST CURRENT" \0 owner \0 notices \0 file bytes
// The display path chooses the language by its extension; the two years are
// decimal (a field that does not read as one keeps the default year); the
// notices are separated by 0x1E bytes. An input with fewer than four NUL
// bytes is a file of its own, analysed as "fuzz.py" with a default template.
//
// Properties: the analysis never crashes and gives at most one diagnostic,
// for the display path, on a line of at least 1, in column 1, with a known
// rule code; a year fix comes only with a fixable TVQ004, its range holds
// the header's year text inside the bytes, and the repair changes that text
// to "{first}-{current}" and nothing else; the repaired bytes then have a
// right header.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/header_analysis.h"
#include "analysis/header_types.h"
#include "analysis/year_fix.h"
#include "fuzz_support.h"

namespace tvq {
namespace {

constexpr int32_t kDefaultFirstYear = 2020;
constexpr int32_t kDefaultCurrentYear = 2025;

struct AnalysisCase {
  std::string_view display_path = "fuzz.py";
  HeaderTemplate tmpl;
  std::string_view bytes;
};

int32_t read_year(std::string_view text, int32_t fallback) {
  int32_t year = 0;
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), last, year);
  return ec == std::errc() && ptr == last && !text.empty() ? year : fallback;
}

AnalysisCase read_case(std::string_view data) {
  AnalysisCase c;
  c.tmpl.owner = "Example Owner";
  c.tmpl.notices = {"Licensed under the Example License.\nSee LICENSE.\n"};
  c.tmpl.first_year = kDefaultFirstYear;
  c.tmpl.current_year = kDefaultCurrentYear;
  c.bytes = data;

  fuzz::FieldReader reader(data);
  const auto path = reader.field('\0');
  const auto years = reader.field('\0');
  const auto owner = reader.field('\0');
  const auto notices = reader.field('\0');
  if (!path || !years || !owner || !notices) return c;

  c.display_path = *path;
  const size_t blank = years->find(' ');
  c.tmpl.first_year = read_year(years->substr(0, blank), kDefaultFirstYear);
  c.tmpl.current_year = read_year(
      blank == std::string_view::npos ? std::string_view() : years->substr(blank + 1), kDefaultCurrentYear);
  c.tmpl.owner = std::string(*owner);
  c.tmpl.notices.clear();
  fuzz::FieldReader notice_reader(*notices);
  while (const auto notice = notice_reader.field('\x1e')) c.tmpl.notices.emplace_back(*notice);
  c.tmpl.notices.emplace_back(notice_reader.rest());
  c.bytes = reader.rest();
  return c;
}

bool is_rule_code(std::string_view code) {
  static constexpr std::array<std::string_view, 7> kCodes = {
      rule::kMissingHeader,  rule::kWrongOwner,      rule::kYearOutOfRange, rule::kStaleYear,
      rule::kNoticeMismatch, rule::kMalformedHeader, rule::kUndecodable};
  for (std::string_view known : kCodes) {
    if (code == known) return true;
  }
  return false;
}

bool is_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string describe(const Diagnostic& d) {
  return d.code + " on line " + std::to_string(d.line) + ": " + fuzz::escaped(d.message);
}

// The fix's range holds the year text that the diagnostic speaks of, and the
// repair splices "{first}-{current}" into exactly that range.
void check_year_fix(const AnalysisCase& c, const YearFix& fix, const Diagnostic& d) {
  fuzz::check(d.code == rule::kStaleYear && d.fixable, "a year fix comes only with a fixable TVQ004",
              describe(d));
  fuzz::check(fix.start_byte < fix.end_byte && fix.end_byte <= c.bytes.size(),
              "the year fix's range lies inside the bytes");
  fuzz::check(fix.end_year == c.tmpl.current_year, "the year fix ends at the current year");
  fuzz::check(1000 <= fix.first_year && fix.first_year < fix.end_year && fix.end_year <= 9999,
              "the year fix's years have four digits and rise");

  const std::string_view years = c.bytes.substr(fix.start_byte, fix.end_byte - fix.start_byte);
  const bool one_year = years.size() == 4 && is_digits(years);
  const bool two_years =
      years.size() == 9 && is_digits(years.substr(0, 4)) && years[4] == '-' && is_digits(years.substr(5));
  fuzz::check(one_year || two_years, "the year fix's range holds a year text", fuzz::escaped(years));
  fuzz::check(years.substr(0, 4) == std::to_string(fix.first_year),
              "the year fix keeps the header's first year", fuzz::escaped(years));
  const int32_t stale_end = read_year(years.substr(years.size() - 4), -1);
  fuzz::check(d.message == "copyright year ends at " + std::to_string(stale_end) + "; expected " +
                               std::to_string(c.tmpl.current_year),
              "the year fix's range holds the end year of the diagnostic", describe(d));

  const std::string repaired = apply_year_fix(fix, c.bytes);
  const std::string middle = std::to_string(fix.first_year) + "-" + std::to_string(fix.end_year);
  const size_t suffix = c.bytes.size() - fix.end_byte;
  fuzz::check(repaired.size() == fix.start_byte + middle.size() + suffix,
              "the repair grows the bytes by the new year text only");
  fuzz::check(std::string_view(repaired).substr(0, fix.start_byte) == c.bytes.substr(0, fix.start_byte),
              "the repair keeps every byte before the range");
  fuzz::check(std::string_view(repaired).substr(fix.start_byte, middle.size()) == middle,
              "the repair writes \"{first}-{end}\" into the range");
  fuzz::check(
      std::string_view(repaired).substr(fix.start_byte + middle.size()) == c.bytes.substr(fix.end_byte),
      "the repair keeps every byte after the range");

  const HeaderFinding again = analyze_source(repaired, c.tmpl, c.display_path);
  fuzz::check(!again.diagnostic && !again.year_fix, "the repaired header is right",
              again.diagnostic ? describe(*again.diagnostic) : std::string("a year fix without diagnostic"));
}

void check_case(const AnalysisCase& c) {
  const HeaderFinding finding = analyze_source(c.bytes, c.tmpl, c.display_path);
  if (!finding.diagnostic) {
    fuzz::check(!finding.year_fix, "a year fix comes only with a diagnostic");
    return;
  }
  const Diagnostic& d = *finding.diagnostic;
  fuzz::check(d.path == c.display_path, "the diagnostic names the display path");
  fuzz::check(d.line >= 1, "the diagnostic's line is at least 1", describe(d));
  fuzz::check(d.column == 1, "the diagnostic's column is 1", describe(d));
  fuzz::check(is_rule_code(d.code), "the diagnostic has a rule code of the analysis", describe(d));
  fuzz::check(d.fixable == finding.year_fix.has_value(), "a diagnostic is fixable exactly with a year fix",
              describe(d));
  if (d.code == rule::kUndecodable) {
    fuzz::check(d.line == 1 && d.message.starts_with("unable to decode source: "),
                "an undecodable file is reported on line 1 with the decoding message", describe(d));
  }
  if (finding.year_fix) check_year_fix(c, *finding.year_fix, d);
}

}  // namespace
}  // namespace tvq

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvq::fuzz::run_one([&] { tvq::check_case(tvq::read_case(tvq::fuzz::as_bytes(data, size))); });
  return 0;
}
