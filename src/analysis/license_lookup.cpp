#include "analysis/license_lookup.h"

#include <algorithm>

#include "analysis/license_documents.h"

namespace tvq {
namespace {

using license_documents::LicenseDocument;

// Binary search over the document's identifier index; string_view compares
// bytes as unsigned values, the order in which the index was sorted.
std::optional<LicenseEntry> find_in(const LicenseDocument& doc, std::string_view id) {
  auto it =
      std::lower_bound(doc.by_id.begin(), doc.by_id.end(), id,
                       [&](uint32_t index, std::string_view key) { return doc.records[index].id < key; });
  if (it == doc.by_id.end()) return std::nullopt;
  const auto& record = doc.records[*it];
  if (record.id != id) return std::nullopt;
  return LicenseEntry{record.name, doc.urls.subspan(record.first_url, record.url_count)};
}

}  // namespace

std::optional<LicenseEntry> find_current_license(std::string_view id) {
  return find_in(license_documents::current_list(), id);
}

std::optional<LicenseEntry> find_legacy_license(std::string_view id) {
  return find_in(license_documents::legacy_names(), id);
}

}  // namespace tvq
