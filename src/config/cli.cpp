#include "config/cli.h"

#include <CLI/CLI.hpp>
#include <array>
#include <charconv>
#include <memory>
#include <string_view>
#include <utility>

#include "analysis/language.h"
#include "config/version.h"
#include "platform/fatal.h"
#include "platform/line_escape.h"
#include "platform/utf8.h"

namespace tvq {
namespace {

constexpr const char* kTopAbout =
    "Lint source copyright and license headers and conservatively refresh recognized years.";
constexpr const char* kCheckAbout = "Check copyright and license headers without writing source files";
constexpr const char* kFixAbout = "Safely refresh only recognized stale copyright years";
constexpr const char* kHelpAbout = "Print this message or the help of the given subcommand(s)";
constexpr const char* kConfigHelp = "Configuration file; defaults to the nearest project configuration";
constexpr const char* kPathsHelp = "Explicit files or folders; overrides configured paths";

// The single-value options of the shared arguments, in declaration order
// (`--languages` and the positional paths are defined apart).
enum class ValueKind { path, text, year, output_format };
struct ValueOption {
  const char* name;
  const char* value_name;
  ValueKind kind;
  const char* help;
  bool hidden;  // accepted, but listed in no help
};
enum ValueIndex : size_t {
  kConfig,
  kOwner,
  kStartingYear,
  kLicense,
  kLicenseNotice,
  kFolders,
  kIgnoreFiles,
  kIgnoreFolders,
  kOutputFormat,
};
constexpr std::array<ValueOption, 9> kValueOptions = {{
    {"--config", "CONFIG", ValueKind::path, kConfigHelp, false},
    {"--owner", "OWNER", ValueKind::text, "", false},
    {"--starting-year", "STARTING_YEAR", ValueKind::year, "", false},
    {"--license", "LICENSE", ValueKind::text, "", false},
    {"--license-notice", "LICENSE_NOTICE", ValueKind::path, "", false},
    {"--folders", "FOLDERS", ValueKind::text, "", true},
    {"--ignore-files", "IGNORE_FILES", ValueKind::text, "", false},
    {"--ignore-folders", "IGNORE_FOLDERS", ValueKind::text, "", false},
    {"--output-format", "OUTPUT_FORMAT", ValueKind::output_format, "", false},
}};

std::string shown(std::string_view value) { return "'" + utf8::to_lossy(value) + "'"; }

// The options whose values are one of a fixed list.
enum class ValueList { languages, output_formats };

std::string possible_values_text(std::string_view value, ValueList list) {
  std::string text = "invalid value " + shown(value) + " [possible values: ";
  if (list == ValueList::languages) {
    for (size_t i = 0; i < kAllLanguages.size(); ++i) {
      if (i > 0) text += ", ";
      text += language_name(kAllLanguages[i]).name;
    }
  } else {
    text += "text, json";
  }
  return text + "]";
}

std::optional<OutputFormat> output_format_from_name(std::string_view name) {
  if (name == "text") return OutputFormat::text;
  if (name == "json") return OutputFormat::json;
  return std::nullopt;
}

// The pieces of one `--languages` value, cut at every ",".
std::vector<std::string> language_pieces(std::string_view value) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t comma = value.find(',', start);
    pieces.emplace_back(
        value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return pieces;
    start = comma + 1;
  }
}

// Value checks, in the parser's validator form: the empty text means
// accepted. The checks of typed values convert them and keep the result, so
// that nothing is parsed twice.
std::string check_path(const std::string& value) {
  return value.empty() ? "a path value must not be empty" : std::string();
}
std::string check_text(const std::string& value) {
  return utf8::is_valid(value) ? std::string() : "invalid UTF-8 in value " + shown(value);
}
std::string accept_year(const std::string& value, std::optional<int32_t>& year) {
  year = parse_cli_year(value);
  if (year) return std::string();
  return "invalid value " + shown(value) + ": expected a decimal integer from -2147483648 to 2147483647";
}
std::string accept_output_format(const std::string& value, std::optional<OutputFormat>& format) {
  if (!utf8::is_valid(value)) return check_text(value);
  format = output_format_from_name(value);
  return format ? std::string() : possible_values_text(value, ValueList::output_formats);
}
// One occurrence of --languages: its languages are appended to `languages`.
std::string accept_languages(const std::string& value, std::vector<Language>& languages) {
  if (!utf8::is_valid(value)) return check_text(value);
  for (const std::string& piece : language_pieces(value)) {
    Result<Language> language = language_from_name(piece, NameCase::exact);
    if (!language) return possible_values_text(piece, ValueList::languages);
    languages.push_back(*language);
  }
  return std::string();
}

// The arguments of one subcommand, as defined in the parser, and the typed
// values that its checks keep. The parser checks each value once, in
// command-line order, when the subcommand's parse is complete.
struct SharedArguments {
  CLI::App* command = nullptr;
  std::array<CLI::Option*, kValueOptions.size()> values{};
  CLI::Option* languages = nullptr;
  CLI::Option* paths = nullptr;
  std::vector<std::string> path_values;  // the parser's storage for PATHS
  std::vector<Language> language_values;
  std::optional<int32_t> starting_year;
  std::optional<OutputFormat> output_format;
};

CLI::Validator validator_for(ValueKind kind, SharedArguments& args) {
  switch (kind) {
    case ValueKind::path:
      return CLI::Validator([](std::string& v) { return check_path(v); }, "");
    case ValueKind::text:
      return CLI::Validator([](std::string& v) { return check_text(v); }, "");
    case ValueKind::year:
      return CLI::Validator([&args](std::string& v) { return accept_year(v, args.starting_year); }, "");
    case ValueKind::output_format:
      return CLI::Validator([&args](std::string& v) { return accept_output_format(v, args.output_format); },
                            "");
  }
  return CLI::Validator();
}

void add_language_option(CLI::App& command, SharedArguments& args) {
  auto accept = [&args](std::string& v) { return accept_languages(v, args.language_values); };
  args.languages = command.add_option("--languages")
                       ->type_name("LANGUAGES")
                       ->type_size(1)
                       ->expected(1)
                       ->allow_extra_args(false)
                       ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                       ->check(CLI::Validator(accept, ""))
                       ->group("Options");
}

// Adds the eleven shared arguments, in declaration order, to one subcommand.
void add_shared_options(CLI::App& command, SharedArguments& args) {
  args.command = &command;
  for (size_t i = 0; i < kValueOptions.size(); ++i) {
    const ValueOption& value_option = kValueOptions[i];
    CLI::Option* option = command.add_option(value_option.name, value_option.help)
                              ->type_name(value_option.value_name)
                              ->type_size(1)
                              ->expected(1)
                              ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
                              ->check(validator_for(value_option.kind, args))
                              ->group("Options");
    if (value_option.kind == ValueKind::output_format) option->default_str("text");
    args.values[i] = option;
    // --languages comes right after --config.
    if (i == kConfig) add_language_option(command, args);
  }
  args.paths = command.add_option("PATHS", args.path_values, kPathsHelp)
                   ->type_name("")
                   ->check(CLI::Validator([](std::string& v) { return check_path(v); }, ""));
}

// Leaves the hidden options out of every help. (The parser's own way of
// hiding an option, an empty group, also drops its name from messages.)
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool is_positional) const override {
    if (!is_positional) {
      for (const ValueOption& value_option : kValueOptions) {
        if (value_option.hidden && option->check_lname(std::string(value_option.name).substr(2)))
          return std::string();
      }
    }
    return CLI::Formatter::make_option(option, is_positional);
  }
};

