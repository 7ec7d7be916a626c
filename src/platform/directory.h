// Directory listings and the kind of a path. A listing reports its entries
// in the order the system returns them, never "." or "..", each with its own
// kind (links not followed) from one attribute query made relative to the
// open directory, so long paths are never resolved again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tvq::fs {

// Only directories and regular files are ever walked or read: a link, and
// anything else (a FIFO, socket or device), is told apart here.
enum class EntryKind { directory, regular_file, symlink, other };

// The kind of what `path` names once every link is followed.
Result<EntryKind> followed_kind(const std::string& path);

// The kind of `path` itself: a final link is reported as a link, also when
// the path ends in separators.
Result<EntryKind> own_kind(const std::string& path);

struct DirectoryEntry {
  std::string_view name;  // valid until the next call of next()
  EntryKind kind;         // the entry's own kind, links not followed
};

// An open directory, read entry by entry.
class Directory {
 public:
  static Result<Directory> open(const std::string& path);

  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  // Opens the subdirectory `name` of this directory; a link is refused.
  Result<Directory> open_child(std::string_view name) const;

  // The next entry, or none at the end of the listing.
  Result<std::optional<DirectoryEntry>> next();

 private:
  explicit Directory(void* stream) : stream_(stream) {}
  static Result<Directory> adopt(int fd);

  void* stream_ = nullptr;  // the system's directory stream
};

}  // namespace tvq::fs
