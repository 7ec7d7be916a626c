#include "run/per_file_work.h"

#include <new>
#include <stdexcept>

#include "analysis/header_analysis.h"
#include "analysis/year_fix.h"
#include "guarded_io/guarded_replace.h"
#include "platform/fs.h"
#include "run/fixable_rule.h"

namespace tvq {
namespace {

PassError pass_error(std::string message, const FileEntry& entry) {
  return PassError{std::move(message), entry.display_path};
}

// Runs the work of one file; a failed allocation anywhere in it (a file too
// large for memory) becomes that file's run-level error. Whatever the work
// held is released on the way out: open descriptors are closed and a
// temporary file of a repair removed.
template <class Work>
auto within_memory(const std::string& display_path, const Work& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return PassError{std::string(kOutOfMemoryText), display_path};
}

FileOutcome check_guarded(const PassContext& context, const FileEntry& entry) {
  Result<RepairTarget> target = read_repair_target(*context.ops, entry.path, context.settings->root);
  if (!target.ok()) return pass_error(target.error(), entry);
  HeaderFinding finding = analyze_source(target->content(), *context.header_template, entry.display_path);
  withdraw_fixable_unless_safe(finding, *target);
  // Only a stale year is ever rewritten: the snapshot of any other file
  // needs no open descriptor, and holding one per file would put large
  // projects past the open-file limit.
  const bool repairable = finding.diagnostic && finding.diagnostic->code == rule::kStaleYear;
  if (!repairable) target->close_handle();
  return CheckedFile{std::make_unique<RepairTarget>(std::move(*target)), std::move(finding)};
}

// Files that the plain check reads are judged and dropped, so each thread
// reads them into one buffer that it keeps; a buffer grown past this size
// for an unusually large file is released again afterwards.
constexpr size_t kKeptReadBuffer = size_t{64} << 20;

FileOutcome check_plain(const PassContext& context, const FileEntry& entry, const std::string* expected) {
  thread_local std::string buffer;
  struct Release {
    ~Release() {
      if (buffer.capacity() > kKeptReadBuffer) std::string().swap(buffer);
    }
  } release;
  Result<ConfirmableRead> read = ConfirmableRead::read(*context.ops, entry.path, buffer);
  if (!read.ok()) return pass_error(read.error(), entry);
  const std::string_view bytes = read->bytes();
  if (expected != nullptr && *expected == bytes) return CheckedFile{};

  HeaderFinding finding = analyze_source(bytes, *context.header_template, entry.display_path);
  if (!is_fixable(finding)) return CheckedFile{nullptr, std::move(finding)};

  // A fixable finding holds only while the guarded reader accepts the file
  // with exactly the bytes that were judged: told by the read itself where
  // it can, by a fresh snapshot otherwise.
  if (read->confirmed_unchanged(*context.ops, entry.path)) return CheckedFile{nullptr, std::move(finding)};
  Result<RepairTarget> target = read_repair_target(*context.ops, entry.path, context.settings->root);
  if (!target.ok()) return pass_error(target.error(), entry);
  if (target->content() == bytes) {
    withdraw_fixable_unless_safe(finding, *target);
  } else {
    finding = analyze_source(target->content(), *context.header_template, entry.display_path);
    withdraw_fixable(finding);
  }
  return CheckedFile{nullptr, std::move(finding)};
}

// The repair of one candidate; see fix_file, which stops the pass on an error.
RepairOutcome repair(const PassContext& context, FixCandidate& candidate) {
  HeaderFinding& finding = candidate.finding;
  if (!finding.diagnostic || finding.diagnostic->code != rule::kStaleYear) return std::optional<std::string>();
  if (!candidate.target.is_safe()) {
    refuse_repair(finding, std::string(*candidate.target.unsafe_reason()));
    return std::optional<std::string>();
  }
  if (!finding.year_fix) {
    refuse_repair(finding, std::string(kCannotRepairSafely));
    return std::optional<std::string>();
  }
  std::string repaired = apply_year_fix(*finding.year_fix, candidate.target.content());
  std::optional<RepairError> error =
      write_repaired_target(*context.ops, candidate.entry->path, candidate.target, repaired, context.settings->root);
  if (!error) {
    candidate.target.record_written(std::move(repaired));
    std::string display_path = std::move(finding.diagnostic->path);
    finding.diagnostic.reset();
    return std::optional<std::string>(std::move(display_path));
  }
  if (error->kind == RepairError::Kind::io) return PassError{std::move(error->text), finding.diagnostic->path};
  refuse_repair(finding, std::move(error->text));
  return std::optional<std::string>();
}

RecheckOutcome recheck(const PassContext& context, const FixCandidate& candidate) {
  const std::optional<Diagnostic>& diagnostic = candidate.finding.diagnostic;
  if (diagnostic && diagnostic->code == rule::kRepairRefused) return *diagnostic;
  const std::string* expected = diagnostic ? nullptr : &candidate.target.content();
  FileOutcome outcome = check_file(context, *candidate.entry, ReadMode::plain, expected);
  if (auto* error = std::get_if<PassError>(&outcome)) return std::move(*error);
  auto& checked = std::get<CheckedFile>(outcome);
  if (checked.finding.diagnostic) return std::move(*checked.finding.diagnostic);
  return RecheckClean{};
}

}  // namespace

FileOutcome check_file(const PassContext& context, const FileEntry& entry, ReadMode mode,
                       const std::string* expected) {
  return within_memory(entry.display_path, [&]() -> FileOutcome {
    return mode == ReadMode::guarded ? check_guarded(context, entry) : check_plain(context, entry, expected);
  });
}

RepairOutcome fix_file(std::atomic<bool>& stop, const PassContext& context, FixCandidate& candidate) {
  if (stop.load(std::memory_order_relaxed)) return std::optional<std::string>();
  RepairOutcome outcome = within_memory(candidate.entry->display_path, [&] { return repair(context, candidate); });
  // An input/output error or a file too large for memory: no repair starts
  // after it.
  if (std::holds_alternative<PassError>(outcome)) stop.store(true, std::memory_order_relaxed);
  return outcome;
}

RecheckOutcome recheck_file(const PassContext& context, const FixCandidate& candidate) {
  return within_memory(candidate.entry->display_path, [&] { return recheck(context, candidate); });
}

std::optional<Diagnostic> clone_diagnostic(const FixCandidate& candidate) { return candidate.finding.diagnostic; }

}  // namespace tvq