struct CommandTree {
  CLI::App top{kTopAbout, "tvq"};
  CLI::App* help = nullptr;
  std::array<SharedArguments, 2> subcommands{};  // check, then fix
};

// A usage error as the parser words it, with the control characters of its
// message escaped as in the text report: the message echoes what was typed,
// and an escape sequence in an argument must not reach the terminal. The
// hint that follows it is the parser's own.
std::string usage_error_text(const CLI::App* app, const CLI::Error& error) {
  std::string text = CLI::FailureMessage::simple(app, error);
  const std::string_view message = error.what();
  if (!std::string_view(text).starts_with(message)) return text;
  std::string escaped;
  append_line_escaped(escaped, message, LineField::message);
  return text.replace(0, message.size(), escaped);
}

void build_cli(CommandTree& tree) {
  tree.top.formatter(std::make_shared<HelpFormatter>());
  tree.top.failure_message(usage_error_text);
  tree.top.set_version_flag("-V,--version", "tvq " + std::string(tool_version_text()));
  const char* names[2] = {"check", "fix"};
  const char* abouts[2] = {kCheckAbout, kFixAbout};
  for (size_t i = 0; i < 2; ++i) {
    CLI::App* sub = tree.top.add_subcommand(names[i], abouts[i]);
    add_shared_options(*sub, tree.subcommands[i]);
  }
  tree.help = tree.top.add_subcommand("help", kHelpAbout);
  tree.help->prefix_command();
  tree.help->set_help_flag();
  tree.top.require_subcommand(1);
}

