/*
 * Drives one invocation: it parses the arguments, resolves the settings, runs the command, then
 * writes the GitHub outputs and the report and turns the outcome into an exit code. Settings and
 * template failures still become reports, tied to the --config path as shown from the current
 * directory. Every failure goes through the same report writers as a normal run.
 */
#include "run/run.h"

#include <iostream>
#include <optional>

#include "analysis/header_template.h"
#include "collect/display_path.h"
#include "config/cli.h"
#include "config/settings_resolution.h"
#include "config/version.h"
#include "platform/fs.h"
#include "platform/open_file_limit.h"
#include "platform/output_sink.h"
#include "platform/system.h"
#include "report/github_outputs.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "run/run_command.h"

namespace tvq {
namespace {

// The --config path as shown relative to the current directory.
std::string config_display_path(const std::string& config) {
  Result<std::string> cwd = fs::current_dir();
  // If the current directory cannot be read, a display path is still produced rather than an
  // error.
  const DisplayBase base = DisplayBase::make(cwd.ok() ? std::string_view(*cwd) : std::string_view());
  return to_display_path(base, config);
}

Report configuration_error_report(const CliCommand& command, const std::optional<std::string>& config_display,
                                  std::string message) {
  Report report = make_report(command_name(command.kind));
  report.config_path = config_display;
  std::optional<std::string> path;
  // The report always names the config path, but the error carries it only when its message refers
  // to that path.
  if (names_config_path(message)) path = config_display;
  set_report_error(report, std::move(message), std::move(path));
  return report;
}

}  // namespace

int run(std::span<const std::string> args) {
  sys::ignore_broken_pipe_signal();
  // A fix run keeps one open handle per file it may repair.
  fs::raise_open_file_limit();

  CliParseResult parsed = parse_command_line(args, std::cout, std::cerr);
  // Flushed so that the parser's output comes before the report, which is written through separate
  // descriptor sinks.
  std::cout.flush();
  if (!parsed.command) return parsed.exit_code;
  const CliCommand& command = *parsed.command;
  const Options& options = command.options;

  std::optional<std::string> config_display;
  if (options.config) config_display = config_display_path(*options.config);

  Report report;
  {
    Result<Settings> settings = resolve_settings(options);
    if (!settings.ok()) {
      report = configuration_error_report(command, config_display, settings.error());
    } else {
      report = run_command(*settings, command.kind, sys::current_local_year());
      if (report.error && !report.expected_header) {
        // The template failed: tie the error to the --config path as given.
        report.config_path = config_display;
        if (is_license_file_missing(report.error->message)) {
          report.error->path = config_display;
        }
      }
    }
  }

  write_github_outputs(report);

  FdSink out = FdSink::standard_output();
  FdSink err = FdSink::standard_error();
  WriteStatus written = options.output_format == OutputFormat::json ? write_json_report(report, out)
                                                                     : write_text_report(report, out, err);
  if (written) {
    // A failed write exits with 2. Its message goes to standard error unless standard output's
    // pipe was closed by the reader.
    if (!written->broken_pipe) (void)err.write("error: " + written->message + "\n");
    return 2;
  }
  // A failed write takes precedence over the report's own error or diagnostics.
  if (report.error) return 2;
  return report.diagnostics.empty() ? 0 : 1;
}

}  // namespace tvq
