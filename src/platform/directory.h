// Directory listings and the kind of a path. A listing reports its entries
// in the order the system returns them, never "." or "..", each with its own
// kind (links not followed). The kind is the one the listing itself returns;
// an entry's attributes are queried, relative to the open directory (so long
// paths are never resolved again), only where the listing does not tell the
// kind, and for the first entries of each directory until one query has
// shown that the directory can be searched: a directory that can be read
// but not searched fails its listing there, as it would if every entry were
// queried. An entry that is gone by the time it is queried or opened was
// removed after it was listed and counts as not listed.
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

  // Opens the subdirectory entry `name` that this listing reported; none
  // when the entry is gone, or is no directory any more, by now (it was
  // removed or replaced after it was listed). A link is refused.
  Result<std::optional<Directory>> open_listed_child(std::string_view name) const;

  // The next entry, or none at the end of the listing. On failure,
  // failed_entry() tells which entry's attributes could not be read.
  Result<std::optional<DirectoryEntry>> next();

  // The name of the entry whose attributes the last failing next() could not
  // read; empty when the listing itself failed.
  const std::string& failed_entry() const { return failed_entry_; }

 private:
  explicit Directory(void* stream) : stream_(stream) {}
  static Result<Directory> adopt(int fd);

  void* stream_ = nullptr;       // the system's directory stream
  bool searchable_ = false;      // an entry's attributes were read (or found gone) through it
  std::string failed_entry_;
};

}  // namespace tvq::fs
