#include "platform/fs.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/unique_fd.h"
#include "platform/utf8.h"

namespace tvq::fs {

std::string os_error_text(int code) {
  std::string text = std::strerror(code);
  text += " (os error ";
  text += std::to_string(code);
  text += ')';
  return text;
}

namespace {

// Opens a regular file for reading and gives its descriptor and size.
Result<std::pair<UniqueFd, size_t>> open_regular(const std::string& path) {
  // O_NONBLOCK keeps the open itself from waiting on a FIFO; the descriptor
  // is only read after it is known to be a regular file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return make_error(os_error_text(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return make_error(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return make_error(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return make_error(std::string(kNotRegularFileText));
  return std::pair<UniqueFd, size_t>(std::move(fd), static_cast<size_t>(st.st_size));
}

// Reads to the end of the descriptor into `buffer`, starting at offset 0,
// growing it as needed (never shrinking it). Gives the number of bytes read;
// what lies beyond them in `buffer` is unspecified.
Result<size_t> read_all_into(int fd, size_t size_hint, std::string& buffer) {
  if (buffer.size() < size_hint) buffer.resize(size_hint);
  size_t filled = 0;
  for (;;) {
    if (filled == buffer.size()) {
      // The buffer is full: probe with a small one, so that the usual case
      // (the file did not grow past its size) costs no reallocation.
      char probe[4096];
      ssize_t n = ::read(fd, probe, sizeof probe);
      if (n < 0) {
        if (errno == EINTR) continue;
        return make_error(os_error_text(errno));
      }
      if (n == 0) break;
      buffer.append(probe, static_cast<size_t>(n));
      filled = buffer.size();
      // The file grew since its size was taken: read on to the end.
      buffer.resize(buffer.size() * 2);
      continue;
    }
    ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  return filled;
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
  auto opened = open_regular(path);
  if (!opened.ok()) return std::move(opened).take_error();
  return read_all(opened->first.get(), opened->second);
}

Result<std::string_view> read_file_reusing(const std::string& path, std::string& buffer) {
  auto opened = open_regular(path);
  if (!opened.ok()) return std::move(opened).take_error();
  Result<size_t> length = read_all_into(opened->first.get(), opened->second, buffer);
  if (!length.ok()) return std::move(length).take_error();
  return std::string_view(buffer.data(), *length);
}

Result<std::string> read_all(int fd, size_t size_hint) {
  std::string bytes;
  Result<size_t> length = read_all_into(fd, size_hint, bytes);
  if (!length.ok()) return std::move(length).take_error();
  bytes.resize(*length);
  return bytes;
}

Result<std::string> read_text_file(const std::string& path) {
  Result<std::string> bytes = read_file(path);
  if (!bytes.ok()) return bytes;
  if (!utf8::is_valid(*bytes)) return make_error(std::string(kInvalidUtf8Text));
  return bytes;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::string> current_dir() {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return make_error(os_error_text(errno));
    buffer.resize(buffer.size() * 2);
  }
}

Result<std::string> canonicalize(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return make_error(os_error_text(errno));
  std::string out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace tvq::fs
