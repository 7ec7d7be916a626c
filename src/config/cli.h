// The command line of `tvq`: the command tree, its help, version and usage
// errors, and the conversion of a parsed command line into a CliCommand.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/options.h"
#include "platform/result.h"

namespace tvq {

// Exit codes of the parser: after help or version, and after a usage error
// (also `tvq` without any argument).
inline constexpr int kHelpExitCode = 0;
inline constexpr int kUsageExitCode = 2;

// Either the parsed command, or the exit code with which the process ends
// because the parser has already printed help, the version or a usage error.
struct CliParseResult {
  std::optional<CliCommand> command;
  int exit_code = kHelpExitCode;  // meaningful only without a command
};

// Parses the process arguments that follow the program name. Help and the
// version go to `out` (exit code 0); usage errors, and the top help when no
// argument is given at all, go to `err` (exit code 2). A broken internal
// invariant of the extraction ends the process as a fatal error.
CliParseResult parse_command_line(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// The values of one subcommand's arguments as the parser accepted them:
// texts as given, and the typed values converted by the parser's checks.
// Absent options stay absent.
struct ArgumentMatches {
  std::optional<std::string> config;
  std::optional<std::vector<Language>> languages;  // every piece of every occurrence, in order
  std::optional<std::string> owner;
  std::optional<int32_t> starting_year;
  std::optional<std::string> license;
  std::optional<std::string> license_notice;
  std::optional<std::string> folders;
  std::optional<std::string> ignore_files;
  std::optional<std::string> ignore_folders;
  std::optional<OutputFormat> output_format;  // the default supplies text
  std::vector<std::string> paths;
};

// The parser's result for the whole command line.
struct CommandMatches {
  std::optional<std::string> subcommand;
  ArgumentMatches arguments;
};

// Check or Fix, from the subcommand's name and its arguments.
Result<CliCommand> cli_command_from_matches(CommandMatches matches);

// Moves one subcommand's values into an Options record.
Result<Options> options_from_matches(ArgumentMatches matches);

// A starting year as the command line takes it: an optional "+" or "-" and
// decimal digits, within the 32-bit signed range.
std::optional<int32_t> parse_cli_year(std::string_view text);

}  // namespace tvq
