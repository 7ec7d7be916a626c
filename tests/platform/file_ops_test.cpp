/*
 * Tests the system FileOps, the seam that file and directory calls go through. It covers metadata
 * looked up by name without following links or taken from an open descriptor, reads sized by a
 * hint, creation relative to a directory descriptor, permissions, rename and removal, random bytes
 * and extended attributes. A read takes its size hint from handle_meta but must return the whole
 * file even when the size has changed. One test counts read system calls through the kernel's
 * per-thread counter to check that a file of stable size takes one read. Errors are compared as
 * the system's text with its number.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace {

using tvq::fs::FileMeta;
using tvq::fs::FileOps;
using tvq::testing::TempDir;

// Every test uses the one object returned by system_file_ops, through a reference.
FileOps& ops() { return tvq::fs::system_file_ops(); }

TEST(FileOps, EntryMetaDoesNotFollowALinkButTheOpenFileDoes) {
  TempDir dir;
  std::string file = dir.write("a.txt", "hello");
  ASSERT_EQ(::symlink(file.c_str(), dir.path("link").c_str()), 0);

  // entry_meta describes the link itself, while open_read follows it, so the opened file's device
  // and inode match the target's.
  FileMeta link = ops().entry_meta(dir.path("link")).value();
  EXPECT_TRUE(link.is_symlink());
  EXPECT_FALSE(link.is_regular());

  tvq::UniqueFd fd = std::move(ops().open_read(dir.path("link"))).value();
  FileMeta opened = ops().handle_meta(fd.get()).value();
  FileMeta named = ops().entry_meta(file).value();
  EXPECT_TRUE(opened.is_regular());
  EXPECT_EQ(opened.device, named.device);
  EXPECT_EQ(opened.inode, named.inode);
  // The size 5 is the byte count of "hello", and it serves as the read hint below.
  EXPECT_EQ(opened.size, 5u);
  EXPECT_EQ(opened.link_count, 1u);
  EXPECT_EQ(ops().read_to_end(fd.get(), opened.size).value(), "hello");
}

TEST(FileOps, ModificationTimeKeepsNanoseconds) {
  TempDir dir;
  std::string file = dir.write("a.txt", "x");
  // The first entry sets the access time and the second the modification time, and only the second
  // is read back, seconds and nanoseconds both.
  const struct timespec times[2] = {{100, 5}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  FileMeta meta = ops().entry_meta(file).value();
  EXPECT_EQ(meta.modified, (tvq::fs::FileTime{1700000000, 123456789}));
}

TEST(FileOps, OnlyRegularFilesAreReadable) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
  // Opening a FIFO without a writer must not wait.
  tvq::UniqueFd fifo = std::move(ops().open_read(dir.path("fifo"))).value();
  // The fifo's rejection is a plain message with no os error number, while a directory gets
  // EISDIR's system text.
  EXPECT_EQ(tvq::fs::check_readable(ops().handle_meta(fifo.get()).value()).error(), "not a regular file");
  tvq::UniqueFd folder = std::move(ops().open_read(dir.root())).value();
  EXPECT_EQ(tvq::fs::check_readable(ops().handle_meta(folder.get()).value()).error(),
            "Is a directory (os error 21)");
  EXPECT_EQ(ops().open_read(dir.path("missing")).error(), "No such file or directory (os error 2)");
}

TEST(FileOps, AnImpossibleBufferIsAnErrorNotACrash) {
  TempDir dir;
  tvq::UniqueFd fd = std::move(ops().open_read(dir.write("a.txt", "x"))).value();
  // UINT64_MAX is the largest possible hint, and it must come back as an allocation failure
  // message that names the byte count instead of ending the process.
  EXPECT_EQ(ops().read_to_end(fd.get(), UINT64_MAX).error(),
            "memory allocation of 18446744073709551615 bytes failed");
  // The shared buffer of the check reads alike, and it stays usable.
  std::string buffer = "kept";
  EXPECT_EQ(ops().read_into(fd.get(), UINT64_MAX, buffer).error(),
            "memory allocation of 18446744073709551615 bytes failed");
  // The failed call leaves the caller's buffer as it was, and the read of "x" afterwards shows the
  // failed calls consumed nothing from the descriptor.
  EXPECT_EQ(buffer, "kept");
  EXPECT_EQ(ops().read_into(fd.get(), 1, buffer).value(), "x");
}

TEST(FileOps, OpenDirectoryRefusesLinksAndFiles) {
  TempDir dir;
  dir.mkdir("real");
  ASSERT_EQ(::symlink(dir.path("real").c_str(), dir.path("link").c_str()), 0);
  EXPECT_TRUE(ops().open_directory(dir.path("real")).ok());
  // open_directory does not follow a final link, so a link to a real directory is refused just
  // like a file.
  EXPECT_EQ(ops().open_directory(dir.path("link")).error(), "Not a directory (os error 20)");
  EXPECT_EQ(ops().open_directory(dir.write("f", "")).error(), "Not a directory (os error 20)");
}

TEST(FileOps, CreateNewNeverOpensAnExistingName) {
  TempDir dir;
  dir.write("taken", "keep");
  ASSERT_EQ(::symlink(dir.path("elsewhere").c_str(), dir.path("dangling").c_str()), 0);
  tvq::UniqueFd folder = std::move(ops().open_directory(dir.root())).value();

  // create_new works relative to the open directory descriptor, and the new file gets mode 0600.
  tvq::fs::NewFile made = ops().create_new(folder.get(), "new");
  ASSERT_TRUE(made.fd);
  EXPECT_EQ(ops().handle_meta(made.fd.get()).value().permission_bits(), 0600u);
  EXPECT_TRUE(ops().write_all(made.fd.get(), "abc").ok());

  // An existing file, a dangling link and the file just made each give name_taken with no
  // descriptor, so a caller can tell a clash from other failures.
  for (const char* name : {"taken", "dangling", "new"}) {
    tvq::fs::NewFile again = ops().create_new(folder.get(), name);
    EXPECT_FALSE(again.fd) << name;
    EXPECT_TRUE(again.name_taken) << name;
  }
  // The dangling link was not followed.
  EXPECT_FALSE(ops().entry_meta(dir.path("elsewhere")).ok());

  // A path through missing directories is a plain failure, not a clash, and carries the system
  // text in error.
  tvq::fs::NewFile missing = ops().create_new(folder.get(), "no/such/dir");
  EXPECT_FALSE(missing.name_taken);
  EXPECT_EQ(missing.error, "No such file or directory (os error 2)");
}

TEST(FileOps, PermissionsRenameAndRemoveWorkRelativeToTheDirectory) {
  TempDir dir;
  dir.write("target", "old");
  tvq::UniqueFd folder = std::move(ops().open_directory(dir.root())).value();
  tvq::fs::NewFile made = ops().create_new(folder.get(), "tmp");
  ASSERT_TRUE(made.fd);
  ASSERT_TRUE(ops().write_all(made.fd.get(), "new").ok());
  // The mode includes the set-user-ID bit 04000, and permission_bits must report it back
  // unchanged.
  ASSERT_TRUE(ops().set_permissions(made.fd.get(), 04751).ok());
  EXPECT_EQ(ops().handle_meta(made.fd.get()).value().permission_bits(), 04751u);
  EXPECT_TRUE(ops().sync(made.fd.get()).ok());
  // After rename_at, "target" names the inode of the still-open temporary file and "tmp" no longer
  // exists, so removing it fails with ENOENT's text.
  ASSERT_TRUE(ops().rename_at(folder.get(), "tmp", "target").ok());
  EXPECT_TRUE(ops().sync_directory(folder.get()).ok());
  EXPECT_EQ(ops().entry_meta(dir.path("target")).value().inode,
            ops().handle_meta(made.fd.get()).value().inode);
  EXPECT_EQ(ops().remove_at(folder.get(), "tmp").error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(ops().remove_at(folder.get(), "target").ok());
  EXPECT_FALSE(ops().entry_meta(dir.path("target")).ok());
}

TEST(FileOps, RandomBytesFillTheBuffer) {
  std::array<unsigned char, 256> a{};
  std::array<unsigned char, 256> b{};
  ASSERT_TRUE(ops().random_bytes(a).ok());
  ASSERT_TRUE(ops().random_bytes(b).ok());
  // Two 256-byte draws must differ; two buffers left unfilled would both stay all zero and compare
  // equal.
  EXPECT_NE(a, b);
}

}  // namespace

namespace {

TEST(FileOps, ExtendedAttributesThroughADescriptor) {
  TempDir dir;
  std::string file = dir.write("a.txt", "hello");
  tvq::UniqueFd fd = std::move(ops().open_read(file)).value();
  // A value longer than a first guess at its size, with a NUL inside.
  const std::string big = std::string(3000, 'v') + std::string(1, '\0') + "end";
  // The first attribute set doubles as the probe: where user attributes are refused, the test is
  // skipped.
  if (!ops().set_xattr(fd.get(), "user.big", big).ok()) GTEST_SKIP() << "no user attributes here";
  ASSERT_TRUE(ops().set_xattr(fd.get(), "user.empty", "").ok());

  std::vector<std::string> names = ops().list_xattrs(fd.get()).value();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"user.big", "user.empty"}));
  // The value must come back whole, including the embedded NUL and the bytes after it.
  EXPECT_EQ(ops().get_xattr(fd.get(), "user.big").value(), big);
  EXPECT_EQ(ops().get_xattr(fd.get(), "user.empty").value(), "");
  // An absent attribute is ok with nullopt, unlike remove_xattr of an absent name below, which
  // fails with ENODATA's text.
  EXPECT_EQ(ops().get_xattr(fd.get(), "user.none").value(), std::nullopt) << "absent is no error";

  ASSERT_TRUE(ops().remove_xattr(fd.get(), "user.big").ok());
  EXPECT_EQ(ops().list_xattrs(fd.get()).value(), std::vector<std::string>{"user.empty"});
  tvq::Status missing = ops().remove_xattr(fd.get(), "user.big");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No data available (os error 61)");
  // A name with no namespace prefix is refused.
  EXPECT_FALSE(ops().set_xattr(fd.get(), "nonamespace", "x").ok());
}

}  // namespace

namespace {

// The read calls this thread has made so far, from the kernel's own count;
// none where the kernel keeps no count. Each call costs exactly one read.
std::optional<uint64_t> read_calls() {
  const int fd = ::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[1024];
  // Reads at most 1023 bytes so that the terminating NUL that strstr needs still fits.
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  text[n] = '\0';
  const char* field = std::strstr(text, "syscr: ");
  if (field == nullptr) return std::nullopt;
  // Skips the 7 characters of "syscr: " and parses the decimal count that follows.
  return std::strtoull(field + 7, nullptr, 10);
}

TEST(FileOps, AFileThatKeepsItsSizeIsReadWithOneCall) {
  // The counter is probed first, so the test is skipped where /proc/thread-self/io cannot be read.
  if (!read_calls()) GTEST_SKIP() << "no per-thread read count here";
  TempDir dir;
  std::string reused;
  // Each case reads either into a buffer of its own or into the shared one, depending on whether
  // buffer is null.
  struct Case {
    const char* label;
    std::string bytes;
    std::string* buffer;  // none: a buffer of its own
  };
  // The large case grows the shared buffer, so the case after it reads a small file into a buffer
  // much larger than the file.
  const Case cases[] = {
      {"empty", "", nullptr},
      {"small", "hello", nullptr},
      {"large", std::string(300000, 'x'), &reused},
      {"small after large", "tiny", &reused},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("a.txt", c.bytes);
    tvq::UniqueFd fd = std::move(ops().open_read(path)).value();
    const uint64_t size = ops().handle_meta(fd.get()).value().size;
    std::string own;
    // Only read_into runs between the two counter reads on this thread, and since the count is per
    // thread, other threads cannot disturb it.
    const uint64_t before = *read_calls();
    // Even the empty file with a hint of 0 must take exactly one read, which returns no bytes at
    // end of file.
    tvq::Result<std::string_view> read = ops().read_into(fd.get(), size, c.buffer ? *c.buffer : own);
    const uint64_t after = *read_calls();
    EXPECT_EQ(read.value(), c.bytes) << c.label;
    EXPECT_EQ(after - before, 2u) << c.label << ": one read, and the count's own";
  }
}

// The size taken at opening is only a hint: a file that grew since is read
// to its new end, one that shrank to what is left, also into a reused buffer
// larger than either.
TEST(FileOps, AFileThatChangedSizeSinceItWasOpenedIsReadWhole) {
  TempDir dir;
  const std::string large(100000, 'l');
  struct Case {
    const char* label;
    std::string bytes;
    uint64_t hint;
  };
  // Every hint differs from the file's real size: it is smaller for the first three cases and
  // larger for the last two, e.g. 4096 for the two bytes of "hi".
  const Case cases[] = {
      {"grew from empty", "grown", 0}, {"grew a little", "hello, world", 5}, {"grew past double", large, 10},
      {"shrank", "hi", 4096},          {"shrank to nothing", "", 20},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("a.txt", c.bytes);
    for (bool reuse : {false, true}) {
      // The 200000-byte reused buffer is larger than every file, so the read must return only the
      // file's bytes and none of the buffer's old ones.
      std::string buffer = reuse ? std::string(200000, 'r') : std::string();
      tvq::UniqueFd fd = std::move(ops().open_read(path)).value();
      EXPECT_EQ(ops().read_into(fd.get(), c.hint, buffer).value(), c.bytes) << c.label << " reuse=" << reuse;
      // A second descriptor gives read_to_end a fresh start at offset zero, because read_into has
      // already consumed the first one.
      tvq::UniqueFd again = std::move(ops().open_read(path)).value();
      EXPECT_EQ(ops().read_to_end(again.get(), c.hint).value(), c.bytes) << c.label << " reuse=" << reuse;
    }
  }
}

}  // namespace
