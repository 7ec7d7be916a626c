// The floor programs: what a check or a fix must do at the least, done
// plainly, so that the benchmark can show how far tvq is from it. They share
// the command line, the walk and the thread pool declared here.
//
// Both take the folders to walk and the languages to select, the same way
// tvq's default settings do:
//   tvq_check_floor [--languages c,cpp,...] [--threads N] [FOLDER...]
//   tvq_fix_floor   [--languages c,cpp,...] [--threads N] [FOLDER...]
// (FOLDER defaults to "."; the languages default to all nine.)
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/language.h"

namespace tvq::floor {

struct FloorOptions {
  std::vector<std::string> folders;
  std::vector<Language> languages;
  unsigned threads = 4;
};

// Parses the command line; prints the usage to standard error and returns
// nothing when it is wrong.
std::optional<FloorOptions> parse_floor_options(int argc, char** argv, const char* program);

// The files that tvq selects under `options.folders` with its default ignore
// lists (the folder ".github" right under each walked folder, files named
// "__init__.py"): regular files of a selected language, found depth first
// without following links. The type comes from the directory listing; an
// entry is stat'ed only when the listing does not say what it is. An
// unreadable folder is reported on standard error and skipped.
std::vector<std::string> selected_files(const FloorOptions& options);

// Calls `work(i)` for every i below `count`, spread over `threads` threads
// that take the next index as they finish the last one.
void parallel_for(size_t count, unsigned threads, const std::function<void(size_t)>& work);

// A growable byte buffer that, unlike std::string, does not clear what it
// grows by: the read overwrites it anyway.
class ReadBuffer {
 public:
  char* reserve(size_t size);
  std::string_view bytes() const { return {data_.get(), size_}; }
  char* data() { return data_.get(); }
  void set_size(size_t size) { size_ = size; }

 private:
  std::unique_ptr<char[]> data_;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

// Reads the open file into `buffer`: as many bytes as `size` (its size when
// opened) says, or fewer when it ends earlier. False (with errno set) when a
// read fails.
bool read_whole(int fd, size_t size, ReadBuffer& buffer);

}  // namespace tvq::floor
