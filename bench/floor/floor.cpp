/*
 * Provides the command line, directory walk, thread pool and read buffer that both floor programs
 * share. parse_floor_options fills a FloorOptions, and selected_files runs walk over each folder
 * in turn, appending every selected path to one vector. The programs then hand indices into that
 * vector to parallel_for, whose work reads each file through read_whole into a ReadBuffer that
 * reserve reuses from call to call. The walk keeps an explicit stack of open directories and one
 * path string that grows and shrinks with it, so it holds one open descriptor per level of depth.
 */
#include "floor/floor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

namespace tvq::floor {
namespace {

void print_usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--languages NAME,NAME,...] [--threads N] [FOLDER...]\n", program);
}

// Splits on commas, and each name must match a language exactly; one unknown name rejects the
// whole list. An empty list gives an empty vector.
std::optional<std::vector<Language>> parse_languages(std::string_view list) {
  std::vector<Language> languages;
  while (!list.empty()) {
    size_t comma = list.find(',');
    Result<Language> language = language_from_name(list.substr(0, comma), NameCase::exact);
    if (!language.ok()) return std::nullopt;
    languages.push_back(*language);
    // When no comma is left, this drops the rest so the loop ends; otherwise it drops the name and
    // its comma, so "c," yields just c.
    list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
  }
  return languages;
}

// What a listed entry is, from the listing when it says so, else from a stat
// of the entry itself (links are not followed).
enum class Kind { directory, regular, other };

// Only DT_UNKNOWN reaches fstatat, with AT_SYMLINK_NOFOLLOW, so a link counts as other and is
// neither entered nor selected; a failed stat also gives other, so that entry is skipped without a
// message.
Kind entry_kind(int dir_fd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR:
      return Kind::directory;
    case DT_REG:
      return Kind::regular;
    case DT_UNKNOWN:
      break;
    default:
      return Kind::other;
  }
  struct stat st;
  if (fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::other;
  if (S_ISDIR(st.st_mode)) return Kind::directory;
  return S_ISREG(st.st_mode) ? Kind::regular : Kind::other;
}

// O_NOFOLLOW makes a link named as a folder fail to open instead of being followed. If fdopendir
// fails, the descriptor is closed here, so the caller owns only the returned DIR, and closedir
// later releases it together with its descriptor.
DIR* open_directory_at(int parent_fd, const char* name) {
  int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) close(fd);
  return dir;
}

// Depth first, using a stack: each Level holds its open DIR and the length `path` had on entry, so
// when a folder is exhausted the path is cut back to its parent's length; for example, entering
// "lib" under top "src" makes "src/lib" (size 7), and leaving it resizes to 3.
void walk(const std::string& top, const FloorOptions& options, std::vector<std::string>& files) {
  struct Level {
    DIR* dir;
    size_t path_size;
  };
  std::vector<Level> levels;
  std::string path = top;
  DIR* first = open_directory_at(AT_FDCWD, top.c_str());
  if (first == nullptr) {
    std::fprintf(stderr, "cannot open %s: %s\n", top.c_str(), std::strerror(errno));
    return;
  }
  levels.push_back(Level{first, path.size()});
  while (!levels.empty()) {
    Level& level = levels.back();
    const dirent* entry = readdir(level.dir);
    if (entry == nullptr) {
      closedir(level.dir);
      levels.pop_back();
      if (!levels.empty()) path.resize(levels.back().path_size);
      continue;
    }
    std::string_view name = entry->d_name;
    // readdir lists the folder itself and its parent; skipping them keeps the walk from looping.
    if (name == "." || name == "..") continue;
    switch (entry_kind(dirfd(level.dir), *entry)) {
      case Kind::directory: {
        // A stack of size 1 means the entry sits directly in the walked folder, so only a
        // top-level ".github" is skipped, not a deeper one.
        if (levels.size() == 1 && name == ".github") break;
        DIR* child = open_directory_at(dirfd(level.dir), entry->d_name);
        // An unopenable subfolder is reported and skipped, and the walk goes on with its siblings.
        if (child == nullptr) {
          std::fprintf(stderr, "cannot open %s/%s: %s\n", path.c_str(), entry->d_name, std::strerror(errno));
          break;
        }
        path += '/';
        path += name;
        levels.push_back(Level{child, path.size()});
        break;
      }
      case Kind::regular:
        // "__init__.py" is skipped at any depth; is_language_selected gets only the bare name, not
        // the path.
        if (name == "__init__.py" || !is_language_selected(name, options.languages)) break;
        files.push_back(path + '/' + entry->d_name);
        break;
      case Kind::other:
        break;
    }
  }
}

}  // namespace

// Starts from all languages and the default thread count. A later option overrides an earlier one.
// A value option given last lands in the dash branch and fails. atoi turns "x" into 0, which is
// rejected, but "8x" into 8. Folders keep their command-line order.
std::optional<FloorOptions> parse_floor_options(int argc, char** argv, const char* program) {
  FloorOptions options;
  options.languages.assign(kAllLanguages.begin(), kAllLanguages.end());
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if ((arg == "--languages" || arg == "--threads") && i + 1 < argc) {
      std::string_view value = argv[++i];
      if (arg == "--threads") {
        options.threads = static_cast<unsigned>(std::atoi(argv[i]));
        if (options.threads == 0) {
          print_usage(program);
          return std::nullopt;
        }
      } else if (std::optional<std::vector<Language>> languages = parse_languages(value)) {
        options.languages = std::move(*languages);
      } else {
        print_usage(program);
        return std::nullopt;
      }
    } else if (arg.starts_with("-")) {
      print_usage(program);
      return std::nullopt;
    } else {
      options.folders.emplace_back(arg);
    }
  }
  if (options.folders.empty()) options.folders.emplace_back(".");
  return options;
}

std::vector<std::string> selected_files(const FloorOptions& options) {
  std::vector<std::string> files;
  for (const std::string& folder : options.folders) walk(folder, options, files);
  return files;
}

// The atomic post-increment gives each index below `count` to exactly one thread, taken as that
// thread finishes its last one. With count 0, every thread exits at once. Joining before returning
// lets `work` capture locals by reference.
void parallel_for(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) work(i);
    });
  }
  for (std::thread& thread : pool) thread.join();
}

// Allocates only when growing, without zeroing and dropping the old contents; reserve(100)
// followed by reserve(50) keeps the 100-byte block. Size resets to 0, so bytes() stays empty until
// set_size.
char* ReadBuffer::reserve(size_t size) {
  if (size > capacity_) {
    data_ = std::make_unique_for_overwrite<char[]>(size);
    capacity_ = size;
  }
  size_ = 0;
  return data_.get();
}

// Reads at most `size` bytes, retrying on EINTR. A zero read stops early, so a file that shrank
// yields fewer bytes, and one that grew is cut at `size`. On failure, the size left by reserve
// stays 0.
bool read_whole(int fd, size_t size, ReadBuffer& buffer) {
  char* data = buffer.reserve(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  buffer.set_size(done);
  return true;
}

}  // namespace tvq::floor
