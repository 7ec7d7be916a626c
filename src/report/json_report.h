// The JSON form of a report: one compact object (no blanks or line breaks
// between tokens), members in declaration order, every member always
// written, absent values as null. The string rules are shared with the
// GitHub Actions outputs.
#pragma once

#include <string>
#include <string_view>

#include "platform/output_sink.h"
#include "report/report.h"

namespace tvq {

// Appends `text` as a JSON string, quotation marks included. A quotation
// mark and a backslash are escaped with a backslash; U+0008, U+000C,
// U+000A, U+000D and U+0009 become \b \f \n \r \t; every other character
// below U+0020 becomes \u00XX (lowercase hex); everything else, the solidus
// and U+007F included, is written unchanged in UTF-8. Bytes that are not
// valid UTF-8 become U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// Appends a compact JSON array of strings; "[]" when empty.
template <class Strings>
void append_json_string_array(std::string& out, const Strings& items) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, item);
  }
  out += ']';
}

// The report as one compact JSON object, without a line break.
std::string report_json(const Report& report);

// Writes the object and then one line break, the line break only when the
// object was written whole. Returns the first write error.
[[nodiscard]] WriteStatus write_json_report(const Report& report, OutputSink& out);

}  // namespace tvq
