// Who may read or write a file is kept across its repair: the replacement
// file gets the old file's owner, group, extended attributes (its access
// control list among them) and permission bits before it is renamed over the
// old one. What cannot be kept refuses the repair; access is never widened
// and a set-id bit never ends up with another owner or group.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "guarded_io/guarded_reader.h"
#include "guarded_io/repair_error.h"
#include "platform/file_ops.h"

namespace tvq {

// Refusal texts.
inline constexpr std::string_view kOwnerNotKept = "repair target's owner cannot be kept";
inline constexpr std::string_view kGroupNotKept = "repair target's group cannot be kept";
inline constexpr std::string_view kAccessListNotKept = "repair target's access control list cannot be kept";
inline constexpr std::string_view kPermissionsNotKept = "repair target's permission bits cannot be kept";
// "repair target's extended attribute {quoted name} cannot be kept".
std::string xattr_not_kept_text(std::string_view name);

// The attribute that holds a file's access control list.
inline constexpr std::string_view kAccessListXattr = "system.posix_acl_access";

// Gives the open file `replacement` what `old` (a safe snapshot, read
// through its descriptor) has: owner and group, then every extended
// attribute the process can see (attributes the replacement has and the old
// file has not, such as an inherited access control list, are removed), then
// the permission bits, set-id bits included. A step that the system refuses
// is a refusal; a failure to read either file is an input/output error.
std::optional<RepairError> keep_access(fs::FileOps& ops, const SafeSnapshot& old, int replacement);

}  // namespace tvq
