// The fix floor: the least a fix must do. It walks the folders and selects
// the files that tvq would select; then, on a few threads, it reads each file
// whole and, when its first copyright line ends in an earlier year, writes the
// file with that year made the current one to a temporary file beside it,
// flushes it to disk and renames it over the file. At the end it flushes each
// folder that had a file replaced, once. Prints how many files it replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "floor/floor.h"

namespace {

bool is_year(std::string_view text) {
  return text.size() == 4 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Makes "Copyright (C) START-END" in the first few hundred bytes end in
// `year`; false when there is no such line or it already does.
bool update_end_year(tvq::floor::ReadBuffer& buffer, std::string_view year) {
  constexpr std::string_view kMark = "Copyright (C) ";
  const std::string_view bytes = buffer.bytes();
  size_t at = bytes.substr(0, 512).find(kMark);
  if (at == std::string_view::npos) return false;
  size_t start = at + kMark.size();
  std::string_view text = bytes.substr(start);
  if (text.size() < 9 || !is_year(text.substr(0, 4)) || text[4] != '-' || !is_year(text.substr(5, 4))) return false;
  if (text.substr(5, 4) >= year) return false;
  std::memcpy(buffer.data() + start + 5, year.data(), 4);
  return true;
}

std::string current_year() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(local.tm_year + 1900);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string_view folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string_view(".") : std::string_view(path).substr(0, slash);
}

// Reads `path` and, when it needs the year fix, replaces it through a flushed
// temporary file beside it. Returns whether it was replaced; errors go to
// standard error and count in `failures`.
bool fix_file(const std::string& path, std::string_view year, std::atomic<size_t>& failures) {
  thread_local tvq::floor::ReadBuffer bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st;
  bool read = fd >= 0 && fstat(fd, &st) == 0 && tvq::floor::read_whole(fd, static_cast<size_t>(st.st_size), bytes);
  int read_errno = errno;
  if (fd >= 0) close(fd);
  if (!read) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), std::strerror(read_errno));
    ++failures;
    return false;
  }
  if (!update_end_year(bytes, year)) return false;

  const std::string temp = std::string(folder_of(path)) + "/.tvq-floor-" + std::to_string(st.st_ino) + ".tmp";
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  bool ok = out >= 0 && write_all(out, bytes.bytes()) && fsync(out) == 0;
  int write_errno = errno;
  if (out >= 0 && close(out) != 0) ok = false;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  std::fprintf(stderr, "cannot replace %s: %s\n", path.c_str(), std::strerror(ok ? errno : write_errno));
  if (out >= 0) unlink(temp.c_str());
  ++failures;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<tvq::floor::FloorOptions> options = tvq::floor::parse_floor_options(argc, argv, "tvq_fix_floor");
  if (!options) return 2;
  const std::vector<std::string> files = tvq::floor::selected_files(*options);
  const std::string year = current_year();

  std::atomic<size_t> failures{0};
  std::vector<char> replaced(files.size(), 0);
  tvq::floor::parallel_for(files.size(), options->threads,
                           [&](size_t i) { replaced[i] = fix_file(files[i], year, failures) ? 1 : 0; });

  std::set<std::string_view> folders;
  for (size_t i = 0; i < files.size(); ++i) {
    if (replaced[i]) folders.insert(folder_of(files[i]));
  }
  const std::vector<std::string_view> to_flush(folders.begin(), folders.end());
  tvq::floor::parallel_for(to_flush.size(), options->threads, [&](size_t i) {
    int fd = open(std::string(to_flush[i]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
      std::fprintf(stderr, "cannot flush %s: %s\n", std::string(to_flush[i]).c_str(), std::strerror(errno));
      ++failures;
    }
    if (fd >= 0) close(fd);
  });
  size_t count = 0;
  for (char r : replaced) count += static_cast<size_t>(r);
  std::printf("%zu of %zu files replaced, %zu folders flushed\n", count, files.size(), to_flush.size());
  return failures == 0 ? 0 : 1;
}
