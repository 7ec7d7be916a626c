#include "guarded_io/guarded_reader.h"

#include <utility>
#include <vector>

#include "platform/lexical_path.h"

namespace tvq {

namespace {

constexpr path::Grammar kGrammar = path::kNativeGrammar;

// `path` made absolute against the current directory. The components are
// kept as written ("." and empty ones aside): a ".." is resolved by the
// system after the link before it, so the walk must see that link too.
Result<std::string> absolute_path(fs::FileOps& ops, const std::string& path) {
  if (path.empty()) return make_error(std::string(kEmptyPathText));
  if (path::is_absolute(path, kGrammar)) return path;
  Result<std::string> cwd = ops.current_dir();
  if (!cwd.ok()) return cwd;
  return path::join(*cwd, path, kGrammar);
}

}  // namespace

FileStamp stamp_of(const fs::FileMeta& meta) {
  return FileStamp{meta.size, meta.is_readonly(), meta.modified, meta.mode,
                   meta.born, meta.owner,         meta.group};
}

std::string hard_links_text(uint64_t count) {
  return "repair target has " + std::to_string(count) + " hard links";
}

RepairTarget RepairTarget::safe(std::string content, SafeSnapshot snapshot) {
  return RepairTarget(std::move(content), std::move(snapshot));
}

RepairTarget RepairTarget::unsafe(std::string content, std::string reason) {
  return RepairTarget(std::move(content), UnsafeReason{std::move(reason)});
}

std::optional<std::string_view> RepairTarget::unsafe_reason() const {
  if (const UnsafeReason* reason = std::get_if<UnsafeReason>(&state_)) return reason->text;
  return std::nullopt;
}

void RepairTarget::make_unsafe(std::string reason) { state_ = UnsafeReason{std::move(reason)}; }

void RepairTarget::close_handle() {
  if (SafeSnapshot* safe = std::get_if<SafeSnapshot>(&state_)) safe->handle.reset();
}

namespace {

// The refusal that the entry itself (its mode, a final link not followed)
// and the count of its names give, before any ancestor is looked at.
std::optional<std::string> own_refusal(uint32_t attributes, uint64_t link_count) {
  fs::FileMeta own;
  own.mode = attributes;
  if (own.is_symlink()) return std::string(kTargetIsSymlink);
  if (!own.is_regular()) return std::string(kTargetNotRegular);
  if (link_count == 0) return std::string(kTargetNoIdentity);
  if (link_count >= 2) return hard_links_text(link_count);
  return std::nullopt;
}

}  // namespace

Result<std::optional<std::string>> validate_repair_target(fs::FileOps& ops, const std::string& path,
                                                          uint32_t attributes, uint64_t link_count,
                                                          const std::string& base) {
  if (std::optional<std::string> refusal = own_refusal(attributes, link_count)) return refusal;

  Result<std::string> absolute = absolute_path(ops, path);
  if (!absolute.ok()) return std::move(absolute).take_error();
  Result<std::string> absolute_base = absolute_path(ops, base);
  if (!absolute_base.ok()) return std::move(absolute_base).take_error();

  // The base's parent, where the walk stops; none when the base is a root.
  const std::string normal_base = path::normal_form(*absolute_base, kGrammar);
  const bool base_has_parent = path::file_name(normal_base, kGrammar).has_value();
  std::vector<path::Component> stop;
  if (base_has_parent) stop = path::components(*path::parent(normal_base, kGrammar), kGrammar);

  std::optional<std::string_view> dir = path::parent(*absolute, kGrammar);
  while (dir) {
    if (base_has_parent && path::components(*dir, kGrammar) == stop) break;
    std::optional<std::string_view> above = path::parent(*dir, kGrammar);
    if (!above) break;  // a root is never examined
    Result<fs::FileMeta> meta = ops.entry_meta(std::string(*dir));
    if (!meta.ok()) return std::move(meta).take_error();
    if (meta->is_symlink()) return std::optional<std::string>(kTargetSymlinkParent);
    dir = above;
  }
  return std::optional<std::string>();
}

namespace {

FileIdentity identity_of(const fs::FileMeta& meta) { return FileIdentity{meta.device, meta.inode}; }

// The steps of a snapshot after its bytes were read from `handle`: the open
// file's and the path's metadata again, the rules with the walk over the
// ancestors, the stamps, the count of names, and a second open of the path
// that must find the same file object.
Result<RepairTarget> confirm_by_walk(fs::FileOps& ops, const std::string& path, const std::string& base,
                                     const fs::FileMeta& path_before, UniqueFd handle,
                                     const fs::FileMeta& handle_before, std::string content) {
  const FileIdentity identity = identity_of(handle_before);
  const uint64_t link_count = handle_before.link_count;

  Result<fs::FileMeta> handle_after = ops.handle_meta(handle.get());
  if (!handle_after.ok()) return std::move(handle_after).take_error();
  Result<fs::FileMeta> path_after = ops.entry_meta(path);
  if (!path_after.ok()) return std::move(path_after).take_error();

  Result<std::optional<std::string>> refusal =
      validate_repair_target(ops, path, path_after->mode, link_count, base);
  if (!refusal.ok()) return std::move(refusal).take_error();
  if (*refusal) return RepairTarget::unsafe(std::move(content), std::move(**refusal));

  const FileStamp stamp = stamp_of(*path_after);
  if (stamp_of(path_before) != stamp || stamp_of(handle_before) != stamp ||
      stamp_of(*handle_after) != stamp) {
    return RepairTarget::unsafe(std::move(content), std::string(kTargetChangedWhileRead));
  }

  Result<fs::FileMeta> recount = ops.handle_meta(handle.get());
  if (!recount.ok()) return std::move(recount).take_error();
  if (recount->link_count != link_count) {
    return RepairTarget::unsafe(std::move(content), std::string(kTargetChangedWhileRead));
  }

  {
    Result<UniqueFd> again = ops.open_read(path);
    if (!again.ok()) return std::move(again).take_error();
    Result<fs::FileMeta> again_meta = ops.handle_meta(again->get());
    if (!again_meta.ok()) return std::move(again_meta).take_error();
    if (identity_of(*again_meta) != identity) {
      return RepairTarget::unsafe(std::move(content), std::string(kTargetChangedWhileRead));
    }
  }

  return RepairTarget::safe(std::move(content),
                            SafeSnapshot{link_count, identity, std::move(handle), stamp, path_after->mode});
}

// What the path names now, resolved without meeting any link: the metadata
// of that file object, or none when no such resolution succeeds.
std::optional<fs::FileMeta> linkless_name_meta(fs::FileOps& ops, const std::string& path) {
  Result<UniqueFd> named = ops.open_linkless(path, fs::LinklessOpen::name);
  if (!named.ok()) return std::nullopt;
  Result<fs::FileMeta> meta = ops.handle_meta(named->get());
  if (!meta.ok()) return std::nullopt;
  return *meta;
}

// The short way, for a path that the system resolves without meeting any
// link. Then the path itself is no link and none of the ancestors the walk
// would examine is one, and the open file's metadata are the path's at that
// moment. After the read a second such resolution names the file again:
// when it finds the same file object, its metadata stand for the path's and
// the open file's second reads, for the recount and for the second open,
// and the link-free resolution for the walk. When it fails or finds another
// object, the long way goes on from the bytes read, as if the path's first
// metadata had been read at the open. None when no link-free resolution
// opens the file: the long way then does everything.
std::optional<Result<RepairTarget>> read_linkless(fs::FileOps& ops, const std::string& path,
                                                  const std::string& base) {
  Result<UniqueFd> opened = ops.open_linkless(path, fs::LinklessOpen::read);
  if (!opened.ok()) return std::nullopt;
  UniqueFd handle = std::move(opened).value();

  Result<fs::FileMeta> before = ops.handle_meta(handle.get());
  if (!before.ok()) return Result<RepairTarget>(std::move(before).take_error());
  Status readable = fs::check_readable(*before);
  if (!readable.ok()) return Result<RepairTarget>(make_error(readable.error()));
  Result<std::string> read = ops.read_to_end(handle.get(), before->size);
  if (!read.ok()) return Result<RepairTarget>(std::move(read).take_error());
  std::string content = std::move(read).value();

  std::optional<fs::FileMeta> now = linkless_name_meta(ops, path);
  if (!now || identity_of(*now) != identity_of(*before)) {
    return confirm_by_walk(ops, path, base, *before, std::move(handle), *before, std::move(content));
  }

  if (std::optional<std::string> refusal = own_refusal(now->mode, before->link_count)) {
    return RepairTarget::unsafe(std::move(content), std::move(*refusal));
  }
  const FileStamp stamp = stamp_of(*now);
  if (stamp_of(*before) != stamp || now->link_count != before->link_count) {
    return RepairTarget::unsafe(std::move(content), std::string(kTargetChangedWhileRead));
  }
  return RepairTarget::safe(std::move(content), SafeSnapshot{before->link_count, identity_of(*before),
                                                             std::move(handle), stamp, now->mode});
}

}  // namespace

Result<RepairTarget> read_repair_target(fs::FileOps& ops, const std::string& path, const std::string& base) {
  if (std::optional<Result<RepairTarget>> read = read_linkless(ops, path, base)) return std::move(*read);

  // The long way. Every early return below drops the bytes and closes the
  // descriptors.
  Result<fs::FileMeta> path_before = ops.entry_meta(path);
  if (!path_before.ok()) return std::move(path_before).take_error();

  Result<UniqueFd> opened = ops.open_read(path);
  if (!opened.ok()) return std::move(opened).take_error();
  UniqueFd handle = std::move(opened).value();

  // One query gives the metadata, the identity and the link count.
  Result<fs::FileMeta> handle_before = ops.handle_meta(handle.get());
  if (!handle_before.ok()) return std::move(handle_before).take_error();
  // Only regular files are read: a directory fails as its open would, and
  // a FIFO or device would block or never end.
  Status readable = fs::check_readable(*handle_before);
  if (!readable.ok()) return make_error(readable.error());

  Result<std::string> read = ops.read_to_end(handle.get(), handle_before->size);
  if (!read.ok()) return std::move(read).take_error();
  return confirm_by_walk(ops, path, base, *path_before, std::move(handle), *handle_before,
                         std::move(read).value());
}

Result<ConfirmableRead> ConfirmableRead::read(fs::FileOps& ops, const std::string& path, std::string& buffer) {
  ConfirmableRead out;
  Result<UniqueFd> opened = ops.open_linkless(path, fs::LinklessOpen::read);
  const bool linkless = opened.ok();
  if (!linkless) opened = ops.open_read(path);
  if (!opened.ok()) return std::move(opened).take_error();
  out.handle_ = std::move(opened).value();
  Result<fs::FileMeta> meta = ops.handle_meta(out.handle_.get());
  if (!meta.ok()) return std::move(meta).take_error();
  if (Status readable = fs::check_readable(*meta); !readable.ok()) return make_error(readable.error());
  Result<std::string_view> bytes = ops.read_into(out.handle_.get(), meta->size, buffer);
  if (!bytes.ok()) return std::move(bytes).take_error();
  out.bytes_ = *bytes;
  if (linkless) out.linkless_meta_ = *meta;
  return out;
}

bool ConfirmableRead::confirmed_unchanged(fs::FileOps& ops, const std::string& path) const {
  if (!linkless_meta_ || own_refusal(linkless_meta_->mode, linkless_meta_->link_count)) return false;
  std::optional<fs::FileMeta> now = linkless_name_meta(ops, path);
  return now && identity_of(*now) == identity_of(*linkless_meta_) &&
         now->link_count == linkless_meta_->link_count && !own_refusal(now->mode, linkless_meta_->link_count) &&
         stamp_of(*now) == stamp_of(*linkless_meta_);
}

Result<RepairTarget> read_repair_target(const std::string& path, const std::string& base) {
  return read_repair_target(fs::system_file_ops(), path, base);
}

Result<bool> target_unchanged(fs::FileOps& ops, const std::string& path, const RepairTarget& target,
                              const std::string& base) {
  Result<RepairTarget> fresh = read_repair_target(ops, path, base);
  if (!fresh.ok()) return std::move(fresh).take_error();
  // `fresh` goes out of scope, closing its descriptor, before the answer.
  if (!fresh->is_safe() || !target.is_safe()) return false;
  const SafeSnapshot& now = *fresh->snapshot();
  const SafeSnapshot& then = *target.snapshot();
  return now.identity == then.identity && now.stamp == then.stamp && now.link_count == then.link_count &&
         fresh->content() == target.content();
}

Result<bool> target_unchanged(const std::string& path, const RepairTarget& target, const std::string& base) {
  return target_unchanged(fs::system_file_ops(), path, target, base);
}

void mark_duplicate_target(RepairTarget& target, FileIdentitySet& seen) {
  const SafeSnapshot* snapshot = target.snapshot();
  if (!snapshot) return;
  if (!seen.insert(snapshot->identity).second) target.make_unsafe(std::string(kTargetSelectedTwice));
}

}  // namespace tvq
