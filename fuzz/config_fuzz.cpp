// Loading one configuration file of any kind from arbitrary bytes.
//
// Input: one byte choosing the file name ("0" .tvq.toml, "1" pyproject.toml,
// "2" Cargo.toml, "3" package.json, "4" settings.cfg, which is read like a
// pyproject.toml; every other byte chooses one too), then the file's bytes.
// The file is written under that name into a temporary directory made once
// per process, and load_config_file reads it from there.
//
// Properties: loading never crashes and lets no exception out. An error has
// a non-empty UTF-8 message that starts with "{path}: " (reading, parsing,
// converting) or is "Invalid {section}...: ... in {path}" (validation); bytes
// that are not UTF-8 are a reading error. No section is only possible for a
// kind that may lack it, and only for a file that reads (and, for
// package.json, parses as JSON). A section holds every value in its
// documented form: texts non-empty, a four-digit starting year, at least one
// path and one known language, and non-empty names in the ignore lists.

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/language.h"
#include "config/config_file.h"
#include "fuzz_support.h"
#include "platform/utf8.h"
#include "test_support/temp_dir.h"

namespace tvq {
namespace {

struct FileChoice {
  std::string_view name;
  std::string_view section;  // how validation messages name the section
  bool may_lack_section;
};

constexpr std::array<FileChoice, 5> kFiles = {{
    {".tvq.toml", "tessivar", false},
    {"pyproject.toml", "[tool.tessivar]", true},
    {"Cargo.toml", "metadata.tessivar", true},
    {"package.json", "tessivar", true},
    {"settings.cfg", "[tool.tessivar]", true},
}};

const testing::TempDir& scratch_dir() {
  static const testing::TempDir dir;
  return dir;
}

void check_text(const std::optional<std::string>& text, std::string_view key) {
  if (text) fuzz::check(!text->empty(), "a text value is non-empty", key);
}

void check_names(const std::optional<std::vector<std::string>>& names, std::string_view key,
                 bool at_least_one) {
  if (!names) return;
  fuzz::check(!at_least_one || !names->empty(), "the list holds at least one value", key);
  for (const std::string& name : *names) fuzz::check(!name.empty(), "every name in a list is non-empty", key);
}

void check_section(const ConfigSection& section) {
  check_text(section.owner, "owner");
  check_text(section.license, "license");
  check_text(section.license_notice, "license-notice");
  if (section.starting_year) {
    fuzz::check(1000 <= *section.starting_year && *section.starting_year <= 9999,
                "the starting year has four digits", std::to_string(*section.starting_year));
  }
  check_names(section.paths, "paths", true);
  check_names(section.ignore_files, "ignore-files", false);
  check_names(section.ignore_folders, "ignore-folders", false);
  if (section.languages) {
    fuzz::check(!section.languages->empty(), "the list holds at least one value", "languages");
  }
}

void check_error(const std::string& message, const std::string& path, const FileChoice& file) {
  fuzz::check(!message.empty(), "an error has a message");
  fuzz::check(utf8::is_valid(message), "the error message is UTF-8", fuzz::escaped(message));
  const bool from_reading = message.starts_with(path + ": ");
  const bool from_validation =
      message.starts_with("Invalid " + std::string(file.section)) && message.ends_with(" in " + path);
  fuzz::check(from_reading || from_validation,
              "the error message starts with the path, or names the section and ends with the path",
              fuzz::escaped(message));
}

void check_load(const FileChoice& file, std::string_view bytes) {
  const std::string path = scratch_dir().write(file.name, bytes);
  const Result<std::optional<ConfigSection>> loaded = load_config_file(path);
  if (!loaded) {
    check_error(loaded.error(), path, file);
    if (!utf8::is_valid(bytes)) {
      fuzz::check(loaded.error().starts_with(path + ": "), "bytes that are not UTF-8 fail to read",
                  fuzz::escaped(loaded.error()));
    }
    return;
  }
  fuzz::check(utf8::is_valid(bytes), "only a UTF-8 file loads");
  if (!loaded->has_value()) {
    fuzz::check(file.may_lack_section, "a .tvq.toml always has a section");
    if (file.name == "package.json") {
      fuzz::check(nlohmann::json::accept(bytes), "a package.json without section is JSON");
    }
    return;
  }
  check_section(**loaded);
}

}  // namespace
}  // namespace tvq

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvq::fuzz::run_one([&] {
    tvq::fuzz::FieldReader reader(tvq::fuzz::as_bytes(data, size));
    const tvq::FileChoice& file = reader.choice(tvq::kFiles);
    tvq::check_load(file, reader.rest());
  });
  return 0;
}
