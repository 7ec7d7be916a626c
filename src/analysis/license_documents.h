// The two built-in license documents, compiled at build time into constant
// tables: the SPDX License List 3.28.0 and the legacy names document
// (analysis/data/legacy-license-names.json), which keeps the names and URLs
// that an earlier release gave to identifiers whose entry has changed since.
// The tables are defined by a source file that the build generates from the
// documents (see gen/license_table_gen.cpp); nothing is parsed at run time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tvq::license_documents {

// One license: identifier, full name and its URLs, which are
// `urls[first_url, first_url + url_count)` of its document.
struct LicenseRecord {
  std::string_view id;
  std::string_view name;
  uint32_t first_url;
  uint32_t url_count;
};

struct LicenseDocument {
  std::span<const LicenseRecord> records;  // document order, one per identifier
  std::span<const uint32_t> by_id;         // indices into `records`, ascending byte order of the identifier
  std::span<const std::string_view> urls;  // every URL list, one after another
};

// The SPDX License List: every entry with a string identifier, the first
// entry of an identifier only, deprecated identifiers included.
const LicenseDocument& current_list();

// The legacy names document, in its order (ascending byte order).
const LicenseDocument& legacy_names();

}  // namespace tvq::license_documents
