// The run's expected header: built once per run, before any file is read,
// from the configured owner, first year and license (an SPDX identifier or a
// custom notice file); and its display as line comments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/header_types.h"
#include "analysis/language.h"
#include "platform/result.h"

namespace tvq {

// The settings that the template is built from (filled by the run driver).
struct HeaderTemplateInputs {
  std::string_view owner;
  int32_t starting_year = 0;
  std::optional<std::string_view> license;         // SPDX identifier
  std::string_view license_file;                   // the project's LICENSE file
  std::optional<std::string_view> license_notice;  // path of a custom notice file
};

// The run's template, or the message of the first failed check, in this
// order: the first year, the owner, then the license (identifier first,
// else the custom notice file). With an identifier, the LICENSE file must
// exist (only its existence is tested); the notices are the legacy variants
// of the identifier, then those of the current SPDX License List, without
// repeats.
Result<HeaderTemplate> build_header_template(const HeaderTemplateInputs& inputs, int32_t current_year);

// Whether an error of build_header_template says that a license file (the
// LICENSE file or the notice file) is not there: its text begins "Unable to
// locate". The run ties such an error to the configuration path.
bool is_license_file_missing(std::string_view message);

// Every line of `text` that is not exactly one line feed, written after the
// language's line-comment marker and a blank. A last line without a line
// feed stays without one.
std::string render_header_comment(std::string_view text, Language language);

// Every line that begins with "#" loses that "#" and one blank after it, if
// any. Other lines are copied unchanged.
std::string uncomment_hash_lines(std::string_view text);

}  // namespace tvq
