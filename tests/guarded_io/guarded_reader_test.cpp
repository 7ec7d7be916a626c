/*
 * Tests the guarded reader. read_repair_target opens, reads and checks a file and returns a
 * RepairTarget: either a safe snapshot (bytes, device and inode identity, an open handle, link
 * count, stamp and attributes) or an unsafe target that keeps the bytes and gives a reason. The
 * tests also cover validate_repair_target's rule order and its walk over ancestors,
 * ConfirmableRead's plain read and later confirmation, target_unchanged and mark_duplicate_target.
 * Faults are injected through ForwardingFileOps subclasses that override single file operations to
 * run a hook at a chosen call, count calls, or return an error. Each test builds files under a
 * TempDir, and its "proj" subdirectory is the base unless the test reassigns it.
 */
#include "guarded_io/guarded_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "test_support/current_dir.h"
#include "test_support/file_contents.h"
#include "test_support/forwarding_file_ops.h"
#include "test_support/open_descriptors.h"
#include "test_support/temp_dir.h"

namespace {

using tvq::testing::append;

using tvq::FileIdentity;
using tvq::RepairTarget;
using tvq::testing::ForwardingFileOps;
using tvq::testing::open_descriptors;
using tvq::testing::TempDir;

// Uses stat, which follows links, so for a symlink this gives the identity of the file it points
// to. That device and inode pair is what the tests compare against a snapshot's identity.
FileIdentity identity_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return FileIdentity{st.st_dev, st.st_ino};
}

// Identity of whatever the descriptor refers to. The tests use it to show that a snapshot's held
// handle is the same file as the name.
FileIdentity identity_of(int fd) {
  struct stat st;
  EXPECT_EQ(::fstat(fd, &st), 0);
  return FileIdentity{st.st_dev, st.st_ino};
}

// Runs `hook` once, when the call named by `step` happens for the `nth` time.
struct HookedOps : ForwardingFileOps {
  // Selects which one of the three overridden operations the hook counts. Calls of the other two
  // operations never advance `seen`.
  enum class Step { read, entry_meta, open_read };
  Step step;
  // Counted from 1, and matched with equality, so the hook runs at most once. For example,
  // (entry_meta, 3) fires on the third entry_meta call and never again.
  int nth;
  std::function<void()> hook;
  int seen = 0;

  HookedOps(Step s, int n, std::function<void()> h) : step(s), nth(n), hook(std::move(h)) {}
  void maybe(Step s) {
    // `seen` increases only for the chosen step. Calls of the other operations leave the count as
    // it was.
    if (s == step && ++seen == nth) hook();
  }
  // The hook runs after the forwarded read, so the returned bytes come from before the change and
  // only the later checks can see it.
  tvq::Result<std::string_view> read_into(int fd, uint64_t size_hint, std::string& buffer) override {
    auto out = ForwardingFileOps::read_into(fd, size_hint, buffer);
    maybe(Step::read);
    return out;
  }
  // The hook runs before forwarding, so this query already sees whatever the hook changed.
  tvq::Result<tvq::fs::FileMeta> entry_meta(const std::string& path) override {
    maybe(Step::entry_meta);
    return ForwardingFileOps::entry_meta(path);
  }
  // Same order as entry_meta: the change lands before the open. With nth 2, it lands between the
  // first and second open of the file.
  tvq::Result<tvq::UniqueFd> open_read(const std::string& path) override {
    maybe(Step::open_read);
    return ForwardingFileOps::open_read(path);
  }
};

// Tests may reassign `base` before calling read or reason. Both helpers pass the current value on
// each call.
class GuardedReader : public ::testing::Test {
 protected:
  TempDir dir;
  std::string base = dir.path("proj");

  // An unsafe target still counts as success here. Only system errors make read_repair_target
  // fail.
  RepairTarget read(const std::string& path) {
    auto target = tvq::read_repair_target(path, base);
    EXPECT_TRUE(target.ok()) << target.error();
    return std::move(target).value();
  }
  // Copies the reason into an owned string, because the string_view points into `target`, which is
  // destroyed on return.
  std::optional<std::string> reason(const std::string& path) {
    const RepairTarget target = read(path);
    std::optional<std::string_view> reason = target.unsafe_reason();
    return reason ? std::optional<std::string>(*reason) : std::nullopt;
  }
};

