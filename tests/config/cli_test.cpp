/*
 * Tests the command-line parser. parse_command_line turns an argument vector into a
 * CliParseResult: either a command with its Options, or an exit code plus text written to the
 * given output and error streams. The helpers parse, parse_ok and ends_without_command wrap that
 * call, so each test checks one thing: a stored option value, or help, version and usage-error
 * text and which stream it went to. parse_cli_year is tested on its own for its sign and digit
 * rules. The last test builds CommandMatches by hand and passes them to cli_command_from_matches
 * to pin the extraction error texts.
 */
#include "config/cli.h"
#include "tvq_version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace tvq {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Holds one parse's outcome together with the full text written to each stream, so a test can
// check that a stream stayed empty.
struct Parsed {
  CliParseResult result;
  std::string out;
  std::string err;
};

// Creates fresh streams on every call, so nothing printed by an earlier parse can show up in this
// parse's out or err.
Parsed parse(std::vector<std::string> args) {
  std::ostringstream out, err;
  CliParseResult result = parse_command_line(args, out, err);
  // out.str() and err.str() copy the printed text out before the local streams go away at the end
  // of the function.
  return Parsed{std::move(result), out.str(), err.str()};
}

// For arguments that must parse to a command. The test fails if no command came back or anything
// was printed. Default Options are still returned in that case, so callers can keep reading fields
// without dereferencing an empty optional.
Options parse_ok(std::vector<std::string> args) {
  Parsed parsed = parse(args);
  EXPECT_TRUE(parsed.result.command.has_value()) << parsed.err;
  EXPECT_EQ(parsed.err, "");
  EXPECT_EQ(parsed.out, "");
  return parsed.result.command ? parsed.result.command->options : Options{};
}

// Parses `args`, which must end the program without a command and with
// `exit_code`: what it prints goes to standard output when that is 0 and to
// standard error otherwise, and nothing to the other. Returns what it printed.
std::string ends_without_command(const std::vector<std::string>& args, int exit_code) {
  // Labels every expectation below with the arguments, because callers run this inside loops over
  // many cases.
  SCOPED_TRACE(::testing::PrintToString(args));
  Parsed parsed = parse(args);
  EXPECT_FALSE(parsed.result.command);
  EXPECT_EQ(parsed.result.exit_code, exit_code);
  // Checks the stream that must stay silent: the error stream when the exit code is 0, standard
  // output otherwise.
  EXPECT_EQ(exit_code == 0 ? parsed.err : parsed.out, "");
  return exit_code == 0 ? parsed.out : parsed.err;
}

// The top-level about text, shared by the tests that recognise top help by a substring.
constexpr const char* kTopAbout =
    "Lint source copyright and license headers and conservatively refresh recognized years.";

// Running with no arguments is a usage error. It prints the same help as --help, but to standard
// error with exit code 2, and the equality check ties the two texts together.
TEST(CommandLine, BareCommandPrintsTopHelpToStandardErrorWithExitTwo) {
  const std::string bare = ends_without_command({}, 2);
  EXPECT_THAT(bare, HasSubstr(kTopAbout));
  EXPECT_EQ(bare, ends_without_command({"--help"}, 0));
}

TEST(CommandLine, HelpGoesToStandardOutputWithExitZero) {
  struct Case {
    std::vector<std::string> args;
    std::string about;
  };
  // Each help form goes to standard output with exit code 0, including the help subcommand with
  // and without a subcommand name. No form may mention --folders, since that option is hidden.
  const Case cases[] = {
      {{"-h"}, kTopAbout},
      {{"--help"}, kTopAbout},
      {{"help"}, kTopAbout},
      {{"check", "-h"}, "Check copyright and license headers without writing source files"},
      {{"check", "--help"}, "Check copyright and license headers without writing source files"},
      {{"help", "check"}, "Check copyright and license headers without writing source files"},
      {{"fix", "--help"}, "Safely refresh only recognized stale copyright years"},
      {{"help", "fix"}, "Safely refresh only recognized stale copyright years"},
  };
  for (const Case& c : cases) {
    const std::string out = ends_without_command(c.args, 0);
    EXPECT_THAT(out, HasSubstr(c.about)) << ::testing::PrintToString(c.args);
    EXPECT_THAT(out, Not(HasSubstr("--folders"))) << ::testing::PrintToString(c.args);
  }
}

