#include "config/config_file.h"

#include "config/toml_reader.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "analysis/language.h"
#include "config/toml_guard.h"
#include "platform/fs.h"
#include "platform/path_syntax.h"
#include "platform/utf8.h"

namespace tvq {
namespace {

constexpr std::string_view kNonEmptyString = "expected a non-empty string";
constexpr std::string_view kFourDigitInteger = "expected a four-digit integer";
constexpr std::string_view kNonEmptyStrings = "expected an array of non-empty strings";
constexpr std::string_view kAtLeastOne = "expected at least one value";
constexpr std::string_view kLanguageNames =
    "expected python, javascript, typescript, rust, go, swift, bash (alias shell), c, or cpp (alias c++)";
constexpr std::string_view kUnknownKey = "unknown key";

// The node reached by following `keys` from `table`, where every step but
// the last must be a table holding the next key; null when absent.
const toml::node* find_path(const toml::table& table, std::initializer_list<std::string_view> keys) {
  const toml::table* current = &table;
  const toml::node* found = nullptr;
  for (std::string_view key : keys) {
    if (current == nullptr) return nullptr;
    found = current->get(key);
    if (found == nullptr) return nullptr;
    current = found->as_table();
  }
  return found;
}

// The section of a Cargo manifest: the package's when present, else the
// workspace's.
const toml::node* cargo_workspace_section(const toml::node* package_section, const toml::table& document) {
  if (package_section != nullptr) return package_section;
  return find_path(document, {"workspace", "metadata", "tessivar"});
}

// Why a JSON scalar has no TOML counterpart; none when it has one.
std::optional<std::string> scalar_conversion_failure(const nlohmann::json& value) {
  if (value.is_null()) return "unsupported value kind: null";
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return "unsigned 64-bit integer " + std::to_string(number) + " is too large for a TOML integer";
    }
  }
  return std::nullopt;
}

// The first conversion failure inside `value`, visiting elements in order
// and members in ascending key order, as the conversion does. Uses a stack
// of its own, so any depth of nesting is safe.
std::optional<std::string> first_conversion_failure(const nlohmann::json& value) {
  std::vector<const nlohmann::json*> pending{&value};
  while (!pending.empty()) {
    const nlohmann::json& next = *pending.back();
    pending.pop_back();
    if (next.is_structured()) {
      // Pushed last to first, so the first is visited first.
      for (auto child = next.crbegin(); child != next.crend(); ++child) pending.push_back(&*child);
    } else if (std::optional<std::string> failure = scalar_conversion_failure(next)) {
      return failure;
    }
  }
  return std::nullopt;
}

// Containers nested this deep below the section (inside an array that is a
// key's value) are refused by validation whatever they hold, so they are
// converted as empty ones once they are known to convert. This keeps hostile
// nesting off the call stack, both here and when the converted tree is freed.
constexpr int kConvertedDepth = 2;

// JSON to TOML; on failure `failure` holds the reason. `depth` is that of
// `value` below the section.
std::unique_ptr<toml::node> json_to_toml(const nlohmann::json& value, std::string& failure, int depth = 0) {
  using Type = nlohmann::json::value_t;
  if (value.is_structured() && depth >= kConvertedDepth) {
    if (std::optional<std::string> inner = first_conversion_failure(value)) {
      failure = std::move(*inner);
      return nullptr;
    }
    if (value.is_array()) return std::make_unique<toml::array>();
    return std::make_unique<toml::table>();
  }
  if (std::optional<std::string> refused = scalar_conversion_failure(value)) {
    failure = std::move(*refused);
    return nullptr;
  }
  switch (value.type()) {
    case Type::string:
      return std::make_unique<toml::value<std::string>>(value.get_ref<const std::string&>());
    case Type::number_integer:
      return std::make_unique<toml::value<int64_t>>(value.get<int64_t>());
    case Type::number_unsigned:
      return std::make_unique<toml::value<int64_t>>(static_cast<int64_t>(value.get<uint64_t>()));
    case Type::number_float:
      return std::make_unique<toml::value<double>>(value.get<double>());
    case Type::boolean:
      return std::make_unique<toml::value<bool>>(value.get<bool>());
    case Type::array: {
      auto array = std::make_unique<toml::array>();
      for (const nlohmann::json& element : value) {
        std::unique_ptr<toml::node> converted = json_to_toml(element, failure, depth + 1);
        if (!converted) return nullptr;
        array->push_back(std::move(*converted));
      }
      return array;
    }
    case Type::object: {
      // Members come in ascending key order: the object is a sorted map.
      auto table = std::make_unique<toml::table>();
      for (const auto& [key, member] : value.items()) {
        std::unique_ptr<toml::node> converted = json_to_toml(member, failure, depth + 1);
        if (!converted) return nullptr;
        table->insert(key, std::move(*converted));
      }
      return table;
    }
    case Type::null:
    case Type::binary:
    case Type::discarded:
      break;
  }
  failure = "unsupported value kind";
  return nullptr;
}