// Mode 0640 is set so the permission bits can be checked after masking with 07777. The stamp's
// size must equal the length of the bytes read.
TEST_F(GuardedReader, SafeSnapshotHoldsBytesIdentityAndAnOpenHandle) {
  std::string file = dir.write("proj/src/a.py", "# (c) 2020\nprint()\n");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  RepairTarget target = read(file);
  ASSERT_TRUE(target.is_safe());
  EXPECT_FALSE(target.unsafe_reason());
  EXPECT_EQ(target.content(), "# (c) 2020\nprint()\n");
  EXPECT_EQ(target.snapshot()->link_count, 1u);
  EXPECT_EQ(target.snapshot()->identity, identity_of(file));
  // The held descriptor and the name must resolve to the same device and inode.
  EXPECT_EQ(identity_of(target.snapshot()->handle.get()), identity_of(file));
  EXPECT_EQ(target.snapshot()->stamp.size, target.content().size());
  EXPECT_EQ(target.snapshot()->attributes & 07777u, 0640u);
  EXPECT_EQ(target.snapshot()->stamp.attributes, target.snapshot()->attributes);
  EXPECT_FALSE(target.snapshot()->stamp.readonly);
}

// make_unsafe drops the snapshot and closes its descriptor but keeps the content. F_GETFD returns
// -1 on a descriptor that is no longer open.
TEST_F(GuardedReader, ATargetTurnsUnsafeOnceAndClosesItsDescriptor) {
  RepairTarget target = read(dir.write("proj/a.py", "x"));
  const int fd = target.snapshot()->handle.get();
  ASSERT_GE(fcntl(fd, F_GETFD), 0);
  target.make_unsafe("first reason");
  EXPECT_FALSE(target.is_safe());
  EXPECT_EQ(target.snapshot(), nullptr);
  EXPECT_EQ(target.unsafe_reason(), "first reason");
  EXPECT_EQ(target.content(), "x");
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed";

  // A snapshot whose descriptor is closed early stays safe.
  RepairTarget kept = read(dir.write("proj/b.py", "y"));
  // Saved before close_handle so the test can check afterwards that this number is closed.
  const int kept_fd = kept.snapshot()->handle.get();
  kept.close_handle();
  EXPECT_TRUE(kept.is_safe());
  EXPECT_EQ(kept.unsafe_reason(), std::nullopt);
  EXPECT_EQ(fcntl(kept_fd, F_GETFD), -1);

  // Without a snapshot a target is unsafe, with the general reason.
  EXPECT_EQ(RepairTarget().unsafe_reason(), "repair target is unsafe");
  // A default-constructed target has no snapshot, so it is never safe.
  EXPECT_FALSE(RepairTarget().is_safe());
}

// A zero-byte file yields an empty read and is still safe.
TEST_F(GuardedReader, EmptyFileIsSafe) {
  RepairTarget target = read(dir.write("proj/empty.py", ""));
  EXPECT_TRUE(target.is_safe());
  EXPECT_EQ(target.content(), "");
}

// The bytes are read through the link from the real file, yet the target is refused because the
// name itself is a link.
TEST_F(GuardedReader, SymlinkIsReadButUnsafe) {
  std::string file = dir.write("proj/real.py", "bytes of the real file");
  ASSERT_EQ(::symlink(file.c_str(), dir.path("proj/link.py").c_str()), 0);
  RepairTarget target = read(dir.path("proj/link.py"));
  EXPECT_EQ(target.unsafe_reason(), "repair target is a symlink or reparse point");
  EXPECT_EQ(target.content(), "bytes of the real file");
  EXPECT_FALSE(target.is_safe());
}

// Links are counted wherever they are: c.py lies outside the base and still raises the count from
// 2 to 3.
TEST_F(GuardedReader, HardLinksAreCounted) {
  std::string file = dir.write("proj/a.py", "x");
  ASSERT_EQ(::link(file.c_str(), dir.path("proj/b.py").c_str()), 0);
  EXPECT_EQ(reason(file), "repair target has 2 hard links");
  ASSERT_EQ(::link(file.c_str(), dir.path("c.py").c_str()), 0);
  RepairTarget target = read(file);
  EXPECT_EQ(target.unsafe_reason(), "repair target has 3 hard links");
  EXPECT_EQ(target.content(), "x");
}