// Top help names both subcommands through their about texts and shows the version flag in its
// combined short and long form.
TEST(CommandLine, TopHelpListsTheSubcommands) {
  Parsed parsed = parse({"help"});
  EXPECT_THAT(parsed.out, HasSubstr("Check copyright and license headers without writing source files"));
  EXPECT_THAT(parsed.out, HasSubstr("Safely refresh only recognized stale copyright years"));
  EXPECT_THAT(parsed.out, HasSubstr("-V,--version"));
}

// Each subcommand's help lists every option with its uppercase value name, the positional PATHS,
// and the help texts of --config and PATHS. It leaves out the hidden --folders and also --version,
// which exists only on the top command. The last check requires "help SUB" to print exactly what
// "SUB --help" prints.
TEST(CommandLine, SubcommandHelpShowsValueNamesAndHelpTexts) {
  for (const char* sub : {"check", "fix"}) {
    Parsed parsed = parse({sub, "--help"});
    for (const char* text :
         {"--config CONFIG", "--languages LANGUAGES", "--owner OWNER", "--starting-year STARTING_YEAR",
          "--license LICENSE", "--license-notice LICENSE_NOTICE", "--ignore-files IGNORE_FILES",
          "--ignore-folders IGNORE_FOLDERS", "--output-format OUTPUT_FORMAT", "PATHS",
          "Configuration file; defaults to the nearest project configuration",
          "Explicit files or folders; overrides configured paths"}) {
      EXPECT_THAT(parsed.out, HasSubstr(text)) << sub;
    }
    EXPECT_THAT(parsed.out, Not(HasSubstr("--folders"))) << sub;
    EXPECT_THAT(parsed.out, Not(HasSubstr("--version"))) << sub;
    EXPECT_EQ(parsed.out, parse({"help", sub}).out);
  }
}

// The version line is the program name, a space, TVQ_VERSION and a newline. After a subcommand,
// --version is an unexpected argument, so the error names it and the exit code is 2.
TEST(CommandLine, VersionOnTheTopCommandOnly) {
  for (const char* flag : {"--version", "-V"})
    EXPECT_EQ(ends_without_command({flag}, 0), "tvq " TVQ_VERSION "\n");
  EXPECT_THAT(ends_without_command({"check", "--version"}, 2), HasSubstr("--version"));
}

