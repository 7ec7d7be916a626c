// The work of the three passes for one file: check it, repair its stale
// year, check it again. Each call handles exactly one file and shares only
// the run's template and settings (read only) and, in the repair pass, the
// stop flag.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "analysis/header_types.h"
#include "collect/file_entry.h"
#include "config/settings.h"
#include "guarded_io/guarded_reader.h"
#include "platform/file_ops.h"

namespace tvq {

// A run-level failure met while handling one file.
struct PassError {
  std::string message;
  std::optional<std::string> path;  // the file's display path
};

// What the check of one file gives.
struct CheckedFile {
  // Present exactly in a fix run's check pass. Held apart, so that the
  // outcomes of a check run, one per file until the outcome loop, stay small.
  std::unique_ptr<RepairTarget> target;
  HeaderFinding finding;
};
using FileOutcome = std::variant<CheckedFile, PassError>;

// One file of a fix run, from its check until the run ends.
struct FixCandidate {
  const FileEntry* entry = nullptr;  // borrowed from the run's file list
  RepairTarget target;               // after a repair, its content is the bytes written
  HeaderFinding finding;
};

// The repair of one candidate: success, with the display path when the file
// was rewritten (none when there was nothing to write or the repair was
// refused), or a run-level error.
using RepairOutcome = std::variant<std::optional<std::string>, PassError>;

// What the file holds after the run: a finding, nothing, or a read failure.
struct RecheckClean {};
using RecheckOutcome = std::variant<Diagnostic, RecheckClean, PassError>;

// What every call of a pass shares. `ops` is the seam of the guarded reader
// and replace; the real one has no state.
struct PassContext {
  const HeaderTemplate* header_template = nullptr;
  const Settings* settings = nullptr;
  fs::FileOps* ops = nullptr;
};

inline constexpr std::string_view kCannotRepairSafely = "copyright bytes cannot be repaired safely";

// The run-level error of a file whose work needs more memory than can be
// had (past its read, which names the size it could not have). Such a file
// ends the run as an unreadable one does, never the process.
inline constexpr std::string_view kOutOfMemoryText = "memory allocation failed";

// How the check of a file reads it.
enum class ReadMode {
  plain,    // check runs and the re-check
  guarded,  // the check pass of a fix run
};

// Each call below turns a failed allocation in its file's work into a
// PassError with kOutOfMemoryText; a repair so ended leaves the file as it
// was and no temporary file behind, and sets `stop` as an input/output
// error does.

// Reads and judges one file. Guarded: the file is read through the guarded
// reader and the snapshot is kept. Plain: a plain read; when `expected`
// equals the bytes read the file is not analysed; a fixable finding is
// confirmed by a fresh guarded read that is released at once (see
// run/fixable_rule.h).
FileOutcome check_file(const PassContext& context, const FileEntry& entry, ReadMode mode,
                       const std::string* expected);

// Repairs one candidate's stale year through the guarded replace, or turns
// its finding into a refused repair. An input/output error sets `stop`.
RepairOutcome fix_file(std::atomic<bool>& stop, const PassContext& context, FixCandidate& candidate);

// Judges a candidate after the repair pass.
RecheckOutcome recheck_file(const PassContext& context, const FixCandidate& candidate);

std::optional<Diagnostic> clone_diagnostic(const FixCandidate& candidate);

}  // namespace tvq
