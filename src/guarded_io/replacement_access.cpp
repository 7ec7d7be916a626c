#include "guarded_io/replacement_access.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/temp_file.h"

namespace tvq {

namespace {

RepairError refused(std::string_view text) { return RepairError::message(std::string(text)); }

RepairError xattr_refused(const std::string& name) {
  if (name == kAccessListXattr) return refused(kAccessListNotKept);
  return RepairError::message(xattr_not_kept_text(name));
}

// The new file belongs to whoever runs the repair, in the group that its
// directory gives. Changing either needs a privilege the runner may lack.
std::optional<RepairError> keep_owner(fs::FileOps& ops, const FileStamp& old, const fs::FileMeta& now,
                                      int replacement) {
  if (now.owner != old.owner) {
    if (!ops.set_owner(replacement, old.owner, old.group).ok()) return refused(kOwnerNotKept);
  } else if (now.group != old.group) {
    if (!ops.set_owner(replacement, fs::kUnchangedId, old.group).ok()) return refused(kGroupNotKept);
  }
  return std::nullopt;
}

struct Xattr {
  std::string name;
  std::string value;
};

// The attributes of the old file that exist now; one removed since it was
// listed is not there.
Result<std::vector<Xattr>> read_xattrs(fs::FileOps& ops, int fd) {
  Result<std::vector<std::string>> names = ops.list_xattrs(fd);
  if (!names.ok()) return std::move(names).take_error();
  std::vector<Xattr> out;
  for (std::string& name : *names) {
    Result<std::optional<std::string>> value = ops.get_xattr(fd, name);
    if (!value.ok()) return std::move(value).take_error();
    if (*value) out.push_back(Xattr{std::move(name), std::move(**value)});
  }
  return out;
}

std::optional<RepairError> keep_xattrs(fs::FileOps& ops, int old_fd, int replacement) {
  Result<std::vector<Xattr>> wanted = read_xattrs(ops, old_fd);
  if (!wanted.ok()) return RepairError::io(wanted.error());
  Result<std::vector<Xattr>> present = read_xattrs(ops, replacement);
  if (!present.ok()) return RepairError::io(present.error());

  auto find = [](const std::vector<Xattr>& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&](const Xattr& x) { return x.name == name; });
  };
  for (const Xattr& x : *wanted) {
    // A value the new file already has (a security label given by policy,
    // say) is not set again: setting it may need a privilege.
    auto same = find(*present, x.name);
    if (same != present->end() && same->value == x.value) continue;
    if (!ops.set_xattr(replacement, x.name, x.value).ok()) return xattr_refused(x.name);
  }
  for (const Xattr& x : *present) {
    if (find(*wanted, x.name) != wanted->end()) continue;
    if (!ops.remove_xattr(replacement, x.name).ok()) return xattr_refused(x.name);
  }
  return std::nullopt;
}

}  // namespace

std::string xattr_not_kept_text(std::string_view name) {
  return "repair target's extended attribute " + fs::quote_path(name) + " cannot be kept";
}

std::optional<RepairError> keep_access(fs::FileOps& ops, const SafeSnapshot& old, int replacement) {
  Result<fs::FileMeta> created = ops.handle_meta(replacement);
  if (!created.ok()) return RepairError::io(created.error());

  // The order matters. A change of owner or group clears the set-id bits
  // (and a file capability), so it comes first. Setting the access control
  // list makes the group bits of the mode its mask and may clear set-group-id,
  // so the permission bits come last; set to the old mode, which already
  // holds the old mask, they leave the list as it was.
  if (std::optional<RepairError> error = keep_owner(ops, old.stamp, *created, replacement)) return error;
  if (std::optional<RepairError> error = keep_xattrs(ops, old.handle.get(), replacement)) return error;
  const uint32_t permissions = old.attributes & 07777u;
  Status set = ops.set_permissions(replacement, permissions);
  if (!set.ok()) return RepairError::io(set.error());

  // The system may quietly drop a set-id bit that the runner may not give;
  // what stands is checked, not assumed.
  Result<fs::FileMeta> final_meta = ops.handle_meta(replacement);
  if (!final_meta.ok()) return RepairError::io(final_meta.error());
  if (final_meta->owner != old.stamp.owner) return refused(kOwnerNotKept);
  if (final_meta->group != old.stamp.group) return refused(kGroupNotKept);
  if (final_meta->permission_bits() != permissions) return refused(kPermissionsNotKept);
  return std::nullopt;
}

}  // namespace tvq
