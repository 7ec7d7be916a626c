#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fs.h"

namespace tvq::fs {
namespace {

EntryKind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISREG(mode)) return EntryKind::regular_file;
  if (S_ISLNK(mode)) return EntryKind::symlink;
  return EntryKind::other;
}

Error last_error() { return make_error(os_error_text(errno)); }

DIR* stream(void* p) { return static_cast<DIR*>(p); }

}  // namespace

Result<EntryKind> followed_kind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return last_error();
  return kind_of(st.st_mode);
}

Result<EntryKind> own_kind(const std::string& path) {
  // A trailing separator would make the system follow a final link.
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  struct stat st;
  int rc = end == path.size() ? ::lstat(path.c_str(), &st) : ::lstat(path.substr(0, end).c_str(), &st);
  if (rc != 0) return last_error();
  return kind_of(st.st_mode);
}

Result<Directory> Directory::adopt(int fd) {
  if (fd < 0) return last_error();
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    Error error = last_error();
    ::close(fd);
    return error;
  }
  return Directory(dir);
}

Result<Directory> Directory::open(const std::string& path) {
  return adopt(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Directory::Directory(Directory&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (stream_ != nullptr) ::closedir(stream(stream_));
    stream_ = std::exchange(other.stream_, nullptr);
  }
  return *this;
}

Directory::~Directory() {
  if (stream_ != nullptr) ::closedir(stream(stream_));
}

Result<Directory> Directory::open_child(std::string_view name) const {
  const std::string child(name);
  return adopt(
      ::openat(::dirfd(stream(stream_)), child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Result<std::optional<DirectoryEntry>> Directory::next() {
  DIR* dir = stream(stream_);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return last_error();
      return std::optional<DirectoryEntry>();
    }
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return last_error();
    return std::optional<DirectoryEntry>(DirectoryEntry{name, kind_of(st.st_mode)});
  }
}

}  // namespace tvq::fs
