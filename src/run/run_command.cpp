#include "run/run_command.h"

#include <atomic>
#include <memory>
#include <variant>
#include <vector>

#include "analysis/header_template.h"
#include "collect/display_path.h"
#include "collect/file_entry.h"
#include "collect/target_collection.h"
#include "guarded_io/guarded_replace.h"
#include "platform/interrupt_hold.h"
#include "run/fixable_rule.h"
#include "run/parallel_map.h"
#include "run/per_file_work.h"

namespace tvq {
namespace {

HeaderTemplateInputs template_inputs(const Settings& settings) {
  HeaderTemplateInputs inputs;
  inputs.owner = settings.owner;
  inputs.starting_year = settings.starting_year;
  if (settings.license) inputs.license = *settings.license;
  inputs.license_file = settings.license_file;
  if (settings.license_notice) inputs.license_notice = *settings.license_notice;
  return inputs;
}

void append_candidate_diagnostics(Report& report, const std::vector<FixCandidate>& candidates) {
  for (const FixCandidate& candidate : candidates) {
    if (std::optional<Diagnostic> diagnostic = clone_diagnostic(candidate)) {
      report.diagnostics.push_back(std::move(*diagnostic));
    }
  }
}

// The outcome of one file as the check pass keeps it for the outcome loop:
// none for a file that was checked and left nothing to report or repair
// (most files of a check run), so that a large run keeps little per file.
using KeptOutcome = std::unique_ptr<FileOutcome>;

KeptOutcome keep_outcome(FileOutcome outcome) {
  const auto* checked = std::get_if<CheckedFile>(&outcome);
  if (checked != nullptr && !checked->target && !checked->finding.diagnostic) return nullptr;
  return std::make_unique<FileOutcome>(std::move(outcome));
}

// How many diagnostics a check pass found, before its first failure.
size_t count_diagnostics(const std::vector<KeptOutcome>& outcomes) {
  size_t count = 0;
  for (const KeptOutcome& outcome : outcomes) {
    if (!outcome) continue;
    const auto* checked = std::get_if<CheckedFile>(outcome.get());
    if (checked == nullptr) break;
    if (checked->finding.diagnostic) ++count;
  }
  return count;
}

// The end of a fix run: the candidates' descriptors, which were kept open
// until now, are closed on the pass's workers. Closing the last descriptor
// of a replaced file frees its old data, which costs about as much as
// writing it did.
void close_candidate_handles(std::vector<FixCandidate>& candidates) {
  struct Nothing {
  } nothing;
  (void)parallel_map(candidates, nothing, [](Nothing&, FixCandidate& candidate) {
    candidate.target.close_handle();
    return Nothing{};
  });
}

// The repair and re-check passes of a fix run.
void repair_and_recheck(Report& report, const PassContext& context, std::vector<FixCandidate>& candidates) {
  // SIGINT and SIGTERM wait for the repairs under way: once one arrives no
  // repair starts, each one under way ends with its file replaced or its
  // temporary file removed, the renames are flushed, and then the signal
  // ends the run. No file is left half written, no temporary file behind.
  sys::InterruptHold interrupts;
  std::atomic<bool> stop{false};
  struct RepairContext {
    std::atomic<bool>* stop;
    const PassContext* pass;
    const sys::InterruptHold* interrupts;
  } repair_context{&stop, &context, &interrupts};
  std::vector<RepairOutcome> repairs =
      parallel_map(candidates, repair_context, [](RepairContext& c, FixCandidate& candidate) {
        if (c.interrupts->requested()) c.stop->store(true, std::memory_order_relaxed);
        return fix_file(*c.stop, *c.pass, candidate);
      });

  std::optional<PassError> first_error;
  std::vector<std::string> replaced_paths;
  for (size_t i = 0; i < repairs.size(); ++i) {
    if (auto* changed = std::get_if<std::optional<std::string>>(&repairs[i])) {
      if (*changed) {
        report.changed.push_back(std::move(**changed));
        replaced_paths.push_back(candidates[i].entry->path);
      }
    } else if (!first_error) {
      first_error = std::move(std::get<PassError>(repairs[i]));
    }
  }
  flush_directories(*context.ops, replaced_paths);
  interrupts.release();
  report.diagnostics.clear();
  append_candidate_diagnostics(report, candidates);
  if (first_error) {
    set_report_error(report, std::move(first_error->message), std::move(first_error->path));
    return;
  }

  report.diagnostics.clear();
  const PassContext recheck_context = context;
  std::vector<RecheckOutcome> rechecks =
      parallel_map(std::as_const(candidates), recheck_context,
                   [](const PassContext& c, const FixCandidate& candidate) { return recheck_file(c, candidate); });
  for (RecheckOutcome& outcome : rechecks) {
    if (auto* diagnostic = std::get_if<Diagnostic>(&outcome)) {
      report.diagnostics.push_back(std::move(*diagnostic));
    } else if (auto* error = std::get_if<PassError>(&outcome)) {
      set_report_error(report, std::move(error->message), std::move(error->path));
      return;
    }
  }
}

}  // namespace

Report run_command(const Settings& settings, CliCommand::Kind command, int32_t current_year,
                   fs::FileOps& ops) {
  Report report = make_report(command_name(command));
  const bool fix_run = command == CliCommand::Kind::fix;

  const DisplayBase display_base = DisplayBase::make(settings.root);
  if (settings.config_path) report.config_path = to_display_path(display_base, *settings.config_path);

  Result<HeaderTemplate> header_template = build_header_template(template_inputs(settings), current_year);
  if (!header_template.ok()) {
    set_report_error(report, header_template.error());
    return report;
  }
  report.expected_header = render_header_comment(header_template->expected_header, settings.languages.front());

  Result<std::vector<TargetFile>, CollectionError> targets = collect_target_files(settings);
  if (!targets.ok()) {
    CollectionError error = std::move(targets).take_error();
    std::optional<std::string> shown;
    if (error.path) shown = to_display_path(display_base, *error.path);
    set_report_error(report, std::move(error.message), std::move(shown));
    return report;
  }
  std::vector<FileEntry> entries;
  {
    // The collected list goes once its paths have moved into the entries.
    std::vector<TargetFile> collected = std::move(targets).value();
    entries.reserve(collected.size());
    DisplayPathMaker maker(display_base);
    for (TargetFile& target : collected) {
      entries.push_back(make_file_entry(maker, std::move(target.path), target.physical));
    }
  }
  if (entries.size() >= 2) sort_file_entries(entries);

  // Check pass.
  const PassContext context{&*header_template, &settings, &ops};
  struct CheckContext {
    const PassContext* pass;
    ReadMode mode;
  } check_context{&context, fix_run ? ReadMode::guarded : ReadMode::plain};
  std::vector<KeptOutcome> outcomes =
      parallel_map(std::as_const(entries), check_context, [](CheckContext& c, const FileEntry& entry) {
        return keep_outcome(check_file(*c.pass, entry, c.mode, nullptr));
      });

  // Outcome loop, in display-path order.
  std::vector<FixCandidate> candidates;
  if (fix_run) {
    candidates.reserve(entries.size());
  } else {
    // A check run needs no entry after its pass: each diagnostic carries its
    // display path.
    std::vector<FileEntry>().swap(entries);
    report.diagnostics.reserve(count_diagnostics(outcomes));
  }
  FileIdentitySet identities;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (!outcomes[i]) {
      ++report.checked;
      continue;
    }
    if (auto* error = std::get_if<PassError>(outcomes[i].get())) {
      append_candidate_diagnostics(report, candidates);
      set_report_error(report, std::move(error->message), std::move(error->path));
      return report;
    }
    auto& checked = std::get<CheckedFile>(*outcomes[i]);
    if (checked.finding.year_fix && checked.target) {
      mark_duplicate_target(*checked.target, identities);
      withdraw_fixable_unless_safe(checked.finding, *checked.target);
    }
    ++report.checked;
    if (!checked.target) {
      if (checked.finding.diagnostic) report.diagnostics.push_back(std::move(*checked.finding.diagnostic));
    } else {
      candidates.push_back(FixCandidate{&entries[i], std::move(*checked.target), std::move(checked.finding)});
    }
    // Release this file's outcome now: a check run keeps nothing per file.
    outcomes[i].reset();
  }
  if (!fix_run) return report;

  repair_and_recheck(report, context, candidates);
  close_candidate_handles(candidates);
  return report;
}

Report run_command(const Settings& settings, CliCommand::Kind command, int32_t current_year) {
  return run_command(settings, command, current_year, fs::system_file_ops());
}

}  // namespace tvq
