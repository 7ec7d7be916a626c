/*
 * Builds the run's Settings from the command-line options and a configuration section. The section
 * comes from the --config file or from an upward search of the known file names. The root is the
 * found file's directory, or else the current directory, and configured paths are joined onto it.
 * Each setting takes the command line over the section and the section over a fixed default. The
 * first problem found ends resolution as an error message.
 */
#include "config/settings_resolution.h"

#include <utility>

#include "platform/fs.h"
#include "platform/path_syntax.h"
#include "platform/utf8.h"

namespace tvq {
namespace {

constexpr path::Grammar kGrammar = path::kNativeGrammar;

// The leading text of the error about the --config path (see names_config_path).
constexpr std::string_view kInvalidConfigPath = "Invalid configuration path:";

// The section in force and the canonical path of the file it came from.
struct FoundConfiguration {
  ConfigSection section;
  std::optional<std::string> config_path;
};

std::string missing_message(std::string_view key) {
  const std::string name(key);
  return "Missing tessivar." + name + "; set it in project configuration or pass --" + name;
}

// The regular-file test comes first so that its error carries the kInvalidConfigPath prefix that
// names_config_path detects. Canonicalising before loading makes an unresolvable path fail before
// the file is parsed.
Result<FoundConfiguration> load_given_configuration(const std::string& given) {
  if (!fs::is_regular_file(given)) {
    return make_error(std::string(kInvalidConfigPath) + " " + utf8::to_lossy(given));
  }
  Result<std::string> canonical = fs::canonicalize(given);
  if (!canonical) return std::move(canonical).take_error();
  Result<std::optional<ConfigSection>> loaded = load_config_file(given);
  if (!loaded) return std::move(loaded).take_error();
  // A given file without a section stands for an empty one.
  return FoundConfiguration{loaded->value_or(ConfigSection{}), std::move(*canonical)};
}

// From the current directory upward: the first candidate file that holds a
// section ends the search, and so does the first that cannot be loaded.
Result<FoundConfiguration> search_configuration(const std::string& current_dir) {
  std::string directory = current_dir;
  for (;;) {
    // The parent is taken before the candidates are tried. An empty or absent parent marks the top
    // of the tree, so the search can end after this directory.
    std::optional<std::string_view> parent_view = path::parent(directory, kGrammar);
    std::optional<std::string> parent;
    if (parent_view && !parent_view->empty()) parent = std::string(*parent_view);
    for (std::string_view name : kConfigFileNames) {
      std::string candidate = path::join(directory, name, kGrammar);
      if (!fs::is_regular_file(candidate)) continue;
      Result<std::optional<ConfigSection>> loaded = load_config_file(candidate);
      if (!loaded) return std::move(loaded).take_error();
      // A file that lacks the section is skipped, and the next name in kConfigFileNames or the
      // next directory up is tried.
      if (!loaded->has_value()) continue;
      Result<std::string> canonical = fs::canonicalize(candidate);
      if (!canonical) return std::move(canonical).take_error();
      return FoundConfiguration{std::move(**loaded), std::move(*canonical)};
    }
    // At the top with nothing found, the result has no config_path, so the root stays the current
    // directory.
    if (!parent) return FoundConfiguration{};
    directory = std::move(*parent);
  }
}

// Removes Unicode white space at both ends.
std::string_view trim_unicode_space(std::string_view text) {
  while (size_t n = unicode_space_length(text)) text.remove_prefix(n);
  // Walk forward to find where the last character that is not white space ends.
  size_t end = 0;
  // After the leading white space is gone, each character that is not white space moves end past
  // its continuation bytes. For "ab  " end stops at 2.
  for (size_t i = 0; i < text.size();) {
    size_t space = unicode_space_length(text.substr(i));
    if (space > 0) {
      i += space;
      continue;
    }
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    end = i;
  }
  return text.substr(0, end);
}

}  // namespace

// For " a, ,b," the pieces are " a", " ", "b" and "". Trimmed, they are "a", "", "b" and "", so
// the result is ["a", "b"].
std::vector<std::string> split_cli_list(std::string_view text) {
  std::vector<std::string> items;
  for (;;) {
    size_t comma = text.find(',');
    std::string_view piece = trim_unicode_space(text.substr(0, comma));
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

std::vector<std::string> split_cli_path_list(std::string_view text) { return split_cli_list(text); }

std::vector<std::string> configured_string_list(const std::optional<std::vector<std::string>>& configured,
                                                std::initializer_list<std::string_view> fallback) {
  if (configured) return *configured;
  return std::vector<std::string>(fallback.begin(), fallback.end());
}

std::vector<std::string> configured_ignore_folders(const ConfigSection& section, const ProjectRoot& root) {
  return join_on_base(configured_string_list(section.ignore_folders, {".github"}), root);
}

std::vector<Language> configured_languages(const ConfigSection& section) {
  return section.languages.value_or(std::vector<Language>{Language::python});
}

bool names_config_path(std::string_view message) { return message.starts_with(kInvalidConfigPath); }

Result<Settings> resolve_settings(const Options& options) {
  // The current directory is read even with --config, because the root falls back to it when no
  // file is found.
  Result<std::string> current_dir = fs::current_dir();
  if (!current_dir) return std::move(current_dir).take_error();

  Result<FoundConfiguration> found =
      options.config ? load_given_configuration(*options.config) : search_configuration(*current_dir);
  if (!found) return std::move(found).take_error();
  const ConfigSection& section = found->section;

  ProjectRoot root{*current_dir, false};
  if (found->config_path) {
    // A found file's directory becomes the root, marked canonical, so that configured entries are
    // joined component by component.
    if (std::optional<std::string_view> parent = path::parent(*found->config_path, kGrammar)) {
      root = ProjectRoot{std::string(*parent), true};
    }
  }

  Settings settings;
  if (options.owner) {
    // An explicitly empty --owner counts as missing; it does not fall back to the section.
    if (options.owner->empty()) return make_error(missing_message("owner"));
    settings.owner = *options.owner;
  } else if (section.owner) {
    settings.owner = *section.owner;
  } else {
    return make_error(missing_message("owner"));
  }

  if (options.starting_year) {
    settings.starting_year = *options.starting_year;
  } else if (section.starting_year) {
    settings.starting_year = *section.starting_year;
  } else {
    return make_error(missing_message("starting-year"));
  }

  // Either license option on the command line discards both configured ones.
  if (options.license || options.license_notice) {
    settings.license = options.license;
    settings.license_notice = options.license_notice;
  } else {
    settings.license = section.license;
    if (section.license_notice) settings.license_notice = join_on_root(root, *section.license_notice);
  }
  // An empty --license is reset to absent. With no notice given, the check below then fails.
  if (settings.license && settings.license->empty()) settings.license.reset();
  // Equal presence means both or neither, and both cases are rejected.
  if (settings.license.has_value() == settings.license_notice.has_value()) {
    return make_error(
        "Configure exactly one of tessivar.license or tessivar.license-notice, or pass one matching CLI "
        "option");
  }

  if (!options.paths.empty() && options.folders)
    return make_error("Pass explicit paths or --folders, not both");
  // Explicit paths and --folders pieces are used as given. Only configured paths, or the default
  // ".", are joined onto the root, and "." onto a canonical root is the root itself.
  if (!options.paths.empty()) {
    settings.paths = options.paths;
  } else if (options.folders) {
    settings.paths = split_cli_path_list(*options.folders);
  } else {
    settings.paths = join_on_base(configured_string_list(section.paths, {"."}), root);
  }
  // This happens for example with --folders ",", whose pieces are all empty.
  if (settings.paths.empty()) return make_error("Invalid tessivar.paths: expected at least one path");

  // Ignored files are file names, so unlike ignored folders they are never joined onto the root.
  settings.ignore_files = options.ignore_files
                              ? split_cli_list(*options.ignore_files)
                              : configured_string_list(section.ignore_files, {"__init__.py"});
  settings.ignore_folders = options.ignore_folders ? split_cli_path_list(*options.ignore_folders)
                                                   : configured_ignore_folders(section, root);
  settings.license_file = join_on_root(root, "LICENSE");
  settings.languages = options.languages ? *options.languages : configured_languages(section);
  // The root is moved only here, after its last use in the joins above.
  settings.root = std::move(root.path);
  settings.config_path = std::move(found->config_path);
  return settings;
}

}  // namespace tvq