std::optional<std::string> non_empty_string(const toml::node& node) {
  const toml::value<std::string>* text = node.as_string();
  if (text == nullptr || text->get().empty()) return std::nullopt;
  return text->get();
}

// An array whose every element is a non-empty string.
std::optional<std::vector<std::string>> string_array(const toml::node& node) {
  const toml::array* array = node.as_array();
  if (array == nullptr) return std::nullopt;
  std::vector<std::string> items;
  items.reserve(array->size());
  for (const toml::node& element : *array) {
    std::optional<std::string> text = non_empty_string(element);
    if (!text) return std::nullopt;
    items.push_back(std::move(*text));
  }
  return items;
}

// Checks one key and stores its value; the refusal message on failure.
std::optional<std::string_view> accept_key(std::string_view key, const toml::node& node,
                                           ConfigSection& section) {
  if (key == "owner" || key == "license" || key == "license-notice") {
    std::optional<std::string> text = non_empty_string(node);
    if (!text) return kNonEmptyString;
    (key == "owner"     ? section.owner
     : key == "license" ? section.license
                        : section.license_notice) = std::move(text);
    return std::nullopt;
  }
  if (key == "starting-year") {
    const toml::value<int64_t>* year = node.as_integer();
    if (year == nullptr || year->get() < 1000 || year->get() > 9999) return kFourDigitInteger;
    section.starting_year = static_cast<int32_t>(year->get());
    return std::nullopt;
  }
  if (key == "paths" || key == "languages" || key == "ignore-files" || key == "ignore-folders") {
    std::optional<std::vector<std::string>> items = string_array(node);
    if (!items) return kNonEmptyStrings;
    if (key == "languages") {
      if (items->empty()) return kAtLeastOne;
      std::vector<Language> languages;
      languages.reserve(items->size());
      for (const std::string& name : *items) {
        Result<Language> language = language_from_name(name, NameCase::exact);
        if (!language) return kLanguageNames;
        languages.push_back(*language);
      }
      section.languages = std::move(languages);
    } else if (key == "paths") {
      if (items->empty()) return kAtLeastOne;
      section.paths = std::move(items);
    } else {
      (key == "ignore-files" ? section.ignore_files : section.ignore_folders) = std::move(items);
    }
    return std::nullopt;
  }
  return kUnknownKey;
}

// Validates the section found under `label`, visiting its keys in ascending
// byte order (the table's own order).
Result<std::optional<ConfigSection>> validate_section(const toml::node& node, std::string_view label,
                                                      const std::string& shown_path) {
  const toml::table* table = node.as_table();
  if (table == nullptr) {
    return make_error("Invalid " + std::string(label) + ": expected a table in " + shown_path);
  }
  ConfigSection section;
  for (const auto& [key, value] : *table) {
    if (std::optional<std::string_view> refusal = accept_key(key.str(), value, section)) {
      return make_error("Invalid " + std::string(label) + "." + std::string(key.str()) + ": " +
                        std::string(*refusal) + " in " + shown_path);
    }
  }
  return std::optional<ConfigSection>(std::move(section));
}

std::string reader_error_text(const toml::parse_error& error) {
  const toml::source_position& at = error.source().begin;
  return toml_error_text(error.description(), at.line, at.column);
}

