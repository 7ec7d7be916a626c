// The byte-exact repair of a stale copyright end year: finding the year text
// of the copyright line in the raw bytes of a file, and splicing the new year
// text into those bytes. Every other byte stays as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/header_types.h"

namespace tvq {

// The byte range of the year text on the copyright line (0-based `line`) in
// the raw `bytes`, or none when it cannot be found without doubt: the needle
// "{marker} Copyright (C) {years}, " must occur exactly once on that line,
// and both years must have four digits.
std::optional<YearFix> compute_year_fix(std::string_view bytes, uint64_t line, std::string_view marker,
                                        std::string_view years, int32_t start_year, int32_t current_year);

// The first `count` raw lines of `bytes`, each cut after its line feed (which
// it keeps); bytes after the last line feed form one more line. No line is
// empty; the bytes after the last line made are not looked at.
std::vector<std::string_view> split_raw_lines(std::string_view bytes, uint64_t count);

// Every offset in `raw_line` at which `needle` (never empty) occurs, in
// ascending order; occurrences may overlap.
std::vector<size_t> find_needle_positions(std::string_view raw_line, std::string_view needle);

// The bytes with the fix's range replaced by "{first_year}-{end_year}". A
// range outside the bytes is a broken invariant and a fatal error.
std::string apply_year_fix(const YearFix& fix, std::string_view bytes);

}  // namespace tvq
