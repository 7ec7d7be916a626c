// The guarded reader: a consistent snapshot of one file that `fix` may later
// rewrite in place. It reads the whole file through a descriptor that it
// keeps open, records which file object it read, how many names it has and
// its metadata stamp, and decides whether the file is safe to repair.
//
// A file that is itself a symbolic link, a directory entry of another kind,
// a file with several hard links or none, a file below a symlinked parent
// directory, or a file that changed while it was read is unsafe: it is still
// read (its bytes are still judged), but its repair is refused with the
// reason recorded here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

#include "platform/file_ops.h"
#include "platform/result.h"
#include "platform/unique_fd.h"

namespace tvq {

// The file object a name leads to, independent of the name. On POSIX
// `volume_serial` holds the device number (st_dev) and `file_id` the inode
// number (st_ino) of the open descriptor.
struct FileIdentity {
  uint64_t volume_serial = 0;
  uint64_t file_id = 0;

  bool operator==(const FileIdentity&) const = default;
};

}  // namespace tvq

template <>
struct std::hash<tvq::FileIdentity> {
  size_t operator()(const tvq::FileIdentity& id) const noexcept {
    uint64_t h = (id.file_id * 0x9E3779B97F4A7C15ull) ^ (id.volume_serial + 0x632BE59BD9B4E019ull);
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

namespace tvq {

// The run's set of file objects already selected for repair.
using FileIdentitySet = std::unordered_set<FileIdentity>;

// The metadata that must stay the same while a snapshot is taken. Times are
// compared exactly, at full resolution; `creation` is the birth time, zero
// where the file system keeps none. `attributes` is the whole mode (type and
// permission bits); owner and group count as attributes too.
struct FileStamp {
  uint64_t size = 0;
  bool readonly = false;
  fs::FileTime last_write;
  uint32_t attributes = 0;
  fs::FileTime creation;
  uint32_t owner = 0;
  uint32_t group = 0;

  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const fs::FileMeta& meta);

// What only a safe snapshot holds.
struct SafeSnapshot {
  uint64_t link_count = 0;
  FileIdentity identity;
  UniqueFd handle;          // read-only, kept open while the snapshot lives
  FileStamp stamp;          // of the second metadata read of the path
  uint32_t attributes = 0;  // the mode of that read; the replacement gets its permission bits
};

// The refusal of a target for which no snapshot was taken.
inline constexpr std::string_view kTargetUnsafe = "repair target is unsafe";

// One snapshot of one file: the bytes read, and either what only a safe
// snapshot holds or the reason why the file must not be repaired. A target
// is made safe or unsafe once, by its factory; afterwards it can only turn
// unsafe (`make_unsafe`), never back. Releasing it closes its descriptor.
class RepairTarget {
 public:
  // No snapshot: no bytes, unsafe with kTargetUnsafe.
  RepairTarget() = default;
  static RepairTarget safe(std::string content, SafeSnapshot snapshot);
  static RepairTarget unsafe(std::string content, std::string reason);

  const std::string& content() const { return content_; }
  bool is_safe() const { return std::holds_alternative<SafeSnapshot>(state_); }
  // The safe snapshot, null when the target is unsafe.
  const SafeSnapshot* snapshot() const { return std::get_if<SafeSnapshot>(&state_); }
  // The reason for the refusal, absent when the target is safe.
  std::optional<std::string_view> unsafe_reason() const;

  // Safe to unsafe: records the reason and closes the descriptor.
  void make_unsafe(std::string reason);
  // Closes a safe snapshot's descriptor of a file that will not be
  // repaired; the snapshot stays safe.
  void close_handle();
  // After the file was replaced: the bytes it now holds. The snapshot still
  // describes the old file object.
  void record_written(std::string bytes) { content_ = std::move(bytes); }

 private:
  struct UnsafeReason {
    std::string text;
  };
  RepairTarget(std::string content, std::variant<UnsafeReason, SafeSnapshot> state)
      : content_(std::move(content)), state_(std::move(state)) {}

  std::string content_;
  std::variant<UnsafeReason, SafeSnapshot> state_{UnsafeReason{std::string(kTargetUnsafe)}};
};

// Refusal texts.
inline constexpr std::string_view kTargetIsSymlink = "repair target is a symlink or reparse point";
inline constexpr std::string_view kTargetNotRegular = "repair target is not a regular file";
inline constexpr std::string_view kTargetNoIdentity = "repair target has no supported file identity";
inline constexpr std::string_view kTargetSymlinkParent =
    "repair target traverses a symlink or reparse-point parent";
inline constexpr std::string_view kTargetChangedWhileRead = "repair target changed while it was read";
inline constexpr std::string_view kTargetSelectedTwice = "repair target selected more than once";
// "repair target has {} hard links".
std::string hard_links_text(uint64_t count);
// The error for an empty path that must be made absolute.
inline constexpr std::string_view kEmptyPathText = "cannot make an empty path absolute";

// Reads `path` (as collected, relative or absolute) below the project root
// `base`. An unsafe file is a successful result carrying its reason; only a
// failing system call is an error, and then nothing is left open.
Result<RepairTarget> read_repair_target(fs::FileOps& ops, const std::string& path, const std::string& base);
Result<RepairTarget> read_repair_target(const std::string& path, const std::string& base);

// The plain read of a check, made so that the guarded reader can confirm
// the bytes judged without reading the file again. Where the path resolves
// without meeting any link, the file is opened that way, as the guarded
// reader's short way opens it, and its metadata are kept; elsewhere it is
// opened as a plain read opens it. Either way the errors are the plain
// read's. The file stays open while the read lives.
class ConfirmableRead {
 public:
  // Reads the whole file into `buffer`, which is reused from call to call
  // (grown as needed, never shrunk).
  static Result<ConfirmableRead> read(fs::FileOps& ops, const std::string& path, std::string& buffer);

  // The bytes read, valid while the buffer is not used again.
  std::string_view bytes() const { return bytes_; }

  // True when the guarded reader accepts the file, now, as exactly these
  // bytes: the path, resolved again without meeting any link, names the same
  // file object, regular, with one name and the same stamp as when it was
  // read. False only means that this cannot be told without a snapshot of
  // its own (a link on the way, several names, a change, a failure).
  bool confirmed_unchanged(fs::FileOps& ops, const std::string& path) const;

 private:
  ConfirmableRead() = default;

  UniqueFd handle_;
  std::string_view bytes_;
  std::optional<fs::FileMeta> linkless_meta_;  // when opened without meeting a link
};

// The refusal, if any, for `path` whose own entry has mode `attributes`
// (a final link not followed) and whose open file has `link_count` names.
// The ancestors of `path` are examined from its parent up to, not including,
// the parent of `base`, and never the root.
Result<std::optional<std::string>> validate_repair_target(fs::FileOps& ops, const std::string& path,
                                                          uint32_t attributes, uint64_t link_count,
                                                          const std::string& base);

// Whether the file at `path` is still exactly the safe snapshot `target`:
// same object, stamp, link count and bytes. False for an unsafe snapshot on
// either side; an error only when a fresh snapshot cannot be taken.
Result<bool> target_unchanged(fs::FileOps& ops, const std::string& path, const RepairTarget& target,
                              const std::string& base);
Result<bool> target_unchanged(const std::string& path, const RepairTarget& target, const std::string& base);

// Records a safe target's file object in `seen`; a target whose object is
// there already becomes unsafe ("selected more than once"). An unsafe target
// is left alone and records nothing.
void mark_duplicate_target(RepairTarget& target, FileIdentitySet& seen);

}  // namespace tvq
