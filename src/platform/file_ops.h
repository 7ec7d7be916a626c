// The one interface between the program and the file system: metadata,
// opening, reading, writing, creating, renaming and removing files, extended
// attributes and the current directory. The program uses system_file_ops();
// tests wrap it to fail or to change files at exactly chosen steps. The
// whole-file reads and path queries of fs.h are thin callers of it. (The
// listing of directories in a walk, platform/directory.h, is the one file
// service outside it: walks are exercised on real trees.)
//
// Every failure is reported as the system words it ("{} (os error {})").
// Paths are byte strings; directory-relative calls take the descriptor of a
// directory opened with open_directory().
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace tvq::fs {

// The platform's rendering of an operating-system error code:
// "{message} (os error {code})", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int code);

// The text for a buffer of `bytes` bytes that cannot be had: "memory
// allocation of {bytes} bytes failed". A file too large for memory is an
// error of its own, never the end of the process.
std::string allocation_failure_text(uint64_t bytes);

// The text for an attempt to read something that is not a regular file
// (a FIFO, socket or device), which would otherwise block or never end.
inline constexpr std::string_view kNotRegularFileText = "not a regular file";

// Writes every byte to the descriptor, continuing partial writes and
// retrying interrupted ones; a write that takes nothing fails with EIO.
// Returns 0, or the error code of the failure. The one write loop of the
// program, under FileOps::write_all and the report sinks alike.
int write_fully(int fd, std::string_view bytes);

// A file time at the full resolution the file system keeps.
struct FileTime {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;

  auto operator<=>(const FileTime&) const = default;
};

// What the system reports about one file object, or about a link itself.
struct FileMeta {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t link_count = 0;
  uint64_t size = 0;
  uint32_t mode = 0;  // file type and permission bits
  uint32_t owner = 0;
  uint32_t group = 0;
  FileTime modified;
  FileTime born;  // all zero where the file system keeps no birth time

  bool is_symlink() const;
  bool is_directory() const;
  bool is_regular() const;
  // Permission bits with set-user-id, set-group-id and sticky (07777).
  uint32_t permission_bits() const { return mode & 07777u; }
  // No write permission for anyone.
  bool is_readonly() const { return (mode & 0222u) == 0; }
};

// Only regular files are read: a directory gives the system's "is a
// directory" error, anything else (a FIFO, socket or device, which would
// block or never end) kNotRegularFileText.
Status check_readable(const FileMeta& meta);

// What an open that resolves no link is for.
enum class LinklessOpen {
  read,  // the file's bytes (as open_read opens it)
  name,  // only what the path names now: a handle for metadata (O_PATH)
};

// The outcome of creating a file whose name must not exist yet.
struct NewFile {
  UniqueFd fd;              // open for reading and writing when created
  bool name_taken = false;  // an entry of that name exists (a link included)
  std::string error;        // any other failure, as the system words it
};

// An owner or group that set_owner leaves unchanged.
inline constexpr uint32_t kUnchangedId = UINT32_MAX;

class FileOps {
 public:
  virtual ~FileOps() = default;

  // The process's current directory.
  virtual Result<std::string> current_dir() = 0;
  // The canonical absolute form of an existing path, links resolved.
  virtual Result<std::string> canonical_path(const std::string& path) = 0;

  // Metadata of the named entry itself: a final link is not followed.
  virtual Result<FileMeta> entry_meta(const std::string& path) = 0;
  // Metadata of what the path names once every link is followed.
  virtual Result<FileMeta> followed_meta(const std::string& path) = 0;
  // The same for an entry of an open directory.
  virtual Result<FileMeta> entry_meta_at(int dir, const std::string& name) = 0;
  // Metadata of an open file.
  virtual Result<FileMeta> handle_meta(int fd) = 0;

  // Opens a path for reading, following a final link. Never waits for a
  // writer of a FIFO; a directory opens too (its metadata tells).
  virtual Result<UniqueFd> open_read(const std::string& path) = 0;
  // Opens a path in one resolution in which no component, the last one
  // included, may be a symbolic link (openat2 with RESOLVE_NO_SYMLINKS).
  // Success shows that, at that moment, the path led to the opened file
  // through no link at all. Any failure (a link on the way, a missing entry,
  // a system without such a resolution) only says that this short way is
  // closed: callers then take the long way, which tells what is wrong. The
  // default, a platform without it, always fails.
  virtual Result<UniqueFd> open_linkless(const std::string& path, LinklessOpen purpose);
  // Reads from the current position to end of file into `buffer`, from its
  // start; `size_hint` is the size expected (the open file's size). The
  // buffer is grown as needed and never shrunk, so that one buffer serves
  // file after file; the bytes are valid until it is next used. A read that
  // gives less than asked once `size_hint` bytes are in is the end of the
  // file: an unchanged file costs one read. A file that grew is read on to
  // its end, one that shrank up to it. A buffer that cannot be grown is an
  // error (allocation_failure_text), not a crash.
  virtual Result<std::string_view> read_into(int fd, uint64_t size_hint, std::string& buffer) = 0;
  // read_into a string of its own. A buffer that cannot be allocated is an
  // error, not a crash.
  Result<std::string> read_to_end(int fd, uint64_t size_hint);

  // Opens a file for appending, creating it (0666 before the umask) when it
  // does not exist and never truncating it.
  virtual Result<UniqueFd> open_append(const std::string& path) = 0;
  // Closes a file whose close must be checked: a failed close can mean that
  // written bytes never reached it (network file systems report late).
  virtual Status close(UniqueFd fd) = 0;

  // Opens a directory for the directory-relative calls below. A final link
  // is refused, so a directory swapped for a link cannot redirect them.
  virtual Result<UniqueFd> open_directory(const std::string& path) = 0;
  // Creates `name` new in `dir` (owner read and write only); an existing
  // entry, a dangling link included, is never opened or followed.
  virtual NewFile create_new(int dir, const std::string& name) = 0;
  virtual Status write_all(int fd, std::string_view bytes) = 0;
  // Sets all of 07777.
  virtual Status set_permissions(int fd, uint32_t mode) = 0;
  // kUnchangedId for either leaves that one as it is.
  virtual Status set_owner(int fd, uint32_t owner, uint32_t group) = 0;
  // Extended attributes of an open file, an access control list among them
  // ("system.posix_acl_access"). The names the caller may see; none where
  // the file system keeps no attributes.
  virtual Result<std::vector<std::string>> list_xattrs(int fd) = 0;
  // One attribute's value; none when the file has no attribute of that name.
  virtual Result<std::optional<std::string>> get_xattr(int fd, const std::string& name) = 0;
  // Creates or replaces one attribute.
  virtual Status set_xattr(int fd, const std::string& name, std::string_view value) = 0;
  virtual Status remove_xattr(int fd, const std::string& name) = 0;
  // Flushes the file's data and metadata to the disk.
  virtual Status sync(int fd) = 0;
  // Renames `from` over `to`, both in `dir`, replacing `to` atomically.
  virtual Status rename_at(int dir, const std::string& from, const std::string& to) = 0;
  virtual Status remove_at(int dir, const std::string& name) = 0;
  // Flushes a directory's entries (a rename in it) to the disk.
  virtual Status sync_directory(int dir) = 0;

  // Fills `out` from the system's random source.
  virtual Status random_bytes(std::span<unsigned char> out) = 0;
};

// The operating system's file services. Stateless; safe on every thread.
FileOps& system_file_ops();

}  // namespace tvq::fs
