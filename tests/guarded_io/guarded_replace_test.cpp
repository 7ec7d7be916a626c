/*
 * Tests how a repaired source file replaces the one on disk, and how the parent directories of
 * replaced files are flushed afterwards. Each test builds proj/src/a.py in a temporary tree and
 * snapshots it with read_repair_target. It then replaces the file with write_repaired_target
 * through FaultyFileOps, whose hooks make chosen steps fail and whose counters record creations,
 * removals and owner changes. Success must produce a new file object that keeps the old mode,
 * owner, extended attributes and access list. Refusals and failures must leave the old file and
 * the tree unchanged, with the one temporary file removed.
 */
#include "guarded_io/guarded_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "test_support/current_dir.h"
#include "test_support/file_contents.h"
#include "test_support/file_status.h"
#include "test_support/forwarding_file_ops.h"
#include "test_support/temp_dir.h"

namespace {

using tvq::testing::append;
using tvq::testing::lstat_of;
using tvq::testing::slurp;

using tvq::RepairError;
using tvq::RepairTarget;
using tvq::testing::FaultyFileOps;
using tvq::testing::TempDir;

// Every name in the tree, so that a left-over temporary file shows.
std::vector<std::string> listing(const std::string& root) {
  // Paths are made relative to root and sorted, so comparisons do not depend on iteration order;
  // directories are listed as well as files.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    names.push_back(std::filesystem::relative(entry.path(), root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Hooks on FaultyFileOps return this to make the step they stand for fail with exactly this text.
tvq::Status fail(const char* text) { return tvq::make_error(text); }

// Members initialise in declaration order, so dir exists before base and file are built from it;
// file holds the path that write returned.
class GuardedReplace : public ::testing::Test {
 protected:
  TempDir dir;
  std::string base = dir.path("proj");
  std::string file = dir.write("proj/src/a.py", "# Copyright 2020 Owner\n");
  FaultyFileOps ops;

  // EXPECT rather than ASSERT because the helper returns a value; a failed read is reported and
  // the test goes on.
  RepairTarget snapshot() {
    auto target = tvq::read_repair_target(file, base);
    EXPECT_TRUE(target.ok()) << target.error();
    return std::move(target).value();
  }
  // Goes through the fixture's ops, so any hook a test sets on ops before this call takes effect.
  std::optional<RepairError> replace(const RepairTarget& target, std::string_view bytes) {
    return tvq::write_repaired_target(ops, file, target, bytes, base);
  }
  // A replace through `faulty` fails with `expected` and removes the one
  // temporary file it made.
  void expect_failed_replace(FaultyFileOps& faulty, const RepairError& expected, const std::string& name) {
    RepairTarget target = snapshot();
    EXPECT_EQ(tvq::write_repaired_target(faulty, file, target, "new\n", base), expected) << name;
    EXPECT_EQ(faulty.removals, 1) << name;
  }
  // The file and the tree as they were: nothing written, nothing left over.
  void expect_untouched(std::string_view content = "# Copyright 2020 Owner\n") {
    EXPECT_EQ(slurp(file), content);
    EXPECT_EQ(listing(dir.root()), (std::vector<std::string>{"proj", "proj/src", "proj/src/a.py"}));
  }
};

TEST_F(GuardedReplace, ReplacesTheFileWithANewOneKeepingItsModeBits) {
  // The modes include a read-only file (0444) and a setuid one (04750), so the special bits must
  // survive as well.
  for (mode_t mode : {0644, 0755, 0444, 0600, 04750}) {
    // Restores the original text, because the previous iteration replaced it.
    dir.write("proj/src/a.py", "# Copyright 2020 Owner\n");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    RepairTarget target = snapshot();
    const ino_t old_inode = lstat_of(file).st_ino;

    EXPECT_EQ(tvq::write_repaired_target(file, target, "# Copyright 2020-2024 Owner\n", base), std::nullopt);
    EXPECT_EQ(slurp(file), "# Copyright 2020-2024 Owner\n");
    // Masking with 07777 compares the permission and setuid/setgid/sticky bits and drops the
    // file-type bits.
    EXPECT_EQ(lstat_of(file).st_mode & 07777, mode) << std::oct << mode;
    // A new inode shows the content arrived through a new file renamed into place, not by writing
    // over the old one.
    EXPECT_NE(lstat_of(file).st_ino, old_inode) << "a new file object";
    EXPECT_EQ(listing(dir.root()), (std::vector<std::string>{"proj", "proj/src", "proj/src/a.py"}));
    // The snapshot's descriptor still refers to the old file object.
    struct stat held;
    // The descriptor opened by the snapshot stays on the old inode after the rename.
    ASSERT_EQ(::fstat(target.snapshot()->handle.get(), &held), 0);
    EXPECT_EQ(held.st_ino, old_inode);
    // Makes the file writable again so the next iteration's dir.write can open it after the 0444
    // case.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  }
}

TEST_F(GuardedReplace, KeepsOwnerAndGroupWherePermitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
  RepairTarget target = snapshot();
  EXPECT_EQ(replace(target, "new\n"), std::nullopt);
  EXPECT_EQ(lstat_of(file).st_uid, 1234u);
  EXPECT_EQ(lstat_of(file).st_gid, 5678u);
}

// on_owner would fail if called; owner_changes of zero shows no ownership change is tried when the
// new file already has the target's owner and group.
TEST_F(GuardedReplace, OwnerAndGroupAreOnlyChangedWhereTheyDiffer) {
  // The new file is the runner's already: nothing to change, nothing that
  // could be refused.
  ops.on_owner = [] { return fail("Operation not permitted (os error 1)"); };
  RepairTarget target = snapshot();
  EXPECT_EQ(replace(target, "new\n"), std::nullopt);
  EXPECT_EQ(ops.owner_changes, 0);
  EXPECT_EQ(slurp(file), "new\n");
}

TEST_F(GuardedReplace, AnOwnerOrGroupThatCannotBeKeptRefusesTheRepair) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  struct Case {
    uid_t owner;
    gid_t group;
    const char* refusal;
  } cases[] = {
      {1234, 5678, "repair target's owner cannot be kept"},
      {::geteuid(), 5678, "repair target's group cannot be kept"},
  };
  for (const Case& c : cases) {
    FaultyFileOps refusing;
    refusing.on_owner = [] { return fail("Operation not permitted (os error 1)"); };
    ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
    expect_failed_replace(refusing, RepairError::message(c.refusal), c.refusal);
    expect_untouched();
    EXPECT_EQ(lstat_of(file).st_uid, c.owner);
  }
}

// An access control list in the form the kernel keeps it: a version, then
// (tag, permissions, id) entries ordered by tag.
std::string access_list(std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> entries) {
  std::string bytes;
  auto put = [&bytes](uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return bytes;
}
// The id field used by entries that name no particular user or group.
constexpr uint32_t kNoId = UINT32_MAX;
// user::rw-, user:nobody:rw-, group::r--, mask::rw-, other::r--: the owning
// group may not write, though the group bits of the mode (the mask) say so.
const std::string kNamedUserList =
    access_list({{0x01, 6, kNoId}, {0x02, 6, 65534}, {0x04, 4, kNoId}, {0x10, 6, kNoId}, {0x20, 4, kNoId}});

// The l-variant reads the link itself, not its target; any failure, including a missing attribute
// or a value over 4096 bytes, gives nullopt.
std::optional<std::string> xattr_of(const std::string& path, const char* name) {
  char buffer[4096];
  ssize_t n = ::lgetxattr(path.c_str(), name, buffer, sizeof buffer);
  if (n < 0) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(n));
}

bool set_xattr(const std::string& path, const char* name, std::string_view value) {
  // Flags 0 create the attribute or replace an existing one.
  return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

TEST_F(GuardedReplace, ExtendedAttributesAndTheAccessListAreKept) {
  // The value holds a NUL and a 0xFF byte, so it must be copied as raw bytes rather than as a C
  // string.
  const std::string binary("a\0b\xff", 4);
  if (!set_xattr(file, "user.x", binary)) GTEST_SKIP() << "no user attributes here";
  // A zero-length value must be kept as present but empty, not dropped.
  ASSERT_TRUE(set_xattr(file, "user.empty", ""));
  if (!set_xattr(file, "system.posix_acl_access", kNamedUserList)) GTEST_SKIP() << "no access lists here";
  ASSERT_EQ(::chmod(file.c_str(), 02664), 0);  // also sets the mask to rw-
  // Read after the chmod because the chmod rewrites the mask entry inside the list.
  const std::optional<std::string> list = xattr_of(file, "system.posix_acl_access");
  const mode_t mode = lstat_of(file).st_mode;

  RepairTarget target = snapshot();
  EXPECT_EQ(replace(target, "new\n"), std::nullopt);
  EXPECT_EQ(slurp(file), "new\n");
  EXPECT_EQ(xattr_of(file, "user.x"), binary);
  EXPECT_EQ(xattr_of(file, "user.empty"), "");
  EXPECT_EQ(xattr_of(file, "system.posix_acl_access"), list);
  EXPECT_EQ(lstat_of(file).st_mode, mode) << std::oct << lstat_of(file).st_mode;
}

TEST_F(GuardedReplace, AnAccessListTheDirectoryWouldGiveIsNotAdded) {
  // New files in the directory inherit a default list with a named user;
  // the file that is repaired has none, and its replacement must not gain one.
  if (!set_xattr(dir.path("proj/src"), "system.posix_acl_default", kNamedUserList))
    GTEST_SKIP() << "no access lists here";
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  RepairTarget target = snapshot();
  EXPECT_EQ(replace(target, "new\n"), std::nullopt);
  EXPECT_EQ(slurp(file), "new\n");
  // Without removal the new file would get an access list from the directory default.
  EXPECT_EQ(xattr_of(file, "system.posix_acl_access"), std::nullopt);
  EXPECT_EQ(lstat_of(file).st_mode & 07777, 0640u);
}

TEST_F(GuardedReplace, AnAttributeThatCannotBeKeptRefusesTheRepair) {
  if (!set_xattr(file, "user.x", "1") || !set_xattr(file, "system.posix_acl_access", kNamedUserList))
    GTEST_SKIP() << "no user attributes or access lists here";
  // An attribute name holding a newline, to check that refusal messages escape it.
  ASSERT_TRUE(set_xattr(file, "user.\n", "2"));
  // The access list gives the new file the rest of these bits.
  ASSERT_EQ(::chmod(file.c_str(), 04664), 0);
  // Holds the content from before any case runs, since every case must leave it unchanged.
  const std::string before = slurp(file);
  struct Case {
    const char* name;
    std::function<void(FaultyFileOps&)> arrange;
    std::string refusal;
  } cases[] = {
      {"user attribute", [](FaultyFileOps& o) { o.refuse_set = "user.x"; },
       "repair target's extended attribute \"user.x\" cannot be kept"},
      {"name with a control character", [](FaultyFileOps& o) { o.refuse_set = "user.\n"; },
       "repair target's extended attribute \"user.\\n\" cannot be kept"},
      {"access list", [](FaultyFileOps& o) { o.refuse_set = "system.posix_acl_access"; },
       "repair target's access control list cannot be kept"},
      {"permission bits quietly not set",
       [](FaultyFileOps& o) { o.on_permissions = [] { return tvq::Status(); }; },
       "repair target's permission bits cannot be kept"},
  };
  for (const Case& c : cases) {
    FaultyFileOps faulty;
    c.arrange(faulty);
    expect_failed_replace(faulty, RepairError::message(c.refusal), c.name);
    expect_untouched(before);
  }
}

TEST_F(GuardedReplace, AnInheritedAccessListThatCannotBeRemovedRefusesTheRepair) {
  if (!set_xattr(dir.path("proj/src"), "system.posix_acl_default", kNamedUserList))
    GTEST_SKIP() << "no access lists here";
  // Removing the inherited list from the new file is refused; the one removal counted is the
  // temporary file itself.
  ops.refuse_remove = "system.posix_acl_access";
  RepairTarget target = snapshot();
  EXPECT_EQ(replace(target, "new\n"), RepairError::message("repair target's access control list cannot be kept"));
  EXPECT_EQ(ops.removals, 1);
  expect_untouched();
}

TEST_F(GuardedReplace, AttributesThatCannotBeReadAreAnInputOutputError) {
  // A failure to list attributes is an I/O error, not a refusal, and still comes after the
  // temporary file exists, since one removal follows.
  ops.on_list_xattrs = [] { return fail("Input/output error (os error 5)"); };
  RepairTarget target = snapshot();
  EXPECT_EQ(replace(target, "new\n"), RepairError::io("Input/output error (os error 5)"));
  EXPECT_EQ(ops.removals, 1);
  expect_untouched();
}

TEST_F(GuardedReplace, SameBytesWriteNothing) {
  RepairTarget target = snapshot();
  const ino_t inode = lstat_of(file).st_ino;
  // Passing the snapshot's own content must create nothing and keep the same inode.
  EXPECT_EQ(replace(target, target.content()), std::nullopt);
  EXPECT_EQ(ops.creations, 0);
  EXPECT_EQ(lstat_of(file).st_ino, inode);
  expect_untouched();
}

TEST_F(GuardedReplace, UnsafeSnapshotsAreRefusedWithTheirReason) {
  // A second name for the same inode gives a link count of 2, which the refusal message reports.
  ASSERT_EQ(::link(file.c_str(), dir.path("proj/b.py").c_str()), 0);
  RepairTarget linked = snapshot();
  EXPECT_EQ(replace(linked, "new\n"), RepairError::message("repair target has 2 hard links"));
  // A default-constructed target carries no snapshot and is refused without a count.
  EXPECT_EQ(replace(RepairTarget{}, "new\n"), RepairError::message("repair target is unsafe"));
  EXPECT_EQ(ops.creations, 0);
  EXPECT_EQ(slurp(file), "# Copyright 2020 Owner\n");
}

TEST_F(GuardedReplace, ATargetChangedAfterItsSnapshotIsNotWritten) {
  RepairTarget target = snapshot();
  // The change is made after the snapshot and before the write, and is caught before any temporary
  // file is created.
  append(file, "more\n");
  EXPECT_EQ(replace(target, "new\n"), RepairError::message("repair target changed before writing"));
  EXPECT_EQ(ops.creations, 0);
  expect_untouched("# Copyright 2020 Owner\nmore\n");
}

TEST_F(GuardedReplace, ATargetChangedBeforeTheRenameIsNotReplaced) {
  RepairTarget target = snapshot();
  // Runs while the temporary file is being synced, so the change lands after creation and must be
  // caught just before the rename.
  ops.on_sync = [&] {
    append(file, "more\n");
    return tvq::Status();
  };
  EXPECT_EQ(replace(target, "new\n"), RepairError::message("repair target changed before replacement"));
  expect_untouched("# Copyright 2020 Owner\nmore\n");
}

TEST_F(GuardedReplace, AnEntrySwappedInTheOpenDirectoryIsNotReplaced) {
  // The path still checks out, but the directory the rename works in no
  // longer holds the snapshot's file object under that name.
  RepairTarget target = snapshot();
  std::string other = dir.write("proj/src/other.py", "other\n");
  // The name now points to a different inode; the path still resolves, but the entry no longer
  // matches the snapshot.
  ops.before_entry_check = [&] { ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0); };
  EXPECT_EQ(replace(target, "new\n"), RepairError::message("repair target changed before replacement"));
  expect_untouched("other\n");
}

TEST_F(GuardedReplace, ADirectorySwappedForALinkCannotRedirectTheRename) {
  // After the last check, the file's directory moves away and a link to
  // another directory takes its name. The rename still happens in the
  // directory that holds the checked file.
  RepairTarget target = snapshot();
  dir.write("decoy/a.py", "decoy\n");
  ops.before_entry_check = [&] {
    // proj/src becomes proj/moved and a symlink to decoy takes its old name; the replacement must
    // still land in proj/moved and leave decoy alone.
    ASSERT_EQ(::rename(dir.path("proj/src").c_str(), dir.path("proj/moved").c_str()), 0);
    ASSERT_EQ(::symlink(dir.path("decoy").c_str(), dir.path("proj/src").c_str()), 0);
  };
  EXPECT_EQ(replace(target, "new\n"), std::nullopt);
  EXPECT_EQ(slurp(dir.path("proj/moved/a.py")), "new\n");
  EXPECT_EQ(slurp(dir.path("decoy/a.py")), "decoy\n");
}

TEST_F(GuardedReplace, FailuresRemoveTheTemporaryFile) {
  // Only the write error names the temporary path; the other steps report the system message
  // alone.
  const std::string temp = "\"" + dir.path("proj/src/.tvq-AAAAAA") + "\"";
  struct Case {
    const char* name;
    std::function<void(FaultyFileOps&)> arrange;
    std::string error;
  } cases[] = {
      {"write",
       [](FaultyFileOps& o) { o.on_write = [] { return fail("No space left on device (os error 28)"); }; },
       "No space left on device (os error 28) at path " + temp},
      {"permissions",
       [](FaultyFileOps& o) {
         o.on_permissions = [] { return fail("Operation not permitted (os error 1)"); };
       },
       "Operation not permitted (os error 1)"},
      {"sync", [](FaultyFileOps& o) { o.on_sync = [] { return fail("Input/output error (os error 5)"); }; },
       "Input/output error (os error 5)"},
      {"rename",
       [](FaultyFileOps& o) { o.on_rename = [] { return fail("Permission denied (os error 13)"); }; },
       "Permission denied (os error 13)"},
      {"rename, then removal",
       [](FaultyFileOps& o) {
         o.on_rename = [] { return fail("Permission denied (os error 13)"); };
         o.on_remove = [] { return fail("Read-only file system (os error 30)"); };
       },
       "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    FaultyFileOps faulty;
    c.arrange(faulty);
    expect_failed_replace(faulty, RepairError::io(c.error), c.name);
    // When removal also fails the temporary file may remain, so the tree is only checked in the
    // other cases.
    if (!faulty.on_remove) expect_untouched();
  }
}

TEST_F(GuardedReplace, ADirectoryThatCannotBeWrittenGivesTheSystemsError) {
  // Creating the temporary file fails, and the error names the path it tried.
  ops.creation_error = "Permission denied (os error 13)";
  RepairTarget target = snapshot();
  EXPECT_EQ(replace(target, "new\n"), RepairError::io("Permission denied (os error 13) at path \"" +
                                                      dir.path("proj/src/.tvq-AAAAAA") + "\""));
  expect_untouched();
}

TEST_F(GuardedReplace, TooManyTemporaryNames) {
  // Every temporary name counts as taken, so the error names the directory instead of a file.
  ops.names_taken = true;
  RepairTarget target = snapshot();
  EXPECT_EQ(replace(target, "new\n"),
            RepairError::io("too many temporary files exist at path \"" + dir.path("proj/src") + "\""));
  expect_untouched();
}

TEST_F(GuardedReplace, AnExistingTemporaryNameIsSkipped) {
  // A file already holding the first temporary name is left as it was, and another name is used.
  dir.write("proj/src/.tvq-AAAAAA", "not ours");
  RepairTarget target = snapshot();
  EXPECT_EQ(replace(target, "new\n"), std::nullopt);
  EXPECT_EQ(slurp(file), "new\n");
  EXPECT_EQ(slurp(dir.path("proj/src/.tvq-AAAAAA")), "not ours");
}

TEST_F(GuardedReplace, ABareFileNameUsesTheCurrentDirectory) {
  // Changes the working directory for the scope, so "a.py" and ".." resolve from proj/src.
  tvq::testing::ScopedCurrentDir cwd(dir.path("proj/src"));
  auto target = tvq::read_repair_target("a.py", "../");
  std::optional<RepairError> done = target.ok()
                                        ? tvq::write_repaired_target(ops, "a.py", *target, "new\n", "..")
                                        : RepairError::io(target.error());
  ops.on_write = [] { return fail("Input/output error (os error 5)"); };
  auto again = tvq::read_repair_target("a.py", "..");
  // The second replace through the same ops gets the next temporary name, BBBBBB, as the expected
  // error shows.
  std::optional<RepairError> failed = tvq::write_repaired_target(ops, "a.py", *again, "newer\n", "..");
  EXPECT_EQ(done, std::nullopt);
  EXPECT_EQ(slurp(file), "new\n");
  EXPECT_EQ(failed, RepairError::io("Input/output error (os error 5) at path \"" +
                                    dir.path("proj/src/.tvq-BBBBBB") + "\""));
  // The failed second write must leave the first replacement in place and no temporary file
  // behind.
  expect_untouched("new\n");
}

}  // namespace

namespace {

// Records which directories are flushed.
class FlushRecordingOps : public tvq::testing::ForwardingFileOps {
 public:
  using ForwardingFileOps::ForwardingFileOps;
  // The path is recorded before forwarding, so directories that fail to open are listed too.
  tvq::Result<tvq::UniqueFd> open_directory(const std::string& path) override {
    opened.push_back(path);
    return ForwardingFileOps::open_directory(path);
  }
  // Counts only the flushes actually attempted, which needs a directory that was opened.
  tvq::Status sync_directory(int dir) override {
    ++synced;
    return ForwardingFileOps::sync_directory(dir);
  }
  std::vector<std::string> opened;
  int synced = 0;
};

TEST(FlushDirectories, FlushesEachDirectoryOnceAndIgnoresFailures) {
  tvq::testing::TempDir dir;
  dir.write("a/x.py", "1");
  dir.write("a/y.py", "2");
  dir.write("b/z.py", "3");
  FlushRecordingOps ops(tvq::fs::system_file_ops());
  // a appears twice, gone does not exist, and bare.py has no directory part.
  const std::vector<std::string> replaced = {dir.path("a/x.py"), dir.path("b/z.py"), dir.path("a/y.py"),
                                             dir.path("gone/w.py"), "bare.py"};
  tvq::flush_directories(ops, replaced);
  // Directories are opened in first-seen order and once each, and a bare name maps to ".".
  EXPECT_EQ(ops.opened, (std::vector<std::string>{dir.path("a"), dir.path("b"), dir.path("gone"), "."}));
  EXPECT_EQ(ops.synced, 3);  // the missing directory cannot be opened: no error, nothing to flush
}

}  // namespace
