// One target file of a run: the path as collected and its display path,
// computed once when the entry is made. The list of entries is sorted by
// display path and read-only afterwards (also from worker threads).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collect/display_path.h"

namespace tvq {

struct FileEntry {
  std::string path;          // as collected; the file is read and repaired through it
  std::string display_path;  // what the report shows
};

// Takes ownership of `path` and computes its display path, from `named_as`
// when that is given: another form naming the same file (the physical form
// of a path whose ".." steps back over a link).
FileEntry make_file_entry(const DisplayBase& display_base, std::string path, std::string_view named_as = {});

// The same, for one entry of many made in a row.
FileEntry make_file_entry(DisplayPathMaker& maker, std::string path, std::string_view named_as = {});

// Stable sort by display path, comparing the UTF-8 bytes as unsigned numbers
// (a shorter text before a longer one that it begins). Entries with equal
// display paths keep their order.
void sort_file_entries(std::vector<FileEntry>& entries);

}  // namespace tvq
