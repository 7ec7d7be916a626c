// Turning the command-line options and the project configuration into the
// settings of one run.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/language.h"
#include "config/config_file.h"
#include "config/options.h"
#include "config/root_join.h"
#include "config/settings.h"
#include "platform/result.h"

namespace tvq {

// The configuration files looked for in every directory of the upward
// search, in this order.
inline constexpr std::array<std::string_view, 4> kConfigFileNames = {".tvq.toml", "pyproject.toml",
                                                                     "Cargo.toml", "package.json"};

// Finds and loads the project configuration (the --config file, else the
// first file holding a section from the current directory upward) and
// decides every setting: the command line over the configuration, the
// configuration over the defaults. The error is the message of the first
// problem found.
Result<Settings> resolve_settings(const Options& options);

// Whether an error of resolve_settings is about the --config path itself
// (the file given is no regular file): its text begins "Invalid
// configuration path:". The report then names that path.
bool names_config_path(std::string_view message);

// The text cut at every ",", each piece stripped of Unicode white space at
// both ends, empty pieces dropped; order and duplicates kept.
std::vector<std::string> split_cli_list(std::string_view text);

// split_cli_list, each piece a path as given.
std::vector<std::string> split_cli_path_list(std::string_view text);

// The configured list when present, else the default.
std::vector<std::string> configured_string_list(const std::optional<std::vector<std::string>>& configured,
                                                std::initializer_list<std::string_view> fallback);

// The configured "ignore-folders" (default ".github"), joined onto the root.
std::vector<std::string> configured_ignore_folders(const ConfigSection& section, const ProjectRoot& root);

// The configured "languages" (default python).
std::vector<Language> configured_languages(const ConfigSection& section);

}  // namespace tvq