// Each usage error exits with 2, prints nothing to standard output, and gives a message containing
// the listed part. The cases cover: unknown subcommands and options; options given before any
// subcommand; no prefix abbreviation; a missing value, where a following option is not taken as
// the value; repeating a single-value option; empty values where they are refused; ill-formed
// UTF-8 in text options; years that are out of range or not decimal; and values outside the fixed
// language or format lists.
TEST(CommandLine, UsageErrorsExitTwoWithAMessageOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string message_part;
  };
  // The possible values in the order the parser prints them. Aliases such as shell and c++ are
  // accepted but not listed.
  const std::string languages = "python, javascript, typescript, rust, go, swift, bash, c, cpp";
  // An empty element in a comma list is an invalid value of its own, quoted as ''. A year just
  // past either 32-bit bound is refused and quoted exactly as typed.
  const Case cases[] = {
      {{"lint"}, "lint"},
      {{"--owner", "x"}, "--owner"},
      {{"check", "--colour"}, "--colour"},
      {{"check", "--conf", "x"}, "--conf"},  // no abbreviations
      {{"check", "--owner"}, "--owner"},
      {{"check", "--owner", "--license", "MIT"}, "--owner"},
      {{"check", "--starting-year"}, "--starting-year"},
      {{"check", "--languages"}, "--languages"},
      {{"check", "--owner", "a", "--owner", "a"}, "--owner"},
      {{"check", "--config", "a", "--config=b"}, "--config"},
      {{"check", "--starting-year", "1", "--starting-year", "1"}, "--starting-year"},
      {{"check", "--license", "MIT", "--license", "MIT"}, "--license"},
      {{"check", "--license-notice", "n", "--license-notice", "n"}, "--license-notice"},
      {{"check", "--folders", "a", "--folders", "b"}, "--folders"},
      {{"check", "--ignore-files", "a", "--ignore-files", "b"}, "--ignore-files"},
      {{"check", "--ignore-folders", "a", "--ignore-folders", "b"}, "--ignore-folders"},
      {{"check", "--output-format", "text", "--output-format", "json"}, "--output-format"},
      {{"check", "--config", ""}, "--config"},
      {{"check", "--config="}, "--config"},
      {{"check", "--license-notice", ""}, "--license-notice"},
      {{"check", ""}, "PATHS"},
      {{"check", "a", "--", ""}, "PATHS"},
      {{"check", "--owner", "\xff"}, "--owner"},
      {{"check", "--license", "a\xc3"}, "--license"},
      {{"check", "--ignore-files", "\xff"}, "--ignore-files"},
      {{"check", "--starting-year", "2147483648"}, "'2147483648'"},
      {{"check", "--starting-year", "-2147483649"}, "'-2147483649'"},
      {{"check", "--starting-year", "20x0"}, "'20x0'"},
      {{"check", "--starting-year", "0x10"}, "'0x10'"},
      {{"check", "--starting-year", " 5"}, "' 5'"},
      {{"check", "--starting-year="}, "--starting-year"},
      {{"check", "--languages", "Python"}, "'Python' [possible values: " + languages + "]"},
      {{"check", "--languages", "python,"}, "'' [possible values: " + languages + "]"},
      {{"check", "--languages", "python,,go"}, "[possible values: " + languages + "]"},
      {{"check", "--output-format", "JSON"}, "'JSON' [possible values: text, json]"},
      {{"help", "lint"}, "lint"},
      {{"help", "check", "extra"}, "extra"},
      {{"-V", "--owner"}, "--owner"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(ends_without_command(c.args, 2), HasSubstr(c.message_part))
        << ::testing::PrintToString(c.args);
  }
}

// A usage error echoes what was typed: escaped, so that an escape sequence
// in an argument cannot drive the terminal or break the line. Each is the
// parser's message and its hint, two lines, with no other control character.
TEST(CommandLine, UsageErrorsShowControlCharactersEscaped) {
  // Every usage error ends with this hint on its own line after the message.
  constexpr const char* kHint = "\nRun with --help for more information.\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"check", "--starting-year", "12\x1b[2J"},
       "--starting-year: invalid value '12\\x1b[2J': expected a decimal integer from -2147483648 to 2147483647"},
      {{"check", "--x\x1b[31m"}, "The following argument was not expected: --x\\x1b[31m"},
      {{"check", "--output-format", "js\ron"}, "--output-format: invalid value 'js\\ron' [possible values: text, json]"},
      {{"ch\x07\n"}, "unrecognized subcommand 'ch\\x07\\n'"},
      {{"help", "l\xc2\x9bint"}, "help: unrecognized subcommand 'l\\x9bint'"},
      {{"check", "--output-format=\x7f"}, "--output-format: invalid value '\\x7f' [possible values: text, json]"},
      // Tabs stay in messages, as in the text report.
      {{"check", "--output-format", "js\ton"}, "--output-format: invalid value 'js\ton' [possible values: text, json]"},
  };
  // The whole standard error text is compared, not a substring, so any control character passed
  // through unescaped would make the case fail.
  for (const Case& c : cases) {
    EXPECT_EQ(ends_without_command(c.args, 2), c.message + kHint) << ::testing::PrintToString(c.args);
  }
}

