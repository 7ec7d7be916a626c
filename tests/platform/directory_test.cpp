/*
 * Tests Directory, which lists one opened directory through next() and opens children relative to
 * it, and the free functions own_kind and followed_kind. Listing reports each entry's own kind
 * without following links, and fifos and sockets both count as other. open_child opens only real
 * subdirectories and refuses links even to directories. open_listed_child treats a listed entry
 * that has since vanished or changed kind as absent rather than as an error. Failures are compared
 * with the system's text plus its error number.
 */
#include "platform/directory.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "test_support/temp_dir.h"

namespace {

using tvq::fs::Directory;
using tvq::fs::EntryKind;

std::map<std::string, EntryKind> list(Directory& directory) {
  std::map<std::string, EntryKind> out;
  for (;;) {
    auto next = directory.next();
    EXPECT_TRUE(next.ok()) << next.error();
    // An error and the end of the listing both stop the loop, so the map holds whatever was read
    // up to that point.
    if (!next.ok() || !next->has_value()) return out;
    // emplace returns false for a name already in the map, so a name listed twice fails the test.
    EXPECT_TRUE(out.emplace(std::string((*next)->name), (*next)->kind).second);
  }
}

TEST(Directory, ListsEveryEntryWithItsOwnKind) {
  tvq::testing::TempDir dir;
  dir.write("file.py", "x");
  dir.mkdir("sub/inner");
  std::filesystem::create_symlink(dir.path("file.py"), dir.path("file_link"));
  std::filesystem::create_directory_symlink(dir.path("sub"), dir.path("dir_link"));
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
  // Binding a Unix socket leaves a socket file in the directory; the descriptor is closed right
  // after because only that file is needed.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = dir.path("socket");
  // Copies the path together with its terminating NUL into the address.
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);

  auto directory = Directory::open(dir.root());
  ASSERT_TRUE(directory.ok()) << directory.error();
  // Both links report symlink whatever their target is, and the fifo and the socket share the kind
  // other.
  EXPECT_EQ(list(*directory), (std::map<std::string, EntryKind>{{"file.py", EntryKind::regular_file},
                                                                {"sub", EntryKind::directory},
                                                                {"file_link", EntryKind::symlink},
                                                                {"dir_link", EntryKind::symlink},
                                                                {"fifo", EntryKind::other},
                                                                {"socket", EntryKind::other}}));

  auto sub = directory->open_child("sub");
  ASSERT_TRUE(sub.ok()) << sub.error();
  EXPECT_EQ(list(*sub), (std::map<std::string, EntryKind>{{"inner", EntryKind::directory}}));
  // A link is refused, even one to a directory.
  EXPECT_EQ(directory->open_child("dir_link").error(), "Not a directory (os error 20)");
  // A regular file gives the same not-a-directory text as a link, and a missing name gives
  // ENOENT's text.
  EXPECT_EQ(directory->open_child("file.py").error(), "Not a directory (os error 20)");
  EXPECT_EQ(directory->open_child("missing").error(), "No such file or directory (os error 2)");
}

// Entries listed but removed, or replaced by something else than a
// directory, before the walk opens them count as not listed.
TEST(Directory, ListedChildGoneBeforeItIsOpenedIsNone) {
  tvq::testing::TempDir dir;
  for (const char* name : {"stays", "removed", "now_a_file", "now_a_link"}) dir.mkdir(name);
  auto directory = Directory::open(dir.root());
  ASSERT_TRUE(directory.ok()) << directory.error();
  // The listing is taken while all four are still directories; the changes below come after it.
  std::map<std::string, EntryKind> listed = list(*directory);
  EXPECT_EQ(listed.size(), 4u);
  for (const auto& [name, kind] : listed) EXPECT_EQ(kind, EntryKind::directory) << name;

  // "now_a_file" becomes a regular file and "now_a_link" becomes a link to a directory, both
  // keeping their names.
  std::filesystem::remove(dir.path("removed"));
  std::filesystem::remove(dir.path("now_a_file"));
  dir.write("now_a_file", "");
  std::filesystem::remove(dir.path("now_a_link"));
  std::filesystem::create_directory_symlink(dir.path("stays"), dir.path("now_a_link"));

  auto stays = directory->open_listed_child("stays");
  ASSERT_TRUE(stays.ok()) << stays.error();
  EXPECT_TRUE(stays->has_value());
  for (const char* name : {"removed", "now_a_file", "now_a_link"}) {
    // Each changed name yields ok with no value instead of an error, so a walk can skip it.
    auto gone = directory->open_listed_child(name);
    ASSERT_TRUE(gone.ok()) << name << ": " << gone.error();
    EXPECT_FALSE(gone->has_value()) << name;
  }
}

TEST(Directory, OpenFailsWithTheSystemText) {
  tvq::testing::TempDir dir;
  dir.write("file.py", "");
  // Open reports the system's error text both for a missing path and for a path that is a file.
  EXPECT_EQ(Directory::open(dir.path("missing")).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(Directory::open(dir.path("file.py")).error(), "Not a directory (os error 20)");
}

TEST(Directory, KindsWithAndWithoutFollowingLinks) {
  tvq::testing::TempDir dir;
  dir.write("real/a.py", "");
  std::filesystem::create_directory_symlink(dir.path("real"), dir.path("link"));
  std::filesystem::create_symlink(dir.path("real/a.py"), dir.path("a_link.py"));
  std::filesystem::create_symlink(dir.path("gone"), dir.path("dangling"));

  // followed_kind resolves links, so a dangling one fails with ENOENT's text, while own_kind below
  // reports that same link as symlink.
  EXPECT_EQ(tvq::fs::followed_kind(dir.path("link")).value(), EntryKind::directory);
  EXPECT_EQ(tvq::fs::followed_kind(dir.path("a_link.py")).value(), EntryKind::regular_file);
  EXPECT_EQ(tvq::fs::followed_kind(dir.path("dangling")).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(tvq::fs::own_kind(dir.path("link")).value(), EntryKind::symlink);
  // A trailing separator must not make the link's own kind its target's.
  EXPECT_EQ(tvq::fs::own_kind(dir.path("link/")).value(), EntryKind::symlink);
  // A doubled trailing separator is treated like a single one.
  EXPECT_EQ(tvq::fs::own_kind(dir.path("link//")).value(), EntryKind::symlink);
  EXPECT_EQ(tvq::fs::own_kind(dir.path("real/")).value(), EntryKind::directory);
  // A path that is only the root separator reports directory.
  EXPECT_EQ(tvq::fs::own_kind("/").value(), EntryKind::directory);
  EXPECT_EQ(tvq::fs::own_kind(dir.path("dangling")).value(), EntryKind::symlink);
  EXPECT_EQ(tvq::fs::own_kind(dir.path("missing")).error(), "No such file or directory (os error 2)");
}

}  // namespace
