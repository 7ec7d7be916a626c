/*
 * Tests that make_file_entry keeps the path as given while deriving a normalised display path. It
 * also tests that sort_file_entries orders entries by display path as unsigned bytes and keeps
 * equal ones in input order.
 */
#include "collect/file_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tvq::FileEntry;

std::vector<std::string> display_paths(const std::vector<FileEntry>& entries) {
  std::vector<std::string> out;
  for (const FileEntry& e : entries) out.push_back(e.display_path);
  return out;
}

TEST(FileEntry, KeepsThePathAndItsDisplayPath) {
  tvq::DisplayBase base = tvq::DisplayBase::with_cwd("/proj", "/proj", "/proj", tvq::path::Grammar::posix);
  FileEntry entry = tvq::make_file_entry(base, "./src/../a.py");
  EXPECT_EQ(entry.path, "./src/../a.py");
  EXPECT_EQ(entry.display_path, "a.py");
}

// Unsigned byte order puts "B" before "a" and "a.py" before "a/b.py" before "a0.py" ('.' < '/' <
// '0'). It also puts 0x7F before the UTF-8 lead byte 0xC3.
TEST(FileEntry, SortsByUnsignedBytes) {
  std::vector<FileEntry> entries;
  for (const char* shown : {"a0.py", "\xC3\xA9.py", "a/b.py", "src/a.py", "a.py", "B.py", "src", "\x7F.py"}) {
    entries.push_back(FileEntry{"", shown});
  }
  tvq::sort_file_entries(entries);
  EXPECT_EQ(display_paths(entries), (std::vector<std::string>{"B.py", "a.py", "a/b.py", "a0.py", "src",
                                                              "src/a.py", "\x7F.py", "\xC3\xA9.py"}));
}

// Entries with equal display paths keep their input order, so paths 1 and 4 come before 2, 3 and
// 5.
TEST(FileEntry, SortIsStable) {
  std::vector<FileEntry> entries = {
      {"2", "b.py"}, {"1", "a.py"}, {"3", "b.py"}, {"4", "a.py"}, {"5", "b.py"}};
  tvq::sort_file_entries(entries);
  std::vector<std::string> paths;
  for (const FileEntry& e : entries) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"1", "4", "2", "3", "5"}));
}

}  // namespace
