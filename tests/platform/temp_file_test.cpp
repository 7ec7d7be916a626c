/*
 * Tests create_temp_file, which makes a file named by a prefix plus six drawn characters inside a
 * directory through a file-operations object, and the TempFile it returns, which removes the file
 * on destruction unless keep() was called. Substitute operations script the random bytes, name
 * collisions and creation errors, so naming, retries, giving up and error text can be checked
 * exactly.
 */
#include "platform/temp_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "test_support/current_dir.h"
#include "test_support/forwarding_file_ops.h"
#include "test_support/temp_dir.h"
#include "test_support/file_contents.h"

namespace {

using tvq::testing::slurp;

using tvq::fs::create_temp_file;
using tvq::fs::TempFile;
using tvq::testing::FaultyFileOps;
using tvq::testing::PredictableNamesFileOps;
using tvq::testing::ScopedCurrentDir;
using tvq::testing::TempDir;

// symlink_status does not follow links, so a dangling link still counts as present.
bool exists(const std::string& path) {
  return std::filesystem::symlink_status(path).type() != std::filesystem::file_type::not_found;
}

TEST(TempFile, NameIsThePrefixAndSixCharactersFromTheSet) {
  TempDir dir;
  std::string path;
  {
    TempFile temp = std::move(create_temp_file(tvq::fs::system_file_ops(), dir.root(), ".tvq-")).value();
    path = temp.path();
    // Eleven characters: five from the prefix and six drawn ones.
    EXPECT_EQ(temp.name().size(), 11u);
    EXPECT_EQ(temp.name().substr(0, 5), ".tvq-");
    EXPECT_EQ(
        temp.name().find_first_not_of(".-tvqABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
        std::string::npos);
    EXPECT_EQ(path, dir.root() + "/" + temp.name());
    EXPECT_TRUE(exists(path));
  }
  EXPECT_FALSE(exists(path)) << "released without keep() removes the file";
}

TEST(TempFile, KeptFileStays) {
  TempDir dir;
  std::string path;
  {
    TempFile temp = std::move(create_temp_file(tvq::fs::system_file_ops(), dir.root(), ".tvq-")).value();
    path = temp.path();
    temp.keep();
  }
  EXPECT_TRUE(exists(path));
}

TEST(TempFile, CharactersAreDrawnUniformly) {
  // Bytes from 248 up would favour the first characters: they are skipped.
  struct Ops : tvq::testing::ForwardingFileOps {
    tvq::Status random_bytes(std::span<unsigned char> out) override {
      // The 62 letters and digits map evenly from bytes below 248 (4 × 62) by remainder. Here 255
      // and 248 are skipped, 0 and 62 give "A", 61, 123 and 247 give "9", and 25 gives "Z".
      const unsigned char script[] = {255, 248, 0, 61, 62, 123, 247, 25};
      for (size_t i = 0; i < out.size(); ++i) out[i] = i < sizeof script ? script[i] : 1;
      return {};
    }
  } ops;
  TempDir dir;
  TempFile temp = std::move(create_temp_file(ops, dir.root(), ".tvq-")).value();
  EXPECT_EQ(temp.name(), ".tvq-A9A99Z");
}

TEST(TempFile, AnExistingNameIsDrawnAgainAndLeftAlone) {
  TempDir dir;
  dir.write(".tvq-AAAAAA", "someone else's");
  // These operations draw AAAAAA, then BBBBBB, then CCCCCC, so the first draw collides with the
  // file written above.
  PredictableNamesFileOps ops;
  TempFile temp = std::move(create_temp_file(ops, dir.root(), ".tvq-")).value();
  EXPECT_EQ(temp.name(), ".tvq-BBBBBB");
  EXPECT_EQ(slurp(dir.path(".tvq-AAAAAA")), "someone else's");
}

TEST(TempFile, GivesUpAfterTooManyNames) {
  FaultyFileOps ops;
  ops.names_taken = true;
  TempDir dir;
  auto result = create_temp_file(ops, dir.root(), ".tvq-");
  EXPECT_EQ(result.error(), "too many temporary files exist at path \"" + dir.root() + "\"");
  // Every one of the 65536 attempts finds its name taken before the error is returned.
  EXPECT_EQ(ops.creations, 65536);
}

TEST(TempFile, AFailedCreationNamesTheFile) {
  FaultyFileOps ops;
  ops.creation_error = "Permission denied (os error 13)";
  TempDir dir;
  // The error puts the system message first, then the full path of the name that was tried.
  EXPECT_EQ(create_temp_file(ops, dir.root(), ".tvq-").error(),
            "Permission denied (os error 13) at path \"" + dir.root() + "/.tvq-AAAAAA\"");
  PredictableNamesFileOps real;
  EXPECT_EQ(create_temp_file(real, dir.path("missing"), ".tvq-").error(),
            "No such file or directory (os error 2) at path \"" + dir.root() + "/missing/.tvq-AAAAAA\"");
}

// A ".." is kept for the system to resolve: after a link it leads to the
// parent of the link's target, and so does the path in messages.
TEST(TempFile, ARelativeDirectoryIsMadeAbsolute) {
  TempDir dir;
  dir.mkdir("sub");
  dir.mkdir("elsewhere/deep");
  ASSERT_EQ(::symlink("../elsewhere/deep", dir.path("sub/l").c_str()), 0);
  ScopedCurrentDir cwd(dir.root());
  PredictableNamesFileOps ops;
  std::optional<TempFile> here(std::move(create_temp_file(ops, ".", ".tvq-")).value());
  std::optional<TempFile> below(std::move(create_temp_file(ops, "./sub/", ".tvq-")).value());
  tvq::Result<TempFile> beyond_link = create_temp_file(ops, "sub/./l/..", ".tvq-");
  EXPECT_EQ(here->path(), dir.root() + "/.tvq-AAAAAA");
  EXPECT_EQ(below->path(), dir.root() + "/sub/.tvq-BBBBBB");
  EXPECT_TRUE(exists(dir.path("sub/.tvq-BBBBBB")));
  ASSERT_TRUE(beyond_link.ok()) << beyond_link.error();
  // The "." is dropped but "sub/l/.." stays as written, so the file lands in the link target's
  // parent, "elsewhere".
  EXPECT_EQ(beyond_link->path(), dir.root() + "/sub/l/../.tvq-CCCCCC");
  EXPECT_TRUE(exists(dir.path("elsewhere/.tvq-CCCCCC")));
}

TEST(TempFile, QuotedPaths) {
  EXPECT_EQ(tvq::fs::quote_path("/a b/c"), "\"/a b/c\"");
  EXPECT_EQ(tvq::fs::quote_path("C:\\x\"y"), "\"C:\\\\x\\\"y\"");
  EXPECT_EQ(tvq::fs::quote_path("a\nb\tc\x01"), "\"a\\nb\\tc\\u{1}\"");
  EXPECT_EQ(tvq::fs::quote_path("caf\xC3\xA9/\xFF"), "\"caf\xC3\xA9/\\xFF\"");
}

}  // namespace