// Errors come back as the system's text with "(os error N)". A FIFO gets its own message, and an
// empty path fails as a missing file.
TEST_F(GuardedReader, FailuresAreTheSystemsErrors) {
  dir.mkdir("proj/folder");
  ASSERT_EQ(::mkfifo(dir.path("proj/fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {dir.path("proj/folder"), "Is a directory (os error 21)"},
      {dir.path("proj/missing.py"), "No such file or directory (os error 2)"},
      {dir.path("proj/fifo"), "not a regular file"},  // never blocks
      {"", "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(tvq::read_repair_target(c.path, base).error(), c.error) << c.path;
}

// A symlinked directory inside the base makes the target unsafe, while the same file reached
// through the real directory is accepted.
TEST_F(GuardedReader, SymlinkedParentInsideTheBaseIsRefused) {
  dir.write("proj/real/a.py", "x");
  ASSERT_EQ(::symlink(dir.path("proj/real").c_str(), dir.path("proj/link").c_str()), 0);
  EXPECT_EQ(reason(dir.path("proj/link/a.py")), "repair target traverses a symlink or reparse-point parent");
  EXPECT_EQ(reason(dir.path("proj/real/a.py")), std::nullopt);

  // A deeper link, and the base itself being a link, count the same.
  dir.write("proj/real/deep/b.py", "x");
  EXPECT_EQ(reason(dir.path("proj/link/deep/b.py")),
            "repair target traverses a symlink or reparse-point parent");
  // Once the base itself is the link, the walk examines the base and finds it.
  ASSERT_EQ(::symlink(base.c_str(), dir.path("proj-link").c_str()), 0);
  base = dir.path("proj-link");
  EXPECT_EQ(reason(dir.path("proj-link/real/a.py")),
            "repair target traverses a symlink or reparse-point parent");
}

// The walk ends at the base's parent, so a link above that point is never queried.
TEST_F(GuardedReader, LinksAboveTheBaseAreNotExamined) {
  dir.write("outer/proj/src/a.py", "x");
  ASSERT_EQ(::symlink(dir.path("outer").c_str(), dir.path("outer-link").c_str()), 0);
  base = dir.path("outer-link/proj");
  EXPECT_EQ(reason(dir.path("outer-link/proj/src/a.py")), std::nullopt);
  // Spelled with "." and a trailing separator, the base still has the same parent.
  base = dir.path("outer-link/./proj/");
  EXPECT_EQ(reason(dir.path("outer-link/proj/src/a.py")), std::nullopt);
  // A file outside the base: every ancestor up to the root is examined.
  base = dir.path("outer/proj");
  // The file is outside outer/proj, so its ancestors never reach outer. The walk goes on toward
  // the root and meets outer-link.
  EXPECT_EQ(reason(dir.path("outer-link/proj/src/a.py")),
            "repair target traverses a symlink or reparse-point parent");
  // ... but the walk stops at the base's parent, even for a file outside the base.
  base = dir.path("outer-link/other");
  // The parent of outer-link/other is outer-link, and the walk stops there before querying it.
  // Only the real directories below it are examined.
  EXPECT_EQ(reason(dir.path("outer-link/proj/src/a.py")), std::nullopt);
}

// Records every path given to entry_meta to show where the ancestor walk starts and stops.
TEST_F(GuardedReader, TheWalkExaminesUpToTheBaseAndNeverTheRoot) {
  std::string file = dir.write("proj/src/a.py", "x");
  struct Ops : ForwardingFileOps {
    std::vector<std::string> examined;
    tvq::Result<tvq::fs::FileMeta> entry_meta(const std::string& path) override {
      examined.push_back(path);
      return ForwardingFileOps::entry_meta(path);
    }
  };
  auto walk = [&](const std::string& walk_base) {
    Ops ops;
    // The regular mode and a single link pass every rule except the walk, so any reason would have
    // to come from an ancestor.
    EXPECT_EQ(tvq::validate_repair_target(ops, file, S_IFREG | 0644, 1, walk_base).value(), std::nullopt);
    return ops.examined;
  };
  using V = std::vector<std::string>;
  // The walk starts at the file's parent and ends with the base inclusive. A base equal to the
  // parent gives just that one entry.
  EXPECT_EQ(walk(base), (V{dir.path("proj/src"), base}));
  EXPECT_EQ(walk(dir.path("proj/src")), (V{dir.path("proj/src")}));
  // A base without a parent: every ancestor but the root.
  V all;
  // Builds the expected list from proj/src upward, stopping before "/" because the root is never
  // examined.
  for (std::string d = dir.path("proj/src"); d != "/"; d = std::filesystem::path(d).parent_path().string()) {
    all.push_back(d);
  }
  EXPECT_EQ(walk("/"), all);
}

TEST_F(GuardedReader, RelativePathsAreMadeAbsolute) {
  dir.write("proj/src/a.py", "x");
  dir.write("elsewhere/a.py", "elsewhere");
  dir.mkdir("elsewhere/inner");
  ASSERT_EQ(::symlink(dir.path("elsewhere/inner").c_str(), dir.path("proj/link").c_str()), 0);
  // Changes the working directory for this test's scope. With base ".", both the file and the base
  // must be made absolute against it.
  tvq::testing::ScopedCurrentDir cwd(base);
  base = ".";
  std::optional<std::string> plain = reason("src/a.py");
  // "link/../a.py" resolves through elsewhere/inner to elsewhere/a.py, not to proj/a.py.
  std::optional<std::string> through_link = reason("link/../a.py");
  RepairTarget redirected = read("link/../a.py");
  EXPECT_EQ(plain, std::nullopt);
  // The system resolves ".." after following the link, so the link is examined.
  EXPECT_EQ(redirected.content(), "elsewhere");
  EXPECT_EQ(through_link, "repair target traverses a symlink or reparse-point parent");
}

// Rules are checked in this order: a symlink wins over a bad link count, a non-regular type wins
// over zero links, and zero links means no usable identity. For example, S_IFLNK with 2 links
// reports the symlink, not the links.
TEST_F(GuardedReader, ValidationRulesInOrder) {
  std::string file = dir.write("proj/a.py", "x");
  auto& ops = tvq::fs::system_file_ops();
  struct Case {
    uint32_t mode;
    uint64_t links;
    std::optional<std::string> reason;
  } cases[] = {
      {S_IFLNK | 0777, 2, "repair target is a symlink or reparse point"},
      {S_IFDIR | 0755, 0, "repair target is not a regular file"},
      {S_IFREG | 0644, 0, "repair target has no supported file identity"},
      {S_IFREG | 0644, 2, "repair target has 2 hard links"},
      {S_IFREG | 0644, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tvq::validate_repair_target(ops, file, c.mode, c.links, base).value(), c.reason) << c.mode;
  }
  // An empty path or an empty base cannot be made absolute and is an error, not an unsafe reason.
  EXPECT_EQ(tvq::validate_repair_target(ops, "", S_IFREG | 0644, 1, base).error(),
            "cannot make an empty path absolute");
  EXPECT_EQ(tvq::validate_repair_target(ops, file, S_IFREG | 0644, 1, "").error(),
            "cannot make an empty path absolute");
}

// A failed query of an ancestor (here proj/src) fails the whole read with that error instead of
// marking the target unsafe.
TEST_F(GuardedReader, AFailingAncestorReadIsAnError) {
  std::string file = dir.write("proj/src/a.py", "x");
  struct Ops : ForwardingFileOps {
    tvq::Result<tvq::fs::FileMeta> entry_meta(const std::string& path) override {
      if (path.ends_with("/src")) return tvq::make_error("Permission denied (os error 13)");
      return ForwardingFileOps::entry_meta(path);
    }
  } ops;
  EXPECT_EQ(tvq::read_repair_target(ops, file, base).error(), "Permission denied (os error 13)");
}

// The hook appends after the first read. The content keeps only the bytes read before that, and
// the changed stamp marks the target unsafe.
TEST_F(GuardedReader, AFileAppendedToWhileReadIsUnsafe) {
  std::string file = dir.write("proj/a.py", "first part\n");
  HookedOps ops(HookedOps::Step::read, 1, [&] { append(file, "appended\n"); });
  RepairTarget target = std::move(tvq::read_repair_target(ops, file, base)).value();
  EXPECT_EQ(target.unsafe_reason(), "repair target changed while it was read");
  EXPECT_EQ(target.content(), "first part\n");
  EXPECT_FALSE(target.is_safe());
}

// Both files have the same size, so only the identity shows that the name now points to another
// file.
TEST_F(GuardedReader, AFileReplacedUnderTheSameNameWhileReadIsUnsafe) {
  std::string file = dir.write("proj/a.py", "same size\n");
  std::string other = dir.write("proj/other.py", "same size\n");
  // Another program renames a different file over the name while it is read.
  HookedOps ops(HookedOps::Step::read, 1, [&] { ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0); });
  EXPECT_EQ(std::move(tvq::read_repair_target(ops, file, base)).value().unsafe_reason(),
            "repair target changed while it was read");
}

// Uses the long way, and nth 2 targets the second plain open. The new file is regular, has one
// link and sits under the same parents, so only the identity differs.
TEST_F(GuardedReader, ANewIdentityAtTheSecondOpenIsUnsafe) {
  // Between the checks and the second open, a different file takes the name;
  // only the identity check can tell.
  std::string file = dir.write("proj/a.py", "x");
  std::string other = dir.write("proj/other.py", "x");
  HookedOps ops(HookedOps::Step::open_read, 2, [&] { ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0); });
  EXPECT_EQ(std::move(tvq::read_repair_target(ops, file, base)).value().unsafe_reason(),
            "repair target changed while it was read");
}

// b.py lies outside the base, yet it still raises the count that is taken again after the checks.
TEST_F(GuardedReader, ALinkMadeDuringTheChecksIsUnsafe) {
  // The name gains a second link while the ancestors are examined: the
  // count taken again after the checks differs.
  std::string file = dir.write("proj/src/a.py", "x");
  // The third path query falls during the ancestor walk, after the first link count was taken.
  HookedOps ops(HookedOps::Step::entry_meta, 3,
                [&] { ASSERT_EQ(::link(file.c_str(), dir.path("b.py").c_str()), 0); });
  EXPECT_EQ(std::move(tvq::read_repair_target(ops, file, base)).value().unsafe_reason(),
            "repair target changed while it was read");
}

// The system's link-free open passed on, so that the short way is taken;
// `during_read` runs once, right after the bytes are read. Counts the calls
// of the long way.
struct ShortWayOps : ForwardingFileOps {
  // Swapped out for nullptr before it is called, so it runs on the first read only, even if
  // read_into is called again.
  std::function<void()> during_read;
  int linkless_opens = 0, path_queries = 0, plain_opens = 0, handle_queries = 0;

  // Forwards to the system operations, which have a link-free open, instead of the base class.
  // This is what enables the short way.
  tvq::Result<tvq::UniqueFd> open_linkless(const std::string& path, tvq::fs::LinklessOpen purpose) override {
    ++linkless_opens;
    return tvq::fs::system_file_ops().open_linkless(path, purpose);
  }
  tvq::Result<std::string_view> read_into(int fd, uint64_t size_hint, std::string& buffer) override {
    auto out = ForwardingFileOps::read_into(fd, size_hint, buffer);
    if (during_read) std::exchange(during_read, nullptr)();
    return out;
  }
  tvq::Result<tvq::fs::FileMeta> entry_meta(const std::string& path) override {
    ++path_queries;
    return ForwardingFileOps::entry_meta(path);
  }
  tvq::Result<tvq::UniqueFd> open_read(const std::string& path) override {
    ++plain_opens;
    return ForwardingFileOps::open_read(path);
  }
  tvq::Result<tvq::fs::FileMeta> handle_meta(int fd) override {
    ++handle_queries;
    return ForwardingFileOps::handle_meta(fd);
  }
};

// A deep path shows that the short way costs the same at any depth: no query per ancestor.
TEST_F(GuardedReader, APathWithoutLinksIsConfirmedWithoutTheWalk) {
  std::string file = dir.write("proj/src/deep/er/a.py", "# (c) 2020\n");
  ShortWayOps ops;
  RepairTarget target = std::move(tvq::read_repair_target(ops, file, base)).value();
  ASSERT_TRUE(target.is_safe());
  EXPECT_EQ(target.content(), "# (c) 2020\n");
  EXPECT_EQ(target.snapshot()->identity, identity_of(file));
  EXPECT_EQ(identity_of(target.snapshot()->handle.get()), identity_of(file));
  EXPECT_EQ(target.snapshot()->link_count, 1u);
  EXPECT_EQ(target.snapshot()->stamp.size, 11u);
  // Two link-free opens and two queries of open files; no query of a path,
  // whatever the depth, and no second open.
  EXPECT_EQ(ops.linkless_opens, 2);
  EXPECT_EQ(ops.handle_queries, 2);
  EXPECT_EQ(ops.path_queries, 0);
  EXPECT_EQ(ops.plain_opens, 0);
  // The snapshot agrees with one taken the long way.
  ForwardingFileOps long_way;
  RepairTarget again = std::move(tvq::read_repair_target(long_way, file, base)).value();
  // The snapshot taken the long way must match in stamp and attributes, so both ways produce
  // interchangeable snapshots.
  EXPECT_EQ(again.snapshot()->stamp, target.snapshot()->stamp);
  EXPECT_EQ(again.snapshot()->attributes, target.snapshot()->attributes);
}

TEST_F(GuardedReader, TheShortWayGivesTheLongWaysRefusals) {
  // What happens to the name while the bytes are read, and what the long way
  // says about it.
  struct Case {
    const char* what;
    std::function<void(const std::string& file)> change;
    std::optional<std::string> reason;
  } cases[] = {
      {"appended to", [](const std::string& f) { append(f, "more\n"); }, "repair target changed while it was read"},
      {"given a second name", [&](const std::string& f) { ASSERT_EQ(::link(f.c_str(), (f + ".2").c_str()), 0); },
       "repair target changed while it was read"},
      {"replaced by another file",
       [&](const std::string& f) {
         // The replacement has different bytes and a new inode, so it differs in more than the
         // identity.
         ASSERT_EQ(::rename(dir.write("proj/other.py", "x = 1\n").c_str(), f.c_str()), 0);
       },
       "repair target changed while it was read"},
      {"replaced by a link to it",
       [&](const std::string& f) {
         // The original file survives as moved.py, so the link resolves to the very bytes just
         // read. Only the link type refuses it.
         ASSERT_EQ(::rename(f.c_str(), dir.path("proj/moved.py").c_str()), 0);
         ASSERT_EQ(::symlink(dir.path("proj/moved.py").c_str(), f.c_str()), 0);
       },
       "repair target is a symlink or reparse point"},
      {"replaced by a folder",
       [&](const std::string& f) {
         ASSERT_EQ(::unlink(f.c_str()), 0);
         ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
       },
       "repair target is not a regular file"},
      {"moved below a linked folder",
       [&](const std::string& f) {
         // Moving src aside and linking its old name puts a symlink into the file's own path while
         // the file itself is unchanged.
         ASSERT_EQ(::rename(dir.path("proj/src").c_str(), dir.path("proj/real").c_str()), 0);
         ASSERT_EQ(::symlink(dir.path("proj/real").c_str(), dir.path("proj/src").c_str()), 0);
         (void)f;
       },
       "repair target traverses a symlink or reparse-point parent"},
      {"left alone", [](const std::string&) {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case removes the previous case's tree and starts again from a fresh proj/src/a.py.
    std::filesystem::remove_all(base);
    std::string file = dir.write("proj/src/a.py", "x = 0\n");
    ShortWayOps ops;
    ops.during_read = [&] { c.change(file); };
    RepairTarget target = std::move(tvq::read_repair_target(ops, file, base)).value();
    // Whatever the change, the content is the bytes read before during_read ran.
    EXPECT_EQ(target.content(), "x = 0\n");
    const std::optional<std::string_view> reason = target.unsafe_reason();
    EXPECT_EQ(reason ? std::optional<std::string>(*reason) : std::nullopt, c.reason);
    // The check is on the short way only: the refusal must come from it without falling back to
    // two plain opens.
    EXPECT_EQ(ops.linkless_opens, 2) << "the short way was taken";
  }
}

// The read and its confirmation each need one link-free open and one handle query, and nothing
// resolves the path otherwise.
TEST_F(GuardedReader, APlainReadConfirmsAnUnchangedFileWithOneMoreResolution) {
  std::string file = dir.write("proj/src/a.py", "# (c) 2020\n");
  ShortWayOps ops;
  std::string buffer;
  tvq::ConfirmableRead read = std::move(tvq::ConfirmableRead::read(ops, file, buffer)).value();
  EXPECT_EQ(read.bytes(), "# (c) 2020\n");
  EXPECT_TRUE(read.confirmed_unchanged(ops, file));
  EXPECT_EQ(ops.linkless_opens, 2);
  EXPECT_EQ(ops.handle_queries, 2);
  EXPECT_EQ(ops.path_queries, 0);
  EXPECT_EQ(ops.plain_opens, 0);
}

// Every case must make confirmed_unchanged return false, leaving the decision to a full snapshot.
TEST_F(GuardedReader, APlainReadLeavesEveryOtherCaseToASnapshot) {
  struct Case {
    const char* what;
    std::function<std::string()> make;                   // the path to read
    std::function<void(const std::string& path)> after;  // between the read and the confirmation
  } cases[] = {
      {"appended to", [&] { return dir.write("proj/a.py", "x\n"); },
       [](const std::string& f) { append(f, "more\n"); }},
      {"touched", [&] { return dir.write("proj/a.py", "x\n"); },
       [](const std::string& f) {
         // UTIME_OMIT keeps the access time. The modification time is set to one second after the
         // epoch, which changes only the stamp.
         struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
       }},
      {"replaced by another file", [&] { return dir.write("proj/a.py", "x\n"); },
       [&](const std::string& f) { ASSERT_EQ(::rename(dir.write("proj/b.py", "x\n").c_str(), f.c_str()), 0); }},
      {"given a second name", [&] { return dir.write("proj/a.py", "x\n"); },
       [](const std::string& f) { ASSERT_EQ(::link(f.c_str(), (f + ".2").c_str()), 0); }},
      {"with two names from the start",
       [&] {
         std::string f = dir.write("proj/a.py", "x\n");
         // Two names exist from the start, so the link count is already above one when the file is
         // read.
         EXPECT_EQ(::link(f.c_str(), dir.path("proj/b.py").c_str()), 0);
         return f;
       },
       [](const std::string&) {}},
      {"named through a link",
       [&] {
         dir.write("proj/a.py", "x\n");
         EXPECT_EQ(::symlink(dir.path("proj/a.py").c_str(), dir.path("proj/l.py").c_str()), 0);
         return dir.path("proj/l.py");
       },
       [](const std::string&) {}},
      {"below a linked folder",
       [&] {
         dir.write("proj/real/a.py", "x\n");
         EXPECT_EQ(::symlink(dir.path("proj/real").c_str(), dir.path("proj/link").c_str()), 0);
         return dir.path("proj/link/a.py");
       },
       [](const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(base);
    std::string path = c.make();
    ShortWayOps ops;
    std::string buffer;
    tvq::ConfirmableRead read = std::move(tvq::ConfirmableRead::read(ops, path, buffer)).value();
    EXPECT_EQ(read.bytes(), "x\n");
    c.after(path);
    // Runs after `after`, which is the step that changes the file between the read and the
    // confirmation.
    EXPECT_FALSE(read.confirmed_unchanged(ops, path));
  }
  // Without a link-free open the file is opened plainly, and only a
  // snapshot can tell.
  std::filesystem::remove_all(base);
  std::string file = dir.write("proj/a.py", "x\n");
  // ForwardingFileOps has no link-free open, so the read uses a plain open and cannot confirm even
  // an unchanged file.
  ForwardingFileOps plain;
  std::string buffer;
  tvq::ConfirmableRead read = std::move(tvq::ConfirmableRead::read(plain, file, buffer)).value();
  EXPECT_EQ(read.bytes(), "x\n");
  EXPECT_FALSE(read.confirmed_unchanged(plain, file));
}

// Each failure must give exactly the error text that tvq::fs::read_file gives for the same path,
// including a dangling link and an empty path.
TEST_F(GuardedReader, APlainReadFailsAsAPlainReadDoes) {
  dir.mkdir("proj/folder");
  ASSERT_EQ(::mkfifo(dir.path("proj/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(dir.path("proj/gone.py").c_str(), dir.path("proj/dangling.py").c_str()), 0);
  for (const std::string& path : {dir.path("proj/folder"), dir.path("proj/missing.py"), dir.path("proj/fifo"),
                                  dir.path("proj/dangling.py"), std::string()}) {
    std::string buffer;
    ShortWayOps ops;
    EXPECT_EQ(tvq::ConfirmableRead::read(ops, path, buffer).error(), tvq::fs::read_file(path).error()) << path;
  }
}

TEST_F(GuardedReader, FailuresLeaveNothingOpen) {
  std::string file = dir.write("proj/a.py", "x");
  struct Ops : ForwardingFileOps {
    int fail_at;
    int calls = 0;
    explicit Ops(int n) : fail_at(n) {}
    tvq::Result<tvq::fs::FileMeta> handle_meta(int fd) override {
      // Fails only the nth handle query, so each of the four points the read can reach is tried
      // once.
      if (++calls == fail_at) return tvq::make_error("Input/output error (os error 5)");
      return ForwardingFileOps::handle_meta(fd);
    }
  };
  const std::size_t before = open_descriptors();
  // The four handle queries: first, after reading, the recount, the second open.
  for (int n = 1; n <= 4; ++n) {
    Ops ops(n);
    EXPECT_EQ(tvq::read_repair_target(ops, file, base).error(), "Input/output error (os error 5)") << n;
    // The count of open descriptors must return to its earlier value after each failure at any of
    // the four points.
    EXPECT_EQ(open_descriptors(), before) << n;
  }
  {
    RepairTarget target = read(file);
    // A safe target holds exactly one descriptor for as long as it lives.
    EXPECT_EQ(open_descriptors(), before + 1);
    ASSERT_EQ(::link(file.c_str(), dir.path("b.py").c_str()), 0);
    // The unsafe target inside reason holds no descriptor, so the count stays at one above the
    // start.
    EXPECT_EQ(reason(file), "repair target has 2 hard links");
    EXPECT_EQ(open_descriptors(), before + 1) << "an unsafe snapshot holds no descriptor";
  }
  EXPECT_EQ(open_descriptors(), before) << "releasing a snapshot closes its descriptor";
}

// target_unchanged compares the modification time, the bytes and the permission bits against the
// snapshot.
TEST_F(GuardedReader, TargetUnchangedComparesEverything) {
  std::string file = dir.write("proj/a.py", "0123456789");
  RepairTarget target = read(file);
  EXPECT_TRUE(tvq::target_unchanged(file, target, base).value());

  // Only the modification time moves.
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  // Adding one nanosecond modulo 1e9 changes only the nanoseconds. For example, 999999999 wraps to
  // 0, and that is still a change.
  times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_FALSE(tvq::target_unchanged(file, target, base).value());

  // Same size and the old time put back: only the bytes tell.
  times[1] = st.st_mtim;
  dir.write("proj/a.py", "9876543210");
  // Writing sets a new modification time, so the old one is put back after each write to leave
  // only the bytes to compare.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_FALSE(tvq::target_unchanged(file, target, base).value());
  dir.write("proj/a.py", "0123456789");
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_TRUE(tvq::target_unchanged(file, target, base).value());

  // Permission bits are part of the stamp.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  // chmod does not change the modification time, so the time is restored only to be sure the mode
  // bits are what differ.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_FALSE(tvq::target_unchanged(file, target, base).value());
}

TEST_F(GuardedReader, TargetUnchangedAfterReplacementOrOnUnsafeSnapshots) {
  std::string file = dir.write("proj/a.py", "x");
  RepairTarget target = read(file);
  std::string other = dir.write("proj/b.py", "x");
  ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0);
  // The name now holds another inode with the same bytes, so the identity alone reports the
  // change.
  EXPECT_FALSE(tvq::target_unchanged(file, target, base).value()) << "a file replaced under the same name";

  RepairTarget fresh = read(file);
  RepairTarget unsafe = RepairTarget::unsafe("x", "anything");
  EXPECT_FALSE(tvq::target_unchanged(file, unsafe, base).value());
  ASSERT_EQ(::link(file.c_str(), dir.path("c.py").c_str()), 0);
  // The file itself is unchanged, but a second link makes the new reading of it unsafe, and that
  // also counts as changed.
  EXPECT_FALSE(tvq::target_unchanged(file, fresh, base).value()) << "the new snapshot is unsafe";

  ASSERT_EQ(::unlink(file.c_str()), 0);
  // A file that is gone is an error, not a false.
  EXPECT_EQ(tvq::target_unchanged(file, fresh, base).error(), "No such file or directory (os error 2)");
}

TEST_F(GuardedReader, DuplicateIdentitiesAreMarked) {
  std::string file = dir.write("proj/src/a.py", "x");
  tvq::FileIdentitySet seen;
  RepairTarget first = read(file);
  // "./" spells the same file differently. The device and inode match, so the second target is a
  // duplicate.
  RepairTarget second = read(dir.path("proj/src/./a.py"));
  RepairTarget other = read(dir.write("proj/src/b.py", "y"));
  tvq::mark_duplicate_target(first, seen);
  tvq::mark_duplicate_target(second, seen);
  tvq::mark_duplicate_target(other, seen);
  EXPECT_TRUE(first.is_safe());
  EXPECT_TRUE(other.is_safe());
  EXPECT_FALSE(second.is_safe());
  EXPECT_EQ(second.unsafe_reason(), "repair target selected more than once");
  EXPECT_EQ(second.content(), "x");
  // Only the first and other targets are recorded. The duplicate does not add a third entry.
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(GuardedReader, AnUnsafeFirstSnapshotRecordsNothing) {
  std::string file = dir.write("proj/a.py", "x");
  ASSERT_EQ(::symlink(file.c_str(), dir.path("proj/link.py").c_str()), 0);
  tvq::FileIdentitySet seen;
  RepairTarget through_link = read(dir.path("proj/link.py"));
  RepairTarget direct = read(file);
  tvq::mark_duplicate_target(through_link, seen);
  tvq::mark_duplicate_target(direct, seen);
  // The unsafe target through the link is not recorded, so the direct read of the same file is not
  // marked as a duplicate.
  EXPECT_TRUE(seen.size() == 1 && seen.contains(identity_of(file)));
  EXPECT_EQ(through_link.unsafe_reason(), "repair target is a symlink or reparse point");
  EXPECT_TRUE(direct.is_safe());
}

}  // namespace