std::string top_help(const CLI::App& top) {
  return top.get_formatter()->make_help(&top, "tvq", CLI::AppFormatMode::Normal);
}

// Writes a usage error the way the parser writes its own.
int usage_error(const CLI::App& top, const CLI::Error& error, std::ostream& out, std::ostream& err) {
  top.exit(error, out, err);
  return kUsageExitCode;
}

ArgumentMatches matches_of(const SharedArguments& args) {
  ArgumentMatches m;
  auto value = [&](size_t i) -> std::optional<std::string> {
    const CLI::Option* option = args.values[i];
    if (option->count() == 0) return std::nullopt;
    return option->results().front();
  };
  m.config = value(kConfig);
  if (args.languages->count() > 0) m.languages = args.language_values;
  m.owner = value(kOwner);
  if (args.values[kStartingYear]->count() > 0) m.starting_year = args.starting_year;
  m.license = value(kLicense);
  m.license_notice = value(kLicenseNotice);
  m.folders = value(kFolders);
  m.ignore_files = value(kIgnoreFiles);
  m.ignore_folders = value(kIgnoreFolders);
  m.output_format = args.values[kOutputFormat]->count() > 0 ? args.output_format : OutputFormat::text;
  m.paths = args.path_values;
  return m;
}

bool takes_value(std::string_view arg) {
  if (arg == "--languages") return true;
  for (const ValueOption& value_option : kValueOptions) {
    if (arg == value_option.name) return true;
  }
  return false;
}

bool is_top_flag(std::string_view arg) {
  return arg == "-h" || arg == "--help" || arg == "-V" || arg == "--version";
}

bool looks_like_option(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

bool is_negative_number(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
}

// Arguments after the subcommand are brought into forms the parser takes as
// meant: "--name=" (an empty value joined by "=") becomes "--name" and an
// empty argument, and everything after the first "--" is held back as paths.
// This scan exists only where the parser's own reading or wording differs
// from the tool's: it finds an unknown subcommand and an option whose value
// is missing, with the tool's texts, and converts no value; every value is
// still checked and converted by the parser.
struct PreparedArguments {
  std::optional<std::string> problem;    // a usage error found before parsing
  std::vector<std::string> parser_args;  // in reverse order, as the parser wants them
  std::vector<std::string> trailing_paths;
};

PreparedArguments prepare(std::span<const std::string> args) {
  PreparedArguments prepared;
  // The top command takes no values, so its first argument that is no known
  // option names the subcommand.
  size_t sub = 0;
  while (sub < args.size() && is_top_flag(args[sub])) ++sub;
  const bool shared = sub < args.size() && (args[sub] == "check" || args[sub] == "fix");
  if (sub < args.size() && !shared && args[sub] != "help") {
    prepared.problem =
        (args[sub].starts_with("-") ? "unexpected argument " : "unrecognized subcommand ") + shown(args[sub]);
  }
  std::vector<std::string> forward(
      args.begin(), args.begin() + static_cast<std::ptrdiff_t>(shared ? sub + 1 : args.size()));
  for (size_t i = sub + 1; shared && i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      prepared.trailing_paths.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
      break;
    }
    if (arg.size() > 3 && arg.back() == '=' && takes_value(std::string_view(arg).substr(0, arg.size() - 1))) {
      forward.push_back(arg.substr(0, arg.size() - 1));
      forward.emplace_back();
      continue;
    }
    forward.push_back(arg);
    if (takes_value(arg) && i + 1 < args.size()) {
      // An argument that looks like an option is no value (the parser would
      // take it), except a negative number after --starting-year.
      const std::string& next = args[i + 1];
      if (looks_like_option(next) && !(arg == "--starting-year" && is_negative_number(next))) {
        prepared.problem = arg + ": a value is required but none was supplied";
        break;
      }
      forward.push_back(args[++i]);
    }
  }
  prepared.parser_args.assign(forward.rbegin(), forward.rend());
  return prepared;
}

}  // namespace