// The error for a text the TOML reader must not be given (toml_guard.h), or
// none. The reader stops at its first error, so an error of its own before
// the hazard is the one reported; the text before the hazard is safe to parse.
std::optional<std::string> unreadable_toml_error(std::string_view text, std::string_view path) {
  std::optional<TomlReaderHazard> hazard = find_toml_reader_hazard(text);
  if (!hazard) return std::nullopt;
  toml::parse_result before = toml::parse(text.substr(0, hazard->offset), path);
  if (!before) {
    const toml::source_position& at = before.error().source().begin;
    if (at.line < hazard->line || (at.line == hazard->line && at.column < hazard->column)) {
      return reader_error_text(before.error());
    }
  }
  return toml_error_text(hazard->description, hazard->line, hazard->column);
}

}  // namespace

ConfigFileKind config_file_kind(std::string_view path) {
  std::optional<std::string_view> name = path::file_name(path, path::kNativeGrammar);
  if (!name || !utf8::is_valid(*name)) return ConfigFileKind::pyproject_toml;
  if (*name == "package.json") return ConfigFileKind::package_json;
  if (*name == ".tvq.toml") return ConfigFileKind::tvq_toml;
  if (*name == "Cargo.toml") return ConfigFileKind::cargo_toml;
  return ConfigFileKind::pyproject_toml;
}

std::string_view section_label(ConfigFileKind kind) {
  switch (kind) {
    case ConfigFileKind::package_json:
    case ConfigFileKind::tvq_toml:
      return "tessivar";
    case ConfigFileKind::cargo_toml:
      return "metadata.tessivar";
    case ConfigFileKind::pyproject_toml:
      break;
  }
  return "[tool.tessivar]";
}

std::string conversion_error_text(std::string_view path, std::string_view failure) {
  return utf8::to_lossy(path) + ": " + std::string(failure);
}

Result<std::optional<ConfigSection>> load_config_file(const std::string& path) {
  const std::string shown_path = utf8::to_lossy(path);
  Result<std::string> text = fs::read_text_file(path);
  if (!text) return make_error(shown_path + ": " + text.error());

  const ConfigFileKind kind = config_file_kind(path);
  const std::string_view label = section_label(kind);

  if (kind == ConfigFileKind::package_json) {
    nlohmann::json document;
    try {
      document = nlohmann::json::parse(*text);
    } catch (const nlohmann::json::exception& error) {
      // Syntax errors, and numbers beyond the range of a double ("1e999"),
      // which the reader reports with an exception of another kind. The
      // reader quotes what it last read, which may end inside a character.
      return make_error(shown_path + ": " + utf8::to_lossy(error.what()));
    }
    if (!document.is_object()) return std::optional<ConfigSection>();
    auto member = document.find("tessivar");
    if (member == document.end()) return std::optional<ConfigSection>();
    std::string failure;
    std::unique_ptr<toml::node> converted = json_to_toml(*member, failure);
    if (!converted) return make_error(conversion_error_text(path, failure));
    return validate_section(*converted, label, shown_path);
  }

  if (std::optional<std::string> refused = unreadable_toml_error(*text, path)) {
    return make_error(shown_path + ": " + *refused);
  }
  toml::parse_result parsed = toml::parse(std::string_view(*text), std::string_view(path));
  if (!parsed) return make_error(shown_path + ": " + reader_error_text(parsed.error()));
  const toml::table& document = parsed.table();

  const toml::node* section = find_path(document, {"tool", "tessivar"});
  switch (kind) {
    case ConfigFileKind::tvq_toml:
      if (section == nullptr) section = &document;
      break;
    case ConfigFileKind::cargo_toml:
      section = cargo_workspace_section(find_path(document, {"package", "metadata", "tessivar"}), document);
      break;
    case ConfigFileKind::package_json:
    case ConfigFileKind::pyproject_toml:
      break;
  }
  if (section == nullptr) return std::optional<ConfigSection>();
  return validate_section(*section, label, shown_path);
}

}  // namespace tvq
