// The per-file judgement: decode the bytes, locate the header, then run the
// fixed chain of rules in which the first failure gives the one diagnostic.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "analysis/header_types.h"
#include "analysis/language.h"

namespace tvq {

// The expression the text of a copyright mention must match as a whole.
inline constexpr std::string_view COPYRIGHT_PATTERN =
    "^Copyright \\(C\\) (?P<years>(?P<start>[0-9]{4})(?:-(?P<end>[0-9]{4}))?), (?P<owner>.*)\\.$";

// The finding for one file's bytes as read. Never fails: an undecodable file
// gives TVQ007, every other defect one of the other rule codes. A year fix in
// the result refers to these very bytes.
HeaderFinding analyze_source(std::string_view bytes, const HeaderTemplate& tmpl,
                             std::string_view display_path);

// A finding without year fix whose diagnostic has column 1, fixable false and
// a line of at least 1. The first form takes over a message composed at run
// time, the second copies a fixed message text.
HeaderFinding new_finding(std::string_view path, uint64_t line, std::string_view code, std::string&& message);
HeaderFinding new_finding(std::string_view path, uint64_t line, std::string_view code, const char* message);

// Is one of the accepted notices written, line by line as comments, from
// line blank_line + 1 of `lines` on?
bool notice_matches(std::span<const std::string> notices, std::span<const std::string_view> lines,
                    uint64_t blank_line, Language language);

}  // namespace tvq
