/*
 * Tests the sinks, whose write() returns nothing on success or a WriteError holding the system
 * message and a broken-pipe flag. FdSink is tried against a file, a pipe with no reader, a bad
 * descriptor and a full device, and StringSink collects its text in memory.
 */
#include "platform/output_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/system.h"
#include "test_support/temp_dir.h"

namespace {

TEST(OutputSink, FdSinkWritesEveryByte) {
  tvq::testing::TempDir dir;
  std::string path = dir.path("out.txt");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // One large write checks that every byte reaches the file, and the empty write after it must add
  // nothing.
  std::string big(300000, 'x');
  {
    tvq::FdSink sink(fd);
    EXPECT_EQ(sink.write("first\n"), std::nullopt);
    EXPECT_EQ(sink.write(big), std::nullopt);
    EXPECT_EQ(sink.write(""), std::nullopt);
  }
  ::close(fd);
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "first\n" + big);
}

TEST(OutputSink, ClosedPipeIsABrokenPipe) {
  // Unless SIGPIPE is ignored, writing to a pipe whose read end is closed ends the process instead
  // of failing with EPIPE.
  tvq::sys::ignore_broken_pipe_signal();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  tvq::FdSink sink(fds[1]);
  EXPECT_EQ(sink.write("lost"), (tvq::WriteError{"Broken pipe (os error 32)", true}));
  ::close(fds[1]);
}

TEST(OutputSink, OtherFailuresAreNotBrokenPipes) {
  tvq::FdSink sink(-1);
  EXPECT_EQ(sink.write("x"), (tvq::WriteError{"Bad file descriptor (os error 9)", false}));
  int fd = ::open("/dev/full", O_WRONLY);
  // /dev/full may be absent, so that case runs only where it opens; writes to it fail with ENOSPC.
  if (fd >= 0) {
    tvq::FdSink full(fd);
    EXPECT_EQ(full.write("x"), (tvq::WriteError{"No space left on device (os error 28)", false}));
    ::close(fd);
  }
}

TEST(OutputSink, StringSinkCollects) {
  tvq::StringSink sink;
  EXPECT_EQ(sink.write("a"), std::nullopt);
  EXPECT_EQ(sink.write("b\n"), std::nullopt);
  EXPECT_EQ(sink.text(), "ab\n");
}

}  // namespace
