// The resolved settings of one run: built once by resolve_settings, then
// read-only (also from worker threads).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/language.h"

namespace tvq {

struct Settings {
  std::string owner;                          // never empty
  std::string license_file;                   // root joined with "LICENSE"
  std::vector<std::string> paths;             // never empty, in the order given
  std::vector<Language> languages;            // never empty; the first decides the displayed comment style
  std::vector<std::string> ignore_files;      // file names, not paths
  std::vector<std::string> ignore_folders;    // paths
  std::string root;                           // project root
  std::optional<std::string> license;         // SPDX identifier, never empty when present
  std::optional<std::string> license_notice;  // custom notice file, never empty when present
  std::optional<std::string> config_path;     // canonical path of the configuration file used
  int32_t starting_year = 0;
};

}  // namespace tvq
