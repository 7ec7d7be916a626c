#include "analysis/year_fix.h"

#include <string>

#include "platform/fatal.h"

namespace tvq {
namespace {

constexpr std::string_view kCopyrightLead = " Copyright (C) ";  // the blank after the marker, then the words

bool is_four_digit_year(int32_t year) { return year >= 1000 && year <= 9999; }

}  // namespace

std::vector<std::string_view> split_raw_lines(std::string_view bytes, uint64_t count) {
  std::vector<std::string_view> lines;
  while (!bytes.empty() && lines.size() < count) {
    const size_t nl = bytes.find('\n');
    const size_t len = nl == std::string_view::npos ? bytes.size() : nl + 1;
    lines.push_back(bytes.substr(0, len));
    bytes.remove_prefix(len);
  }
  return lines;
}

std::vector<size_t> find_needle_positions(std::string_view raw_line, std::string_view needle) {
  std::vector<size_t> positions;
  if (needle.empty()) return positions;
  // Searching again from at + 1 lets overlapping occurrences be counted.
  for (size_t at = raw_line.find(needle); at != std::string_view::npos; at = raw_line.find(needle, at + 1)) {
    positions.push_back(at);
  }
  return positions;
}

std::optional<YearFix> compute_year_fix(std::string_view bytes, uint64_t line, std::string_view marker,
                                        std::string_view years, int32_t start_year, int32_t current_year) {
  if (!is_four_digit_year(current_year) || !is_four_digit_year(start_year)) return std::nullopt;
  const std::vector<std::string_view> raw_lines = split_raw_lines(bytes, line + 1);
  if (raw_lines.size() < line + 1) return std::nullopt;

  std::string needle;
  needle.reserve(marker.size() + kCopyrightLead.size() + years.size() + 2);
  needle.append(marker).append(kCopyrightLead).append(years).append(", ");
  const std::vector<size_t> positions = find_needle_positions(raw_lines[line], needle);
  // Zero matches, or several ambiguous ones, give no fix.
  if (positions.size() != 1) return std::nullopt;

  uint64_t line_start = 0;
  for (uint64_t i = 0; i < line; ++i) line_start += raw_lines[i].size();
  YearFix fix;
  // For example, preceding lines of 10 and 20 bytes, the needle at 3, and marker "//" give a start
  // of 30 + 3 + 2 + 15 = 50. Years "2019" then end the range at 54.
  fix.start_byte = line_start + positions[0] + marker.size() + kCopyrightLead.size();
  fix.end_byte = fix.start_byte + years.size();
  fix.first_year = start_year;
  fix.end_year = current_year;
  return fix;
}

std::string apply_year_fix(const YearFix& fix, std::string_view bytes) {
  if (fix.start_byte > fix.end_byte || fix.end_byte > bytes.size())
    fatal_error("year fix range within the bytes");
  std::string out;
  // A four-digit years text grows by five bytes into "YYYY-YYYY".
  out.reserve(bytes.size() + 5);
  out.append(bytes.substr(0, fix.start_byte));
  out.append(std::to_string(fix.first_year)).append("-").append(std::to_string(fix.end_year));
  out.append(bytes.substr(fix.end_byte));
  return out;
}

}  // namespace tvq