std::optional<int32_t> parse_cli_year(std::string_view text) {
  std::string_view number = text.starts_with('+') ? text.substr(1) : text;
  // from_chars takes a "-" but no "+"; "+-5" is no number.
  if (number.empty() || (number[0] == '-' && number.size() != text.size())) return std::nullopt;
  int32_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

Result<Options> options_from_matches(ArgumentMatches matches) {
  Options options;
  options.config = std::move(matches.config);
  options.languages = std::move(matches.languages);
  options.owner = std::move(matches.owner);
  options.starting_year = matches.starting_year;
  options.license = std::move(matches.license);
  options.license_notice = std::move(matches.license_notice);
  options.folders = std::move(matches.folders);
  options.ignore_files = std::move(matches.ignore_files);
  options.ignore_folders = std::move(matches.ignore_folders);
  if (!matches.output_format) {
    return make_error("the following required argument was not provided: output_format");
  }
  options.output_format = *matches.output_format;
  options.paths = std::move(matches.paths);
  return options;
}

Result<CliCommand> cli_command_from_matches(CommandMatches matches) {
  if (!matches.subcommand) return make_error("a subcommand is required but one was not provided");
  CliCommand command;
  if (*matches.subcommand == "check") {
    command.kind = CliCommand::Kind::check;
  } else if (*matches.subcommand == "fix") {
    command.kind = CliCommand::Kind::fix;
  } else {
    return make_error("the subcommand '" + *matches.subcommand + "' wasn't recognized");
  }
  Result<Options> options = options_from_matches(std::move(matches.arguments));
  if (!options) return std::move(options).take_error();
  command.options = std::move(*options);
  return command;
}

CliParseResult parse_command_line(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  CommandTree tree;
  build_cli(tree);
  if (args.empty()) {
    err << top_help(tree.top);
    return CliParseResult{std::nullopt, kUsageExitCode};
  }

  PreparedArguments prepared = prepare(args);
  if (prepared.problem) {
    return CliParseResult{std::nullopt,
                          usage_error(tree.top, CLI::ValidationError(*prepared.problem), out, err)};
  }
  try {
    tree.top.parse(prepared.parser_args);
  } catch (const CLI::ParseError& error) {
    int code = tree.top.exit(error, out, err);
    return CliParseResult{std::nullopt, code == 0 ? kHelpExitCode : kUsageExitCode};
  }

  if (tree.help->parsed()) {
    std::vector<std::string> names = tree.help->remaining();
    if (names.empty()) {
      out << top_help(tree.top);
      return CliParseResult{std::nullopt, kHelpExitCode};
    }
    for (const SharedArguments& sub : tree.subcommands) {
      if (names.size() == 1 && names[0] == sub.command->get_name()) {
        out << sub.command->help("tvq");
        return CliParseResult{std::nullopt, kHelpExitCode};
      }
    }
    const bool known = names[0] == "check" || names[0] == "fix";
    std::string problem = known ? "help: unexpected argument " + shown(names[1])
                                : "help: unrecognized subcommand " + shown(names[0]);
    return CliParseResult{std::nullopt, usage_error(tree.top, CLI::ValidationError(problem), out, err)};
  }

  CommandMatches matches;
  for (const SharedArguments& sub : tree.subcommands) {
    if (!sub.command->parsed()) continue;
    matches.subcommand = sub.command->get_name();
    matches.arguments = matches_of(sub);
  }
  for (const std::string& path : prepared.trailing_paths) {
    std::string problem = check_path(path);
    if (!problem.empty()) {
      return CliParseResult{std::nullopt,
                            usage_error(tree.top, CLI::ValidationError("PATHS", problem), out, err)};
    }
    matches.arguments.paths.push_back(path);
  }
  Result<CliCommand> command = cli_command_from_matches(std::move(matches));
  if (!command) fatal_error(command.error());
  return CliParseResult{std::move(*command), kHelpExitCode};
}

}  // namespace tvq