// With no options, each optional field is unset rather than empty, output_format defaults to text,
// and the path list is empty.
TEST(CommandLine, CheckAloneHasOnlyDefaults) {
  Parsed parsed = parse({"check"});
  ASSERT_TRUE(parsed.result.command);
  EXPECT_EQ(parsed.result.command->kind, CliCommand::Kind::check);
  const Options& o = parsed.result.command->options;
  EXPECT_FALSE(o.config || o.languages || o.owner || o.starting_year || o.license || o.license_notice ||
               o.folders || o.ignore_files || o.ignore_folders);
  EXPECT_EQ(o.output_format, OutputFormat::text);
  EXPECT_TRUE(o.paths.empty());
}

// One of every option, each with its value as a separate argument, lands in its own field. The
// trailing bare argument becomes a path.
TEST(CommandLine, EveryOptionIsStored) {
  Parsed parsed = parse({"fix",    "--config",
                         "c.toml", "--languages",
                         "rust",   "--owner",
                         "Me",     "--starting-year",
                         "2001",   "--license",
                         "MIT",    "--license-notice",
                         "N.txt",  "--folders",
                         "a,b",    "--ignore-files",
                         "x.py",   "--ignore-folders",
                         "gen",    "--output-format",
                         "json",   "p1"});
  ASSERT_TRUE(parsed.result.command);
  EXPECT_EQ(parsed.result.command->kind, CliCommand::Kind::fix);
  const Options& o = parsed.result.command->options;
  EXPECT_EQ(o.config, "c.toml");
  // Language names become enum values at parse time, unlike the comma-joined folder text.
  EXPECT_EQ(o.languages, std::vector<Language>{Language::rust});
  EXPECT_EQ(o.owner, "Me");
  EXPECT_EQ(o.starting_year, 2001);
  EXPECT_EQ(o.license, "MIT");
  EXPECT_EQ(o.license_notice, "N.txt");
  EXPECT_EQ(o.folders, "a,b");  // split later, not here
  EXPECT_EQ(o.ignore_files, "x.py");
  EXPECT_EQ(o.ignore_folders, "gen");
  EXPECT_EQ(o.output_format, OutputFormat::json);
  EXPECT_THAT(o.paths, ElementsAre("p1"));
}

// --languages splits on commas and maps shell to bash and c++ to cpp. Repeated occurrences append
// instead of being refused, and duplicates are kept.
TEST(CommandLine, LanguagesTakeAliasesAndAppendAcrossOccurrences) {
  EXPECT_EQ(parse_ok({"check", "--languages", "shell,c++"}).languages,
            (std::vector<Language>{Language::bash, Language::cpp}));
  EXPECT_EQ(parse_ok({"check", "--languages", "python", "--languages", "go,rust"}).languages,
            (std::vector<Language>{Language::python, Language::go, Language::rust}));
  EXPECT_EQ(parse_ok({"check", "--languages=c,c"}).languages,
            (std::vector<Language>{Language::c, Language::c}));
  // One value per occurrence: a following argument is a path.
  Options o = parse_ok({"check", "--languages", "python", "src"});
  EXPECT_EQ(o.languages, std::vector<Language>{Language::python});
  EXPECT_THAT(o.paths, ElementsAre("src"));
}

