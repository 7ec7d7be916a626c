#include "analysis/header_template.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "analysis/license_lookup.h"
#include "analysis/newlines.h"
#include "platform/fs.h"

namespace tvq {
namespace {

// The leading text of every error about a license file that is not there
// (see is_license_file_missing).
constexpr std::string_view kUnableToLocate = "Unable to locate";

constexpr int32_t kLowestFirstYear = 1000;

// The page of an identifier on the SPDX License List's web site; it stands
// in for an entry whose URL list is empty.
std::string canonical_license_url(std::string_view id) {
  std::string url = "https://spdx.org/licenses/";
  url += id;
  url += ".html";
  return url;
}

std::string license_notice_text(std::string_view name, std::string_view url) {
  constexpr std::string_view kHead = "This program is licensed under the ";
  constexpr std::string_view kMiddle = ".\nSee LICENSE or go to <";
  constexpr std::string_view kTail = "> for full license details.\n";
  std::string text;
  text.reserve(kHead.size() + name.size() + kMiddle.size() + url.size() + kTail.size());
  text += kHead;
  text += name;
  text += kMiddle;
  text += url;
  text += kTail;
  return text;
}

void add_unique(std::vector<std::string>& notices, std::string notice) {
  if (std::find(notices.begin(), notices.end(), notice) == notices.end())
    notices.push_back(std::move(notice));
}

void add_entry_notices(std::vector<std::string>& notices, std::string_view id, const LicenseEntry& entry) {
  auto urls = license_entry_urls(entry);
  if (urls.empty()) {
    add_unique(notices, license_notice_text(entry.name, canonical_license_url(id)));
    return;
  }
  for (std::string_view url : urls) add_unique(notices, license_notice_text(entry.name, url));
}

// The notices of a license identifier: the legacy variants first, then
// those of the current list that do not repeat one.
Result<std::vector<std::string>> notices_for_license(std::string_view id, std::string_view license_file) {
  // Existence comes first, so an unknown identifier without a LICENSE file
  // is reported as the missing file.
  if (!fs::is_regular_file(std::string(license_file)))
    return make_error(std::string(kUnableToLocate) + " local copy of license text.");
  std::optional<LicenseEntry> current = find_current_license(id);
  std::optional<LicenseEntry> legacy = find_legacy_license(id);
  std::vector<std::string> notices;
  if (legacy) add_entry_notices(notices, id, *legacy);
  if (current) add_entry_notices(notices, id, *current);
  if (notices.empty()) return make_error("Invalid license identifier: " + std::string(id));
  return notices;
}

bool is_all_white_space(std::string_view text) {
  while (size_t n = unicode_space_length(text)) text.remove_prefix(n);
  return text.empty();
}

// The one notice of a custom notice file: read whole as UTF-8 (a byte-order
// mark stays), line breaks normalised, "#" marks removed; kept untrimmed.
Result<std::vector<std::string>> notices_from_file(std::string_view notice_path) {
  std::string path(notice_path);
  if (!fs::is_regular_file(path))
    return make_error(std::string(kUnableToLocate) + " the text of the license notice.");
  Result<std::string> text = fs::read_text_file(path);
  if (!text) return std::move(text).take_error();
  std::string notice = uncomment_hash_lines(normalize_newlines(*text));
  if (is_all_white_space(notice)) return make_error("Custom license notice must contain non-empty text.");
  std::vector<std::string> notices;
  notices.push_back(std::move(notice));
  return notices;
}

}  // namespace

Result<HeaderTemplate> build_header_template(const HeaderTemplateInputs& inputs, int32_t current_year) {
  if (inputs.starting_year < kLowestFirstYear || inputs.starting_year > current_year)
    return make_error("Invalid first copyright year: " + std::to_string(inputs.starting_year));
  if (inputs.owner.empty() || inputs.owner.find_first_of("\r\n") != std::string_view::npos)
    return make_error("Please specify a single-line copyright owner");

  Result<std::vector<std::string>> notices = [&]() -> Result<std::vector<std::string>> {
    if (inputs.license && !inputs.license->empty())
      return notices_for_license(*inputs.license, inputs.license_file);
    if (!inputs.license_notice)
      return make_error("One of the following args needs to be specified: 'license', 'license-notice'");
    return notices_from_file(*inputs.license_notice);
  }();
  if (!notices) return std::move(notices).take_error();

  HeaderTemplate result;
  result.owner = std::string(inputs.owner);
  result.notices = std::move(*notices);
  result.first_year = inputs.starting_year;
  result.current_year = current_year;

  std::string years = inputs.starting_year == current_year
                          ? std::to_string(current_year)
                          : "<FILE_CREATION_YEAR>-" + std::to_string(current_year);
  result.expected_header = "Copyright (C) " + years + ", " + result.owner + ".\n\n" + result.notices.front();
  return result;
}

bool is_license_file_missing(std::string_view message) { return message.starts_with(kUnableToLocate); }

}  // namespace tvq
