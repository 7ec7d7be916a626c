// Lookups of a license identifier in the built-in license documents.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tvq {

// One entry of a license document: its full name and its reference URLs in
// document order (possibly none). Views into constant data.
struct LicenseEntry {
  std::string_view name;
  std::span<const std::string_view> urls;
};

// The entry of the SPDX License List whose identifier equals `id` byte for
// byte (letter case matters), if any.
std::optional<LicenseEntry> find_current_license(std::string_view id);

// The entry of the legacy names document whose identifier equals `id` byte
// for byte, if any.
std::optional<LicenseEntry> find_legacy_license(std::string_view id);

// The URLs of an entry, in order.
inline std::span<const std::string_view> license_entry_urls(const LicenseEntry& entry) { return entry.urls; }

}  // namespace tvq