// Years accept an optional sign, leading zeros and the full 32-bit range. The minimum is written
// as -2147483647 - 1 because the literal 2147483648 does not fit in int.
TEST(CommandLine, StartingYearTakesSignedDecimals) {
  struct Case {
    std::vector<std::string> args;
    int32_t year;
  };
  const Case cases[] = {
      {{"check", "--starting-year", "-5"}, -5},
      {{"check", "--starting-year", "+2020"}, 2020},
      {{"check", "--starting-year=-5"}, -5},
      {{"check", "--starting-year", "0"}, 0},
      {{"check", "--starting-year", "010"}, 10},
      {{"check", "--starting-year", "2147483647"}, 2147483647},
      {{"check", "--starting-year", "-2147483648"}, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(parse_ok(c.args).starting_year, c.year);
  }
}

TEST(CommandLine, ParseCliYear) {
  // Either signed zero parses to 0. A lone sign, repeated or mixed signs, trailing spaces,
  // exponents, fractions and hex prefixes all give nullopt.
  EXPECT_EQ(parse_cli_year("+0"), 0);
  EXPECT_EQ(parse_cli_year("-0"), 0);
  for (const char* bad : {"", "+", "-", "+-5", "-+5", "++5", "5 ", "1e3", "2020.0", "0x10"}) {
    EXPECT_EQ(parse_cli_year(bad), std::nullopt) << bad;
  }
}

// An empty value is stored as a present, empty string for owner, folders and license. The
// usage-error test refuses empty values for config and license-notice. Only the first equals sign
// separates the option name from its value.
TEST(CommandLine, EmptyOwnerIsPresentAndEmpty) {
  EXPECT_EQ(parse_ok({"check", "--owner="}).owner, "");
  EXPECT_EQ(parse_ok({"check", "--owner", ""}).owner, "");
  EXPECT_EQ(parse_ok({"check", "--owner", " "}).owner, " ");  // nothing is trimmed
  EXPECT_EQ(parse_ok({"check", "--owner=a=b"}).owner, "a=b");
  EXPECT_EQ(parse_ok({"check", "--folders="}).folders, "");
  EXPECT_EQ(parse_ok({"check", "--license", ""}).license, "");
}

// Paths keep their order even with options between them. After --, every argument is a path,
// including option-like ones, a second -- and subcommand names. A subcommand name given after
// check is also a path.
TEST(CommandLine, PathsKeepTheirOrderAndFollowTheDoubleHyphen) {
  EXPECT_THAT(parse_ok({"fix", "b", "a"}).paths, ElementsAre("b", "a"));
  EXPECT_THAT(parse_ok({"check", "a", "--owner", "x", "b"}).paths, ElementsAre("a", "b"));
  EXPECT_THAT(parse_ok({"check", "a", "--", "-b", "--owner", "--"}).paths,
              ElementsAre("a", "-b", "--owner", "--"));
  EXPECT_THAT(parse_ok({"check", "--", "check"}).paths, ElementsAre("check"));
  EXPECT_THAT(parse_ok({"check", "fix"}).paths, ElementsAre("fix"));
  // A path is any operating-system string but the empty one.
  EXPECT_THAT(parse_ok({"check", "\xff.py"}).paths, ElementsAre("\xff.py"));
  EXPECT_EQ(parse_ok({"check", "--config", "\xff"}).config, "\xff");
}

// The hidden --folders option still parses and keeps its text unsplit, spaces included.
TEST(CommandLine, HiddenFoldersIsAccepted) {
  EXPECT_EQ(parse_ok({"check", "--folders", "src, lib"}).folders, "src, lib");
}

// Builds CommandMatches by hand to reach each extraction error: no subcommand, an unknown one, and
// a missing output_format. When all required parts are present, the given fields carry over into
// the command's Options.
TEST(CommandLine, ExtractionErrorsHaveTheirTexts) {
  EXPECT_EQ(cli_command_from_matches(CommandMatches{}).error(),
            "a subcommand is required but one was not provided");
  CommandMatches other;
  other.subcommand = "lint";
  other.arguments.output_format = OutputFormat::text;
  EXPECT_EQ(cli_command_from_matches(other).error(), "the subcommand 'lint' wasn't recognized");
  CommandMatches no_format;
  no_format.subcommand = "check";
  EXPECT_EQ(cli_command_from_matches(no_format).error(),
            "the following required argument was not provided: output_format");

  CommandMatches fix;
  fix.subcommand = "fix";
  fix.arguments.output_format = OutputFormat::json;
  fix.arguments.languages = std::vector<Language>{Language::bash};
  fix.arguments.starting_year = 7;
  Result<CliCommand> command = cli_command_from_matches(fix);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->kind, CliCommand::Kind::fix);
  EXPECT_EQ(command->options.output_format, OutputFormat::json);
  EXPECT_EQ(command->options.languages, std::vector<Language>{Language::bash});
  EXPECT_EQ(command->options.starting_year, 7);
}

}  // namespace
}  // namespace tvq
