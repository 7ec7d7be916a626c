/*
 * Implements FileOps on Linux system calls, along with helpers shared with other code. Metadata
 * goes through query (statx, falling back to fstatat), whole-file reads through read_to_end_into,
 * and attribute reads through read_sized. Every failure becomes an Error carrying os_error_text.
 * SystemFileOps holds no state, and system_file_ops hands out one static instance of it. The base
 * class supplies open_linkless's failing default and read_to_end, which is built on read_into.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace tvq::fs {

std::string os_error_text(int code) {
  std::string text = std::strerror(code);
  text += " (os error ";
  text += std::to_string(code);
  text += ')';
  return text;
}

std::string allocation_failure_text(uint64_t bytes) {
  return "memory allocation of " + std::to_string(bytes) + " bytes failed";
}

int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // An interrupted write is retried with the same remaining bytes.
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // a device that takes nothing would loop forever
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

bool FileMeta::is_symlink() const { return S_ISLNK(mode); }
bool FileMeta::is_directory() const { return S_ISDIR(mode); }
bool FileMeta::is_regular() const { return S_ISREG(mode); }

Status check_readable(const FileMeta& meta) {
  // A directory is checked first so that it gets the "is a directory" text rather than
  // kNotRegularFileText.
  if (meta.is_directory()) return make_error(os_error_text(EISDIR));
  if (!meta.is_regular()) return make_error(std::string(kNotRegularFileText));
  return {};
}

namespace {

Error last_error() { return make_error(os_error_text(errno)); }

FileMeta from_statx(const struct statx& sx) {
  FileMeta meta;
  // statx reports the device as major and minor; makedev joins them so the value matches st_dev on
  // the fstatat path.
  meta.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  meta.inode = sx.stx_ino;
  meta.link_count = sx.stx_nlink;
  meta.size = sx.stx_size;
  meta.mode = sx.stx_mode;
  meta.owner = sx.stx_uid;
  meta.group = sx.stx_gid;
  meta.modified = FileTime{sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  // born stays zero unless the kernel reports STATX_BTIME in stx_mask.
  if ((sx.stx_mask & STATX_BTIME) != 0) meta.born = FileTime{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
  return meta;
}

FileMeta from_stat(const struct stat& st) {
  FileMeta meta;
  meta.device = st.st_dev;
  meta.inode = st.st_ino;
  meta.link_count = st.st_nlink;
  meta.size = static_cast<uint64_t>(st.st_size);
  meta.mode = st.st_mode;
  meta.owner = st.st_uid;
  meta.group = st.st_gid;
  // born is left zero here, because stat has no birth time.
  meta.modified = FileTime{st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec)};
  return meta;
}

// One metadata query; statx where the kernel has it (for the birth time),
// fstatat otherwise.
Result<FileMeta> query(int dir, const char* name, int flags) {
  struct statx sx;
  if (::statx(dir, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) return from_statx(sx);
  // Only a kernel without statx (ENOSYS) falls back; any other error is the answer.
  if (errno != ENOSYS) return last_error();
  struct stat st;
  if (::fstatat(dir, name, &st, flags) != 0) return last_error();
  return from_stat(st);
}

Status status_of(int rc) {
  if (rc != 0) return last_error();
  return {};
}

// For calls that return the error code instead of setting errno.
Status status_of_code(int code) {
  if (code != 0) return make_error(os_error_text(code));
  return {};
}

// Grows `buffer` to `size` bytes; false when that much memory cannot be had.
bool grow(std::string& buffer, size_t size) noexcept {
  // resize throws bad_alloc when memory runs out and length_error above max_size; both become
  // false.
  try {
    buffer.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return false;
}

// The one read loop: see FileOps::read_into. Gives the number of bytes read
// into `buffer`, from its start.
Result<size_t> read_to_end_into(int fd, size_t size_hint, std::string& buffer) {
  // Room for one byte beyond the expected size: a file that did not grow
  // fills less than asked, which ends the loop without a read that finds
  // nothing.
  const size_t room = size_hint == SIZE_MAX ? size_hint : size_hint + 1;
  // The buffer is only grown, never shrunk. With a hint of 100, room is 101: an unchanged 100-byte
  // file reads 100 < 101 with filled >= 100 and ends after one read. A SIZE_MAX hint stays
  // SIZE_MAX rather than wrapping to 0.
  if (buffer.size() < room && !grow(buffer, room)) return make_error(allocation_failure_text(size_hint));
  size_t filled = 0;
  for (;;) {
    if (filled == buffer.size()) {  // it grew: read on
      // The size is capped at SIZE_MAX instead of overflowing; a full 101-byte buffer grows to
      // 202.
      const size_t doubled = buffer.size() > SIZE_MAX / 2 ? SIZE_MAX : buffer.size() * 2;
      if (!grow(buffer, doubled)) return make_error(allocation_failure_text(doubled));
    }
    const size_t asked = buffer.size() - filled;
    ssize_t n = ::read(fd, buffer.data() + filled, asked);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // End of file. With a hint of 100 and a file shrunk to 60, the first read gives 60 with filled
    // < 100, and only this zero read ends the loop.
    if (n == 0) break;
    filled += static_cast<size_t>(n);
    // A regular file gives less than asked only at its end. Short of the
    // expected size, it may have shrunk or the file system may give it in
    // parts: the next read tells.
    if (static_cast<size_t>(n) < asked && filled >= size_hint) break;
  }
  // Only the first `filled` bytes are data; the buffer may be larger.
  return filled;
}

// A value of unknown length: `query(nullptr, 0)` gives the size needed,
// `query(buffer, size)` fills the buffer. The value may grow in between, so
// a buffer found too small is sized again. 0 with the value in `out`, or the
// failing call's error number.
template <class Query>
int read_sized(const Query& query, std::string& out) {
  for (;;) {
    out.clear();
    ssize_t needed = query(nullptr, 0);
    if (needed < 0) return errno;
    // An empty value leaves out cleared.
    if (needed == 0) return 0;
    out.resize(static_cast<size_t>(needed));
    ssize_t got = query(out.data(), out.size());
    if (got >= 0) {
      // The value may have shrunk since it was measured; out is cut to what was filled.
      out.resize(static_cast<size_t>(got));
      return 0;
    }
    // ERANGE means the value grew past the size just measured: measure again.
    if (errno != ERANGE) return errno;
  }
}

class SystemFileOps final : public FileOps {
 public:
  Result<std::string> current_dir() override {
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
      if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
        // getcwd ends the path with NUL; strlen trims the padding.
        buffer.resize(std::strlen(buffer.c_str()));
        return buffer;
      }
      if (errno != ERANGE) return last_error();
      buffer.resize(buffer.size() * 2);
    }
  }

  Result<std::string> canonical_path(const std::string& path) override {
    // Given nullptr, realpath allocates the result; it is freed after the copy.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return last_error();
    std::string out(resolved);
    std::free(resolved);
    return out;
  }

  Result<FileMeta> entry_meta(const std::string& path) override {
    return query(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
  }

  Result<FileMeta> followed_meta(const std::string& path) override { return query(AT_FDCWD, path.c_str(), 0); }

  Result<FileMeta> entry_meta_at(int dir, const std::string& name) override {
    return query(dir, name.c_str(), AT_SYMLINK_NOFOLLOW);
  }

  // AT_EMPTY_PATH with "" queries the descriptor itself, an O_PATH handle included.
  Result<FileMeta> handle_meta(int fd) override { return query(fd, "", AT_EMPTY_PATH); }

  Result<UniqueFd> open_read(const std::string& path) override {
    // O_NONBLOCK keeps the open from waiting for the writer of a FIFO; it
    // has no effect on the regular files that are read afterwards.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return last_error();
    return fd;
  }

  Result<UniqueFd> open_linkless(const std::string& path, LinklessOpen purpose) override {
    // Zero-initialised: openat2 requires mode 0 when nothing is created, and resolve is set below.
    struct open_how how {};
    how.flags =
        purpose == LinklessOpen::read ? O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY : O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    for (;;) {
      long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
      if (fd >= 0) return UniqueFd(static_cast<int>(fd));
      // Interrupted or EAGAIN attempts are retried; any other error ends it.
      if (errno != EINTR && errno != EAGAIN) return last_error();
    }
  }

  Result<std::string_view> read_into(int fd, uint64_t size_hint, std::string& buffer) override {
    Result<size_t> length = read_to_end_into(fd, static_cast<size_t>(size_hint), buffer);
    if (!length.ok()) return std::move(length).take_error();
    return std::string_view(buffer.data(), *length);
  }

  Result<UniqueFd> open_append(const std::string& path) override {
    // O_APPEND places each write at the current end, even while other programs write too.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd) return last_error();
    return fd;
  }

  Status close(UniqueFd fd) override {
    // EINTR leaves the descriptor closed on Linux and is not a failure.
    if (::close(fd.release()) != 0 && errno != EINTR) return last_error();
    return {};
  }

  Result<UniqueFd> open_directory(const std::string& path) override {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return last_error();
    return fd;
  }

  NewFile create_new(int dir, const std::string& name) override {
    NewFile out;
    // O_CREAT with O_EXCL fails on any existing name, a dangling link included, so nothing
    // existing is opened.
    out.fd.reset(::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.fd) {
      if (errno == EEXIST) {
        out.name_taken = true;
      } else {
        out.error = os_error_text(errno);
      }
    }
    return out;
  }

  Status write_all(int fd, std::string_view bytes) override { return status_of_code(write_fully(fd, bytes)); }

  // The mask keeps file-type bits out of fchmod.
  Status set_permissions(int fd, uint32_t mode) override { return status_of(::fchmod(fd, mode & 07777u)); }

  Status set_owner(int fd, uint32_t owner, uint32_t group) override {
    // kUnchangedId equals (uid_t)-1, which fchown reads as "leave unchanged".
    return status_of(::fchown(fd, owner, group));
  }

  Result<std::vector<std::string>> list_xattrs(int fd) override {
    std::string names;
    int error = read_sized([fd](char* buffer, size_t size) { return ::flistxattr(fd, buffer, size); }, names);
    // ENOTSUP: the file system keeps no attributes, which gives an empty list.
    if (error == ENOTSUP) return std::vector<std::string>();
    if (error != 0) return make_error(os_error_text(error));
    // One name after another, each ended by a NUL byte.
    std::vector<std::string> out;
    std::string_view rest = names;
    while (!rest.empty()) {
      // A last name without a NUL ends at the buffer's end, and empty names between consecutive
      // NULs are skipped; "user.a\0system.b\0" gives two names.
      size_t end = std::min(rest.find('\0'), rest.size());
      if (end > 0) out.emplace_back(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return out;
  }

  Result<std::optional<std::string>> get_xattr(int fd, const std::string& name) override {
    std::string value;
    int error = read_sized(
        [fd, &name](char* buffer, size_t size) { return ::fgetxattr(fd, name.c_str(), buffer, size); }, value);
    // ENODATA: the file has no attribute of that name.
    if (error == ENODATA) return std::optional<std::string>();
    if (error != 0) return make_error(os_error_text(error));
    return std::optional<std::string>(std::move(value));
  }

  Status set_xattr(int fd, const std::string& name, std::string_view value) override {
    // Flags 0: create or replace.
    return status_of(::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0));
  }

  Status remove_xattr(int fd, const std::string& name) override {
    return status_of(::fremovexattr(fd, name.c_str()));
  }

  Status sync(int fd) override { return status_of(::fsync(fd)); }

  Status rename_at(int dir, const std::string& from, const std::string& to) override {
    return status_of(::renameat(dir, from.c_str(), dir, to.c_str()));
  }

  Status remove_at(int dir, const std::string& name) override {
    // Flags 0: a directory is not removed.
    return status_of(::unlinkat(dir, name.c_str(), 0));
  }

  Status sync_directory(int dir) override { return status_of(::fsync(dir)); }

  Status random_bytes(std::span<unsigned char> out) override {
    while (!out.empty()) {
      // getrandom may fill fewer bytes than asked; the span advances past what it gave.
      ssize_t n = ::getrandom(out.data(), out.size(), 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      out = out.subspan(static_cast<size_t>(n));
    }
    return {};
  }
};

}  // namespace

Result<UniqueFd> FileOps::open_linkless(const std::string&, LinklessOpen) {
  return make_error(os_error_text(ENOSYS));
}

Result<std::string> FileOps::read_to_end(int fd, uint64_t size_hint) {
  std::string bytes;
  try {
    Result<std::string_view> read = read_into(fd, size_hint, bytes);
    if (!read.ok()) return std::move(read).take_error();
    // An override may return a view into other storage: a view into `bytes` is trimmed in place,
    // and any other view is copied.
    if (read->data() == bytes.data()) {
      bytes.resize(read->size());
    } else {
      bytes.assign(*read);
    }
  } catch (const std::bad_alloc&) {
    return make_error(allocation_failure_text(size_hint));
  } catch (const std::length_error&) {
    return make_error(allocation_failure_text(size_hint));
  }
  return bytes;
}

FileOps& system_file_ops() {
  // A function-local static is initialised once, even with several threads racing to it.
  static SystemFileOps ops;
  return ops;
}

}  // namespace tvq::fs
