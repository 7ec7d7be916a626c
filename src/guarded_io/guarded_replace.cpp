#include "guarded_io/guarded_replace.h"

#include <unordered_set>

#include <utility>

#include "guarded_io/replacement_access.h"
#include "platform/path_syntax.h"
#include "platform/temp_file.h"

namespace tvq {

namespace {

constexpr path::Grammar kGrammar = path::kNativeGrammar;

// Whether the entry `name` of the open directory is still the target's file
// object. After the re-check by path this binds the directory descriptor,
// which the rename uses, to the snapshot.
Result<bool> entry_is_target(fs::FileOps& ops, int dir, const std::string& name, const SafeSnapshot& target) {
  Result<fs::FileMeta> meta = ops.entry_meta_at(dir, name);
  if (!meta.ok()) return std::move(meta).take_error();
  return meta->is_regular() && FileIdentity{meta->device, meta->inode} == target.identity;
}

}  // namespace

std::optional<RepairError> write_repaired_target(fs::FileOps& ops, const std::string& path,
                                                 const RepairTarget& target, std::string_view new_bytes,
                                                 const std::string& base) {
  if (!target.is_safe()) return RepairError::message(std::string(*target.unsafe_reason()));
  const SafeSnapshot& snapshot = *target.snapshot();

  Result<bool> unchanged = target_unchanged(ops, path, target, base);
  if (!unchanged.ok()) return RepairError::io(unchanged.error());
  if (!*unchanged) return RepairError::message(std::string(kTargetChangedBeforeWriting));

  if (new_bytes == target.content()) return std::nullopt;

  std::optional<std::string_view> name = path::file_name(path, kGrammar);
  // A safe target was opened as a regular file, so its path ends in a name.
  if (!name) return RepairError::message(std::string(kTargetNotRegular));
  const std::string file_name(*name);
  std::optional<std::string_view> parent = path::parent(path, kGrammar);
  const std::string_view dir = parent && !parent->empty() ? *parent : std::string_view(".");

  // From here on, every failure removes the temporary file (when `temp`
  // goes away) before the error is returned; a failed removal is ignored.
  Result<fs::TempFile> created = fs::create_temp_file(ops, dir, kTempFilePrefix);
  if (!created.ok()) return RepairError::io(created.error());
  fs::TempFile& temp = *created;

  Status written = ops.write_all(temp.fd(), new_bytes);
  if (!written.ok()) return RepairError::io(fs::error_at_path(written.error(), temp.path()).message);

  if (std::optional<RepairError> refused = keep_access(ops, snapshot, temp.fd())) return refused;

  Status synced = ops.sync(temp.fd());
  if (!synced.ok()) return RepairError::io(synced.error());

  unchanged = target_unchanged(ops, path, target, base);
  if (!unchanged.ok()) return RepairError::io(unchanged.error());
  if (!*unchanged) return RepairError::message(std::string(kTargetChangedBeforeReplacement));
  Result<bool> in_place = entry_is_target(ops, temp.dir(), file_name, snapshot);
  if (!in_place.ok()) return RepairError::io(in_place.error());
  if (!*in_place) return RepairError::message(std::string(kTargetChangedBeforeReplacement));

  Status renamed = ops.rename_at(temp.dir(), temp.name(), file_name);
  if (!renamed.ok()) return RepairError::io(renamed.error());
  temp.keep();
  // The new bytes reached the disk before the rename, so after a crash the
  // file holds its old or its new bytes. The rename itself becomes durable
  // when the caller flushes the directory (flush_directories), once per
  // directory at the end of the repair pass rather than once per file.
  return std::nullopt;
}

std::optional<RepairError> write_repaired_target(const std::string& path, const RepairTarget& target,
                                                 std::string_view new_bytes, const std::string& base) {
  return write_repaired_target(fs::system_file_ops(), path, target, new_bytes, base);
}

void flush_directories(fs::FileOps& ops, std::span<const std::string> replaced_paths) {
  std::unordered_set<std::string_view> flushed;
  for (const std::string& path : replaced_paths) {
    std::string_view dir = path::parent(path, path::kNativeGrammar).value_or(std::string_view());
    if (dir.empty()) dir = ".";
    if (!flushed.insert(dir).second) continue;
    Result<UniqueFd> fd = ops.open_directory(std::string(dir));
    // Nothing is lost when this fails: every replaced file holds its old or
    // its new bytes after a crash.
    if (fd.ok()) (void)ops.sync_directory(fd->get());
  }
}

}  // namespace tvq
