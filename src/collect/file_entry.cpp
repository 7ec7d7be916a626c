#include "collect/file_entry.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tvq {

FileEntry make_file_entry(const DisplayBase& display_base, std::string path, std::string_view named_as) {
  DisplayPathMaker maker(display_base);
  return make_file_entry(maker, std::move(path), named_as);
}

FileEntry make_file_entry(DisplayPathMaker& maker, std::string path, std::string_view named_as) {
  std::string display_path = maker.display_of(named_as.empty() ? std::string_view(path) : named_as);
  // Entries live for the whole run, one per file: the display path, cut from
  // a longer absolute form, keeps only the room it needs.
  display_path.shrink_to_fit();
  return FileEntry{std::move(path), std::move(display_path)};
}

void sort_file_entries(std::vector<FileEntry>& entries) {
  if (entries.size() < 2) return;
  // char_traits<char> compares bytes as unsigned char.
  std::stable_sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) {
    return std::string_view(a.display_path) < std::string_view(b.display_path);
  });
}

}  // namespace tvq
