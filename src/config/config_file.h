// Loading one project configuration file: finding the tool's section in it
// by the file's kind, and validating every key of that section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/language.h"
#include "platform/result.h"

namespace tvq {

// The kind of a configuration file, chosen from its file name.
enum class ConfigFileKind { package_json, tvq_toml, cargo_toml, pyproject_toml };

// "package.json", ".tvq.toml" and "Cargo.toml" by exact file name; every
// other name (also none, or one that is not UTF-8) is read like a
// "pyproject.toml".
ConfigFileKind config_file_kind(std::string_view path);

// The name under which messages show the section of a file of this kind.
std::string_view section_label(ConfigFileKind kind);

// A validated section: every key present passed its check, so the values
// are known to have their types and ranges.
struct ConfigSection {
  std::optional<std::string> owner;                        // non-empty
  std::optional<std::string> license;                      // non-empty
  std::optional<std::string> license_notice;               // non-empty
  std::optional<int32_t> starting_year;                    // 1000 to 9999
  std::optional<std::vector<std::string>> paths;           // non-empty strings, at least one
  std::optional<std::vector<Language>> languages;          // from names or aliases, at least one
  std::optional<std::vector<std::string>> ignore_files;    // non-empty strings
  std::optional<std::vector<std::string>> ignore_folders;  // non-empty strings

  bool operator==(const ConfigSection&) const = default;
};

// Reads and validates one configuration file. The value is the section, or
// none when the file is of a kind that may lack the section and does; the
// error is the message of the first problem found. The path is used as
// given: to read the file, to choose its kind, and in messages.
Result<std::optional<ConfigSection>> load_config_file(const std::string& path);

// "{path}: {failure}", for a JSON member that does not convert.
std::string conversion_error_text(std::string_view path, std::string_view failure);

}  // namespace tvq
