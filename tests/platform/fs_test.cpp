#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "test_support/temp_dir.h"

namespace {

TEST(Fs, OsErrorText) { EXPECT_EQ(tvq::fs::os_error_text(ENOENT), "No such file or directory (os error 2)"); }

TEST(Fs, ReadsWholeFilesAndRefusesOthers) {
  tvq::testing::TempDir dir;
  dir.write("a.txt", "hello\n");
  dir.write("bad.txt", "\xFF");
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);

  EXPECT_EQ(tvq::fs::read_file(dir.path("a.txt")).value(), "hello\n");
  EXPECT_EQ(tvq::fs::read_file(dir.path("missing")).error(), "No such file or directory (os error 2)");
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
  EXPECT_EQ(tvq::fs::read_file_reusing(dir.path("big"), buffer).value(), big);
  EXPECT_EQ(tvq::fs::read_file_reusing(dir.path("small"), buffer).value(), "tiny");
  EXPECT_EQ(tvq::fs::read_file_reusing(dir.path("empty"), buffer).value(), "");
  EXPECT_GE(buffer.size(), big.size());  // kept for the next file
  EXPECT_EQ(tvq::fs::read_file_reusing(dir.path("missing"), buffer).error(),
            "No such file or directory (os error 2)");
}

}  // namespace
