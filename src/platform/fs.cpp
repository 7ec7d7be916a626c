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

Result<std::string> read_file(const std::string& path) {
  // O_NONBLOCK keeps the open itself from waiting on a FIFO; the descriptor
  // is only read after it is known to be a regular file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return make_error(os_error_text(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return make_error(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return make_error(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return make_error(std::string(kNotRegularFileText));
  return read_all(fd.get(), static_cast<size_t>(st.st_size));
}

Result<std::string> read_all(int fd, size_t size_hint) {
  std::string bytes;
  bytes.resize(size_hint);
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // The expected size is filled: probe with a small buffer, so that the
      // usual case (the file did not grow) costs no reallocation.
      char probe[4096];
      ssize_t n = ::read(fd, probe, sizeof probe);
      if (n < 0) {
        if (errno == EINTR) continue;
        return make_error(os_error_text(errno));
      }
      if (n == 0) break;
      bytes.append(probe, static_cast<size_t>(n));
      filled = bytes.size();
      // The file grew since its size was taken: read on to the end.
      bytes.resize(bytes.size() * 2);
      continue;
    }
    ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  bytes.resize(filled);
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
