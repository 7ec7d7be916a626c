// The parsed command line: which subcommand, with the options both share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/language.h"

namespace tvq {

enum class OutputFormat { text, json };

// The eleven options shared by `check` and `fix`, in declaration order.
// Absent options stay absent; nothing is trimmed or split here except the
// language list.
struct Options {
  std::optional<std::string> config;
  std::optional<std::vector<Language>> languages;
  std::optional<std::string> owner;
  std::optional<int32_t> starting_year;
  std::optional<std::string> license;
  std::optional<std::string> license_notice;
  std::optional<std::string> folders;         // raw comma-separated value
  std::optional<std::string> ignore_files;    // raw comma-separated value
  std::optional<std::string> ignore_folders;  // raw comma-separated value
  OutputFormat output_format = OutputFormat::text;
  std::vector<std::string> paths;
};

struct CliCommand {
  enum class Kind { check, fix };
  Kind kind = Kind::check;
  Options options;
};

// "check" or "fix": the command's name, as the report shows it.
inline std::string_view command_name(CliCommand::Kind kind) {
  return kind == CliCommand::Kind::fix ? "fix" : "check";
}

}  // namespace tvq
