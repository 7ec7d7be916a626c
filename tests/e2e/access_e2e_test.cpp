// `tvq fix` keeps who may read or write a file: its access control list,
// extended attributes, owner and group, or it refuses the repair.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace tvq::testing {
namespace {

using nlohmann::json;

// A tool of the acl or attr packages run in the project; its output.
std::string tool(const Project& p, std::vector<std::string> argv) {
  ProcessResult r = run_process(argv, ProcessOptions{p.dir().root(), {}});
  EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.err;
  return r.out;
}

bool have_tools() {
  for (const char* name : {"/usr/bin/setfacl", "/usr/bin/getfacl", "/usr/bin/setfattr", "/usr/bin/getfattr"})
    if (::access(name, X_OK) != 0) return false;
  return true;
}

TEST(AccessE2E, AccessListsAttributesOwnerAndGroupAreKept) {
  if (!have_tools()) GTEST_SKIP() << "needs setfacl, getfacl, setfattr and getfattr";
  Project p;
  p.configure();
  const std::string before = mit_header("#", "2020-" + kLastYear);
  // A named user may write, the owning group only read, though the group
  // bits of the mode (the mask) allow writing.
  p.write("acl.py", before);
  ASSERT_EQ(tool(p, {"/usr/bin/setfacl", "-m", "u:nobody:rw-,g::r--", "acl.py"}), "");
  ASSERT_EQ(tool(p, {"/usr/bin/setfattr", "-n", "user.x", "-v", "kept", "acl.py"}), "");
  std::vector<std::string> names = {"acl.py"};
  if (::geteuid() == 0) {
    // Set-group-id with another owner and group: it must stay theirs.
    p.write("other.py", before);
    ASSERT_EQ(::chown(p.path("other.py").c_str(), 1234, 5678), 0);
    ASSERT_EQ(tool(p, {"/usr/bin/setfacl", "-m", "u:nobody:r--,g::r--,m::rwx", "other.py"}), "");
    ASSERT_EQ(::chmod(p.path("other.py").c_str(), 02664), 0);
    names.push_back("other.py");
  }
  std::vector<std::string> lists, attributes;
  std::vector<struct stat> stats;
  for (const std::string& name : names) {
    lists.push_back(tool(p, {"/usr/bin/getfacl", "-n", name}));
    attributes.push_back(tool(p, {"/usr/bin/getfattr", "-d", "-m", "-", name}));
    stats.push_back(lstat_of(p.path(name)));
  }
  ASSERT_NE(lists[0].find("user:65534:rw-"), std::string::npos) << lists[0];

  ProcessResult r = p.tvq({"fix"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    EXPECT_EQ(p.read(name), mit_header("#", "2020-" + kYear)) << name;
    EXPECT_EQ(tool(p, {"/usr/bin/getfacl", "-n", name}), lists[i]) << name;
    EXPECT_EQ(tool(p, {"/usr/bin/getfattr", "-d", "-m", "-", name}), attributes[i]) << name;
    struct stat now = lstat_of(p.path(name));
    EXPECT_EQ(now.st_mode, stats[i].st_mode) << name;
    EXPECT_EQ(now.st_uid, stats[i].st_uid) << name;
    EXPECT_EQ(now.st_gid, stats[i].st_gid) << name;
    EXPECT_NE(now.st_ino, stats[i].st_ino) << name << " was not replaced";
  }
  EXPECT_EQ(temporary_files(p.dir().root()), std::vector<std::string>{});
}

TEST(AccessE2E, ARunnerWhoCannotKeepOwnerOrGroupIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users and to run as one";
  // A user and group that exist nowhere else: the runner.
  constexpr unsigned kRunner = 54321;
  Project p;
  p.configure();
  const std::string before = mit_header("#", "2020-" + kLastYear);
  ASSERT_EQ(::chmod(p.dir().root().c_str(), 0755), 0);
  // A directory the runner's group may write, holding a file of root's
  // (group the runner's), one of the runner's in root's group, and one
  // wholly the runner's.
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
  } cases[] = {
      {"shared/root.py", 0, kRunner, 0664},
      {"shared/rootgroup.py", kRunner, 0, 02644},
      {"shared/runner.py", kRunner, kRunner, 0644},
  };
  p.dir().mkdir("shared");
  ASSERT_EQ(::chown(p.path("shared").c_str(), 0, kRunner), 0);
  ASSERT_EQ(::chmod(p.path("shared").c_str(), 0775), 0);
  std::vector<ino_t> inodes;
  for (const Case& c : cases) {
    p.write(c.name, before);
    ASSERT_EQ(::chown(p.path(c.name).c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(p.path(c.name).c_str(), c.mode), 0);
    inodes.push_back(lstat_of(p.path(c.name)).st_ino);
  }

  // The runner may not reach the build folder: it runs a copy.
  SharedProgram tvq(TVQ_BINARY);
  ASSERT_EQ(tvq.unreachable_reason(), "");
  ProcessOptions as_runner;
  as_runner.user = kRunner;
  ProcessResult r = p.run({tvq.path(), "fix", "--output-format", "json"}, as_runner);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  json report = json::parse(r.out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << r.out << r.err;
  auto refused = [](const char* path, const char* message) {
    return json{{"path", path}, {"line", 1},           {"column", 1},
                {"code", "TVQ008"}, {"message", message}, {"fixable", false}};
  };
  EXPECT_EQ(report["diagnostics"],
            json::array({refused("shared/root.py", "repair target's owner cannot be kept"),
                         refused("shared/rootgroup.py", "repair target's group cannot be kept")}));
  EXPECT_EQ(report["changed"], json::array({"shared/runner.py"}));
  EXPECT_EQ(report["error"], nullptr);

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    struct stat now = lstat_of(p.path(c.name));
    EXPECT_EQ(now.st_uid, c.owner) << c.name;
    EXPECT_EQ(now.st_gid, c.group) << c.name;
    EXPECT_EQ(now.st_mode & 07777, c.mode) << c.name;
    if (i + 1 < std::size(cases)) {
      EXPECT_EQ(now.st_ino, inodes[i]) << c.name << " was replaced";
      EXPECT_EQ(p.read(c.name), before) << c.name;
    } else {
      EXPECT_EQ(p.read(c.name), mit_header("#", "2020-" + kYear)) << c.name;
    }
  }
  EXPECT_EQ(temporary_files(p.dir().root()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tvq::testing
