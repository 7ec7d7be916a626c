/*
 * Tests the path-based helpers in tvq::fs: whole-file reads, a text read that rejects invalid
 * UTF-8, kind queries, current_dir and canonicalize. Each helper also has a form that takes a
 * FileOps. RecordingOps wraps the forwarding seam and logs each call, so the last test can check
 * that a whole-file read goes open_read, then handle_meta, then read_into, while a kind query
 * makes a single followed_meta call. Failures come back as the system's text with its error
 * number.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "test_support/forwarding_file_ops.h"
#include "test_support/temp_dir.h"

namespace {

// os_error_text gives the system message for an errno value, followed by that number in
// parentheses.
TEST(Fs, OsErrorText) { EXPECT_EQ(tvq::fs::os_error_text(ENOENT), "No such file or directory (os error 2)"); }

TEST(Fs, ReadsWholeFilesAndRefusesOthers) {
  tvq::testing::TempDir dir;
  dir.write("a.txt", "hello\n");
  // A lone 0xFF byte cannot appear in UTF-8, so read_text_file has to reject bad.txt.
  dir.write("bad.txt", "\xFF");
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);

  EXPECT_EQ(tvq::fs::read_file(dir.path("a.txt")).value(), "hello\n");
  EXPECT_EQ(tvq::fs::read_file(dir.path("missing")).error(), "No such file or directory (os error 2)");
  // The fifo is refused with a message that carries no os error number, unlike the missing file
  // and the directory.
  EXPECT_EQ(tvq::fs::read_file(dir.path("fifo")).error(), "not a regular file");
  EXPECT_EQ(tvq::fs::read_file(dir.root()).error(), "Is a directory (os error 21)");
  EXPECT_EQ(tvq::fs::read_text_file(dir.path("bad.txt")).error(), "stream did not contain valid UTF-8");
  EXPECT_TRUE(tvq::fs::is_regular_file(dir.path("a.txt")));
  EXPECT_FALSE(tvq::fs::is_regular_file(dir.root()));
  EXPECT_TRUE(tvq::fs::is_directory(dir.root()));
}

}  // namespace

namespace {

TEST(Fs, ReadingIntoAReusedBufferGivesEachFileWhole) {
  tvq::testing::TempDir dir;
  const std::string big(100000, 'b');
  dir.write("big", big);
  dir.write("small", "tiny");
  dir.write("empty", "");
  std::string buffer;
  // Files are read in decreasing size, so each later file lands in a buffer bigger than itself,
  // and the result must still cover only that file's bytes.
  EXPECT_EQ(tvq::fs::read_file_reusing(dir.path("big"), buffer).value(), big);
  EXPECT_EQ(tvq::fs::read_file_reusing(dir.path("small"), buffer).value(), "tiny");
  EXPECT_EQ(tvq::fs::read_file_reusing(dir.path("empty"), buffer).value(), "");
  // The buffer keeps its grown size for the next file.
  EXPECT_GE(buffer.size(), big.size());  // kept for the next file
  // A failed open still reports the system's text while reusing the same buffer.
  EXPECT_EQ(tvq::fs::read_file_reusing(dir.path("missing"), buffer).error(),
            "No such file or directory (os error 2)");
}

}  // namespace

namespace {

// Records which calls of the seam were made; a path ending in "refused"
// cannot be opened.
struct RecordingOps : tvq::testing::ForwardingFileOps {
  // Seam method names in the order they were called, for comparison with each case's expected
  // list.
  std::vector<std::string> calls;

  tvq::Result<std::string> current_dir() override {
    calls.push_back("current_dir");
    return ForwardingFileOps::current_dir();
  }
  tvq::Result<std::string> canonical_path(const std::string& path) override {
    calls.push_back("canonical_path");
    return ForwardingFileOps::canonical_path(path);
  }
  tvq::Result<tvq::fs::FileMeta> followed_meta(const std::string& path) override {
    calls.push_back("followed_meta");
    return ForwardingFileOps::followed_meta(path);
  }
  tvq::Result<tvq::fs::FileMeta> handle_meta(int fd) override {
    calls.push_back("handle_meta");
    return ForwardingFileOps::handle_meta(fd);
  }
  tvq::Result<tvq::UniqueFd> open_read(const std::string& path) override {
    calls.push_back("open_read");
    // The refusal comes before anything is forwarded, so a read of such a path stops right after
    // open_read.
    if (path.ends_with("refused")) return tvq::make_error("refused by the test");
    return ForwardingFileOps::open_read(path);
  }
  tvq::Result<std::string_view> read_into(int fd, uint64_t size_hint, std::string& buffer) override {
    calls.push_back("read_into");
    return ForwardingFileOps::read_into(fd, size_hint, buffer);
  }
};

TEST(Fs, EveryQueryGoesThroughTheSeamItIsGiven) {
  tvq::testing::TempDir dir;
  const std::string file = dir.write("a.txt", "hello\n");
  // read is the call order of a whole-file read, and stat is the single call a kind query makes.
  const std::vector<std::string> read = {"open_read", "handle_meta", "read_into"};
  const std::vector<std::string> stat = {"followed_meta"};
  std::string buffer;
  struct Case {
    const char* label;
    // The lambdas capture file, buffer and dir by reference, so every case reads the same
    // temporary file.
    std::function<bool(RecordingOps&)> call;  // true when the answer is the expected one
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"read_file_reusing",
       [&](RecordingOps& ops) { return *tvq::fs::read_file_reusing(file, buffer, ops) == "hello\n"; }, read},
      {"read_file", [&](RecordingOps& ops) { return *tvq::fs::read_file(file, ops) == "hello\n"; }, read},
      {"read_text_file", [&](RecordingOps& ops) { return *tvq::fs::read_text_file(file, ops) == "hello\n"; },
       read},
      {"refused",
       [&](RecordingOps& ops) {
         // The seam's own error text must come through unchanged.
         return tvq::fs::read_file(dir.path("refused"), ops).error() == "refused by the test";
       },
       {"open_read"}},
      {"is_regular_file", [&](RecordingOps& ops) { return tvq::fs::is_regular_file(file, ops); }, stat},
      {"is_directory", [&](RecordingOps& ops) { return tvq::fs::is_directory(dir.root(), ops); }, stat},
      {"current_dir", [&](RecordingOps& ops) { return tvq::fs::current_dir(ops).ok(); }, {"current_dir"}},
      {"canonicalize",
       [&](RecordingOps& ops) { return *tvq::fs::canonicalize(file, ops) == file; },
       {"canonical_path"}},
  };
  for (const Case& c : cases) {
    // A fresh RecordingOps for each case, so each call list starts empty.
    RecordingOps ops;
    EXPECT_TRUE(c.call(ops)) << c.label;
    EXPECT_EQ(ops.calls, c.calls) << c.label;
  }
}

}  // namespace
