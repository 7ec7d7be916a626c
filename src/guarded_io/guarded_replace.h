// The guarded replace: writes the repaired bytes of one file in place of the
// file, and only if the file is still exactly the one the guarded reader
// saw. It never writes into the file itself: a complete new file is written
// beside it under a temporary name, given the old file's owner, group,
// extended attributes and permission bits (replacement_access.h), flushed to
// disk, the old file is proven unchanged once more, and the new file is
// renamed over it. Every failure after the temporary file exists removes it
// again.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "guarded_io/guarded_reader.h"
#include "guarded_io/repair_error.h"
#include "platform/file_ops.h"

namespace tvq {

inline constexpr std::string_view kTargetChangedBeforeWriting = "repair target changed before writing";
inline constexpr std::string_view kTargetChangedBeforeReplacement =
    "repair target changed before replacement";
// Temporary files are named this, then six random characters.
inline constexpr std::string_view kTempFilePrefix = ".tvq-";

// Replaces the file at `path` (as collected) with `new_bytes`, provided it
// still is the snapshot `target` taken below the project root `base`. None
// on success: the file then holds exactly `new_bytes` (or already did, and
// nothing was written). `target` is not changed; after a replace its
// descriptor refers to the old file object.
std::optional<RepairError> write_repaired_target(fs::FileOps& ops, const std::string& path,
                                                 const RepairTarget& target, std::string_view new_bytes,
                                                 const std::string& base);
std::optional<RepairError> write_repaired_target(const std::string& path, const RepairTarget& target,
                                                 std::string_view new_bytes, const std::string& base);

// Makes the renames of a repair pass durable: flushes the directory of each
// replaced path, once per directory. Failures are ignored (see above).
void flush_directories(fs::FileOps& ops, std::span<const std::string> replaced_paths);

}  // namespace tvq
