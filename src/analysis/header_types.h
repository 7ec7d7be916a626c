// The records that carry the judgement of one file through the system: the
// run's expected header, one reported finding, and the byte-exact repair of
// a stale copyright year.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvq {

// The expected header of one run. Built once per run, then read-only.
struct HeaderTemplate {
  std::string owner;                 // one line, never empty
  std::vector<std::string> notices;  // accepted license notices, at least one, tried in order
  std::string expected_header;       // for display only; the analysis never reads it
  int32_t first_year = 0;            // lowest accepted first year
  int32_t current_year = 0;          // highest accepted year and the required end year
};

// The repair of one stale year: the byte range of the year text in the file
// as read (a byte-order mark counts), the header's first year and the new
// end year.
struct YearFix {
  uint64_t start_byte = 0;
  uint64_t end_byte = 0;
  int32_t first_year = 0;
  int32_t end_year = 0;

  bool operator==(const YearFix&) const = default;
};

// One reported finding. Member order is the order of its JSON object.
struct Diagnostic {
  std::string path;  // display path
  uint64_t line = 1;  // 1-based, at least 1
  uint64_t column = 1;  // always 1
  std::string code;  // six characters, e.g. "TVQ004"
  std::string message;
  bool fixable = false;

  bool operator==(const Diagnostic&) const = default;
};

// The answer for one file: both parts absent means the header is right.
// `year_fix` is present only with a fixable TVQ004 diagnostic.
struct HeaderFinding {
  std::optional<YearFix> year_fix;
  std::optional<Diagnostic> diagnostic;
};

// Rule codes.
namespace rule {
inline constexpr const char* kMissingHeader = "TVQ001";
inline constexpr const char* kWrongOwner = "TVQ002";
inline constexpr const char* kYearOutOfRange = "TVQ003";
inline constexpr const char* kStaleYear = "TVQ004";
inline constexpr const char* kNoticeMismatch = "TVQ005";
inline constexpr const char* kMalformedHeader = "TVQ006";
inline constexpr const char* kUndecodable = "TVQ007";
inline constexpr const char* kRepairRefused = "TVQ008";
inline constexpr const char* kRunError = "TVQ900";
}  // namespace rule

}  // namespace tvq
