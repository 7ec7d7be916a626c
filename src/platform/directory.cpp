/*
 * Gives the kind of a path and lists open directories entry by entry over the system's directory
 * stream. Every Directory comes out of adopt, which turns a descriptor into a stream owned by the
 * object; open, open_child and open_listed_child differ only in how they open that descriptor.
 * next() takes each entry's kind from the listing and falls back to a query relative to the
 * stream's own descriptor, with searchable_ deciding when that query is still needed. Moves hand
 * the stream over and leave the source empty, so each stream is closed exactly once.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_ops.h"

namespace tvq::fs {
namespace {

EntryKind kind_of(const FileMeta& meta) {
  if (meta.is_directory()) return EntryKind::directory;
  if (meta.is_regular()) return EntryKind::regular_file;
  if (meta.is_symlink()) return EntryKind::symlink;
  return EntryKind::other;
}

// A failed metadata query passes its error through unchanged, so callers see the system's own
// text.
Result<EntryKind> kind_of(Result<FileMeta> meta) {
  if (!meta.ok()) return std::move(meta).take_error();
  return kind_of(*meta);
}

// Must run right after the failing call, before anything else can change errno.
Error last_error() { return make_error(os_error_text(errno)); }

// The kind the listing gives, or none where it does not tell.
std::optional<EntryKind> listed_kind(unsigned char type) {
  // DT_UNKNOWN comes from file systems that do not fill in the type, and it sends next() to a
  // query; every other listed type (FIFO, socket, device) counts as other.
  switch (type) {
    case DT_DIR:
      return EntryKind::directory;
    case DT_REG:
      return EntryKind::regular_file;
    case DT_LNK:
      return EntryKind::symlink;
    case DT_UNKNOWN:
      return std::nullopt;
    default:
      return EntryKind::other;
  }
}

// The entry's own kind, queried; none when it is gone.
Result<std::optional<EntryKind>> queried_kind(int dir, const char* name) {
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // Only the mode is copied, since kind_of reads nothing else.
    FileMeta meta;
    meta.mode = st.st_mode;
    return std::optional<EntryKind>(kind_of(meta));
  }
  // ENOENT means the entry was removed after it was listed; this is not a failure.
  if (errno == ENOENT) return std::optional<EntryKind>();
  return last_error();
}

int open_directory_at(int dir, const char* name) {
  // O_NOFOLLOW makes a final link fail with ELOOP and O_DIRECTORY makes a non-directory fail with
  // ENOTDIR, which is what open_listed_child tells apart.
  return ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// stream_ is held as void*; this casts it back.
DIR* stream(void* p) { return static_cast<DIR*>(p); }

}  // namespace

Result<EntryKind> followed_kind(const std::string& path) { return kind_of(system_file_ops().followed_meta(path)); }

Result<EntryKind> own_kind(const std::string& path) {
  // A trailing separator would make the system follow a final link.
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  FileOps& ops = system_file_ops();
  // For "a/lnk//", end stops at 6, so "a/lnk" itself is queried and reported as a link; "/" is
  // kept whole because end never drops below 1.
  return kind_of(end == path.size() ? ops.entry_meta(path) : ops.entry_meta(path.substr(0, end)));
}

Result<Directory> Directory::adopt(int fd) {
  // A negative fd means the open failed, and errno still holds the reason.
  if (fd < 0) return last_error();
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // The error is taken before close, which may change errno; the descriptor is closed so it does
    // not leak. On success the stream owns it and closedir closes it.
    Error error = last_error();
    ::close(fd);
    return error;
  }
  return Directory(dir);
}

Result<Directory> Directory::open(const std::string& path) {
  return adopt(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Directory::Directory(Directory&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      searchable_(other.searchable_),
      failed_entry_(std::move(other.failed_entry_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    // The self-move check keeps this from closing the very stream it is about to take.
    if (stream_ != nullptr) ::closedir(stream(stream_));
    stream_ = std::exchange(other.stream_, nullptr);
    searchable_ = other.searchable_;
    failed_entry_ = std::move(other.failed_entry_);
  }
  return *this;
}

Directory::~Directory() {
  if (stream_ != nullptr) ::closedir(stream(stream_));
}

Result<Directory> Directory::open_child(std::string_view name) const {
  const std::string child(name);
  // The name is copied so it ends in NUL.
  return adopt(open_directory_at(::dirfd(stream(stream_)), child.c_str()));
}

Result<std::optional<Directory>> Directory::open_listed_child(std::string_view name) const {
  const std::string child(name);
  const int dir = ::dirfd(stream(stream_));
  const int fd = open_directory_at(dir, child.c_str());
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<Directory>();
    if (errno == ENOTDIR || errno == ELOOP) {
      // Replaced since it was listed? Then the listed directory is gone.
      Error error = last_error();
      Result<std::optional<EntryKind>> now = queried_kind(dir, child.c_str());
      // A missing entry (empty optional) also differs from directory, so gone, link and file all
      // give none; a failed query or a directory now keeps the open error.
      if (now.ok() && *now != EntryKind::directory) return std::optional<Directory>();
      return error;
    }
  }
  // Any other open failure reaches adopt with fd < 0, where errno is still the open's.
  Result<Directory> opened = adopt(fd);
  if (!opened.ok()) return std::move(opened).take_error();
  return std::optional<Directory>(std::move(opened).value());
}

Result<std::optional<DirectoryEntry>> Directory::next() {
  DIR* dir = stream(stream_);
  // Cleared so that failed_entry() names only an entry of this call's failure.
  failed_entry_.clear();
  for (;;) {
    // readdir returns null both at the end and on error; only errno set by it tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return last_error();
      return std::optional<DirectoryEntry>();
    }
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    std::optional<EntryKind> kind = listed_kind(entry->d_type);
    if (!kind || !searchable_) {
      // Listing needs read permission, reading an entry's attributes needs
      // search permission as well: until one query has gone through, every
      // entry is queried, so that an unsearchable directory fails here.
      Result<std::optional<EntryKind>> queried = queried_kind(::dirfd(dir), entry->d_name);
      if (!queried.ok()) {
        failed_entry_ = name;
        return std::move(queried).take_error();
      }
      searchable_ = true;  // a query that finds the entry gone has searched the directory too
      // A gone entry is skipped and the loop reads the next one.
      if (!queried->has_value()) continue;
      kind = **queried;
    }
    return std::optional<DirectoryEntry>(DirectoryEntry{name, *kind});
  }
}

}  // namespace tvq::fs
