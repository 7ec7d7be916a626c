/*
 * Tests resolve_settings, which finds project configuration, merges it with command-line Options
 * and returns Settings or an error message. The search starts at the current directory and walks
 * up through parent directories. In each directory it tries .tvq.toml, pyproject.toml, Cargo.toml
 * and package.json in that order. The first file holding a tessivar section wins, and its
 * directory becomes the root; a given --config path replaces the search. Command-line values
 * override the file field by field, and configured paths are folded onto the canonical root while
 * command-line paths stay as given. Most tests build a tree in a TempDir and enter it with
 * ScopedCurrentDir so the search starts from a known place.
 */
#include "config/settings_resolution.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support/current_dir.h"
#include "test_support/temp_dir.h"

namespace tvq {
namespace {

using ::testing::ElementsAre;
using testing::ScopedCurrentDir;
using testing::TempDir;

// Options that satisfy every required setting, so that one field can be
// looked at alone.
Options complete_options() {
  Options options;
  options.owner = "Cli Owner";
  options.starting_year = 2010;
  // Only license is set, not license_notice, so the license pair passes its check when no file
  // supplies either one.
  options.license = "MIT";
  return options;
}

// A section with every field set. "./tools/../lib" and "./vendor/." show that configured entries
// are folded on the root, and the test at 260 shows that "shell" resolves to Language::bash.
constexpr const char* kFullSection =
    "owner = \"File Owner\"\n"
    "starting-year = 2020\n"
    "license = \"Apache-2.0\"\n"
    "paths = [\"src\", \"./tools/../lib\"]\n"
    "languages = [\"rust\", \"shell\"]\n"
    "ignore-files = [\"gen.rs\"]\n"
    "ignore-folders = [\"target\", \"./vendor/.\"]\n";

// The expected error when, after merging, both or neither of license and license notice are
// present.
constexpr const char* kExactlyOne =
    "Configure exactly one of tessivar.license or tessivar.license-notice, or pass one matching CLI option";

// All five cases share one tree and run in order. Each case deletes the candidate that won before,
// so the next candidate in order becomes the nearest. The proj/sub rows show that a directory with
// no candidate defers to its parent.
TEST(SettingsResolution, SearchFindsTheNearestFileInCandidateOrder) {
  TempDir dir;
  dir.write("proj/.tvq.toml", "owner = \"dot\"\n");
  dir.write("proj/pyproject.toml", "[tool.tessivar]\nowner = \"py\"\n");
  dir.write("proj/Cargo.toml", "[package.metadata.tessivar]\nowner = \"cargo\"\n");
  dir.write(".tvq.toml", "owner = \"parent\"\n");
  dir.mkdir("proj/sub");
  struct Case {
    const char* cwd;
    std::vector<std::string> remove;  // files removed before this case
    const char* owner;
    const char* config;
  };
  const Case cases[] = {
      {"proj", {}, "dot", "proj/.tvq.toml"},
      {"proj/sub", {}, "dot", "proj/.tvq.toml"},
      {"proj", {"proj/.tvq.toml"}, "py", "proj/pyproject.toml"},
      {"proj", {"proj/pyproject.toml"}, "cargo", "proj/Cargo.toml"},
      {"proj/sub", {"proj/Cargo.toml"}, "parent", ".tvq.toml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    // Removals accumulate across iterations, so reordering the rows changes which file is present.
    for (const std::string& file : c.remove) std::filesystem::remove(dir.path(file));
    ScopedCurrentDir cwd(dir.path(c.cwd));
    Options options = complete_options();
    // The owner is cleared so that its value can only come from the file that was found.
    options.owner.reset();
    Result<Settings> settings = resolve_settings(options);
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(settings->owner, c.owner);
    EXPECT_EQ(settings->config_path, dir.path(c.config));
    // The root is the directory holding the chosen file, not the current directory.
    EXPECT_EQ(settings->root, std::filesystem::path(dir.path(c.config)).parent_path().string());
  }
}

// package.json is read only when no other candidate exists in the same directory. Cargo.toml's
// [workspace.metadata.tessivar] table counts as a section as well.
TEST(SettingsResolution, PackageJsonIsTheLastCandidate) {
  TempDir dir;
  dir.write("package.json", R"({"tessivar": {"owner": "json"}})");
  ScopedCurrentDir cwd(dir.root());
  Options options = complete_options();
  options.owner.reset();
  Result<Settings> settings = resolve_settings(options);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->owner, "json");

  // The second call sees the new file and prefers it, so nothing from the first search carries
  // over.
  dir.write("Cargo.toml", "[workspace.metadata.tessivar]\nowner = \"cargo\"\n");
  settings = resolve_settings(options);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->owner, "cargo");
}

// The pyproject.toml, Cargo.toml and package.json here have no tessivar section, and a directory
// named .tvq.toml is not a file, so the search continues to the parent. The root then becomes that
// parent.
TEST(SettingsResolution, FilesWithoutASectionDoNotStopTheSearch) {
  TempDir dir;
  dir.write(".tvq.toml", "owner = \"parent\"\n");
  dir.write("proj/pyproject.toml", "[project]\nname = \"x\"\n");
  dir.write("proj/Cargo.toml", "[package]\nname = \"x\"\n");
  dir.write("proj/package.json", R"({"name": "x"})");
  dir.mkdir("proj/.tvq.toml/");  // a directory is no candidate
  ScopedCurrentDir cwd(dir.path("proj"));
  Options options = complete_options();
  options.owner.reset();
  Result<Settings> settings = resolve_settings(options);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->owner, "parent");
  EXPECT_EQ(settings->root, dir.root());
}

// A candidate that exists but fails to parse, or that holds an invalid value, yields an error. The
// search does not fall back to the parent's .tvq.toml, which would have resolved.
TEST(SettingsResolution, AFileThatCannotBeLoadedEndsTheSearch) {
  struct Case {
    const char* file;
    const char* content;
    const char* message_start;  // after the path and ": "
  };
  const Case cases[] = {
      {"Cargo.toml", "[package\n", "Error while parsing"},
      {"pyproject.toml", "x = \n", "Error while parsing"},
      {"package.json", "{", "[json.exception.parse_error"},
      {"pyproject.toml", "name = \"\xff\"\n", "stream did not contain valid UTF-8"},
      {"pyproject.toml", "[tool.tessivar]\nowner = 1\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TempDir dir;
    dir.write(".tvq.toml", "owner = \"parent\"\n");
    std::string path = dir.write(std::string("proj/") + c.file, c.content);
    ScopedCurrentDir cwd(dir.path("proj"));
    Result<Settings> settings = resolve_settings(complete_options());
    ASSERT_FALSE(settings.ok());
    // An empty message_start marks the validation case. Its message names the section and key and
    // puts the path at the end instead of the front.
    if (*c.message_start == '\0') {
      EXPECT_EQ(settings.error(), "Invalid [tool.tessivar].owner: expected a non-empty string in " + path);
    } else {
      EXPECT_THAT(settings.error(), ::testing::StartsWith(path + ": " + c.message_start));
    }
  }
}

// Without any file, the owner is the first missing setting reported. With complete options, the
// current directory becomes the root but is not canonical, so the default "." is appended as text
// while the other defaults come out as shown.
TEST(SettingsResolution, NoConfigurationAnywhere) {
  TempDir dir;
  dir.mkdir("work");
  ScopedCurrentDir cwd(dir.path("work"));
  Result<Settings> missing = resolve_settings(Options{});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Missing tessivar.owner; set it in project configuration or pass --owner");

  Result<Settings> settings = resolve_settings(complete_options());
  ASSERT_TRUE(settings.ok()) << settings.error();
  const std::string root = dir.path("work");
  EXPECT_EQ(settings->config_path, std::nullopt);
  EXPECT_EQ(settings->root, root);
  EXPECT_EQ(settings->owner, "Cli Owner");
  EXPECT_EQ(settings->starting_year, 2010);
  EXPECT_EQ(settings->license, "MIT");
  EXPECT_EQ(settings->license_notice, std::nullopt);
  EXPECT_THAT(settings->paths, ElementsAre(root + "/."));  // appended as text
  EXPECT_THAT(settings->ignore_files, ElementsAre("__init__.py"));
  EXPECT_THAT(settings->ignore_folders, ElementsAre(root + "/.github"));
  EXPECT_EQ(settings->license_file, root + "/LICENSE");
  EXPECT_THAT(settings->languages, ElementsAre(Language::python));
}

// The search starts two levels below the file and still resolves to proj. Ignore-file names are
// bare file names and are not joined onto the root.
TEST(SettingsResolution, ConfiguredValuesAreJoinedOntoTheCanonicalRoot) {
  TempDir dir;
  dir.write("proj/.tvq.toml", kFullSection);
  dir.mkdir("proj/src/deep");
  ScopedCurrentDir cwd(dir.path("proj/src/deep"));
  Result<Settings> settings = resolve_settings(Options{});
  ASSERT_TRUE(settings.ok()) << settings.error();
  const std::string root = dir.path("proj");
  EXPECT_EQ(settings->root, root);
  EXPECT_EQ(settings->config_path, root + "/.tvq.toml");
  EXPECT_EQ(settings->owner, "File Owner");
  EXPECT_EQ(settings->starting_year, 2020);
  EXPECT_EQ(settings->license, "Apache-2.0");
  EXPECT_THAT(settings->paths, ElementsAre(root + "/src", root + "/lib"));
  EXPECT_THAT(settings->languages, ElementsAre(Language::rust, Language::bash));
  EXPECT_THAT(settings->ignore_files, ElementsAre("gen.rs"));
  EXPECT_THAT(settings->ignore_folders, ElementsAre(root + "/target", root + "/vendor"));
  EXPECT_EQ(settings->license_file, root + "/LICENSE");
}

// A root found from a file is canonical, so the default "." folds to the root itself and "./N.txt"
// folds to root + "/N.txt". License stays absent because only the notice is configured.
TEST(SettingsResolution, DefaultsJoinedOntoAFoundRoot) {
  TempDir dir;
  dir.write("pyproject.toml",
            "[tool.tessivar]\nowner = \"A\"\nstarting-year = 2000\nlicense-notice = \"./N.txt\"\n");
  ScopedCurrentDir cwd(dir.root());
  Result<Settings> settings = resolve_settings(Options{});
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_THAT(settings->paths, ElementsAre(dir.root()));  // "." is the root itself
  EXPECT_THAT(settings->ignore_folders, ElementsAre(dir.root() + "/.github"));
  EXPECT_EQ(settings->license, std::nullopt);
  EXPECT_EQ(settings->license_notice, dir.root() + "/N.txt");
}

// Every command-line field set here replaces the file's value, with no merging of lists.
// ignore_files = "" yields an empty list that hides the configured "gen.rs", and command-line
// paths are not joined onto the root.
TEST(SettingsResolution, CommandLineWinsFieldByField) {
  TempDir dir;
  dir.write(".tvq.toml", kFullSection);
  ScopedCurrentDir cwd(dir.root());
  Options options;
  options.owner = " ";        // white space alone is an owner
  options.starting_year = 0;  // not range-checked here
  options.license = "BSD-3-Clause";
  // This splits on commas, trims Unicode white space such as U+00A0 and U+3000, and drops empty
  // items, which yields "src" and "lib/".
  options.folders = " src ,\u00a0lib/\u3000,, ";
  options.ignore_files = "";
  options.ignore_folders = "out, ./x/../y";
  options.languages = std::vector<Language>{Language::go};
  Result<Settings> settings = resolve_settings(options);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->owner, " ");
  EXPECT_EQ(settings->starting_year, 0);
  EXPECT_EQ(settings->license, "BSD-3-Clause");
  EXPECT_THAT(settings->paths, ElementsAre("src", "lib/"));  // as given, relative to the current directory
  EXPECT_THAT(settings->ignore_files, ElementsAre());
  EXPECT_THAT(settings->ignore_folders, ElementsAre("out", "./x/../y"));
  EXPECT_THAT(settings->languages, ElementsAre(Language::go));
  EXPECT_EQ(settings->root, dir.root());  // the root still follows the file

  // Once folders is unset, the positional paths are used and kept exactly as given.
  options.folders.reset();
  options.paths = {"b.py", "./a"};
  settings = resolve_settings(options);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_THAT(settings->paths, ElementsAre("b.py", "./a"));
}

// A configured empty list counts as a value, so the defaults "__init__.py" and ".github" are not
// applied.
TEST(SettingsResolution, ConfiguredEmptyListsSwitchTheDefaultsOff) {
  TempDir dir;
  dir.write(".tvq.toml", "ignore-files = []\nignore-folders = []\n");
  ScopedCurrentDir cwd(dir.root());
  Result<Settings> settings = resolve_settings(complete_options());
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_THAT(settings->ignore_files, ElementsAre());
  EXPECT_THAT(settings->ignore_folders, ElementsAre());
}

// The rows show that a command-line license or notice drops the file's whole pair. For example,
// CLI "Apache-2.0" removes the configured notice. An empty command-line value then counts as
// absent, so "" alone leaves neither and fails. A command-line notice is kept as given, while a
// configured one is folded onto the root.
TEST(SettingsResolution, LicensePair) {
  struct Case {
    const char* file;  // extra lines of the .tvq.toml
    std::optional<std::string> license;
    std::optional<std::string> notice;
    std::optional<std::string> want_license;  // "!" means the error
    std::optional<std::string> want_notice;   // "{root}" stands for the root
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {"license = \"MIT\"\n", none, none, "MIT", none},
      {"license-notice = \"n/../N.txt\"\n", none, none, none, "{root}/N.txt"},
      {"license = \"MIT\"\nlicense-notice = \"N.txt\"\n", none, none, "!", none},
      {"", none, none, "!", none},
      {"license = \"MIT\"\n", "", none, "!", none},
      {"license = \"MIT\"\n", "", "cli/N.txt", none, "cli/N.txt"},
      {"license-notice = \"N.txt\"\n", "Apache-2.0", none, "Apache-2.0", none},
      {"license = \"MIT\"\n", none, "cli/N.txt", none, "cli/N.txt"},
      {"", "MIT", "cli/N.txt", "!", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.license.value_or("-") + " / " + c.notice.value_or("-"));
    TempDir dir;
    dir.write(".tvq.toml", std::string("owner = \"A\"\nstarting-year = 2000\n") + c.file);
    ScopedCurrentDir cwd(dir.root());
    Options options;
    options.license = c.license;
    options.license_notice = c.notice;
    Result<Settings> settings = resolve_settings(options);
    if (c.want_license == "!") {
      ASSERT_FALSE(settings.ok());
      EXPECT_EQ(settings.error(), kExactlyOne);
      continue;
    }
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(settings->license, c.want_license);
    std::optional<std::string> notice = c.want_notice;
    // substr(6) skips the six characters of "{root}" and keeps the rest, such as "/N.txt".
    if (notice && notice->starts_with("{root}")) notice = dir.root() + notice->substr(6);
    EXPECT_EQ(settings->license_notice, notice);
  }
}

// The file here supplies all three required settings, so each failure comes from the options
// alone. An empty owner replaces "A" and counts as missing. A given cfg/pyproject.toml without a
// section stands in for the file, which brings back the owner check and then the starting-year
// check, in that order.
TEST(SettingsResolution, FailureMessages) {
  TempDir dir;
  dir.write(".tvq.toml", "owner = \"A\"\nstarting-year = 2000\nlicense = \"MIT\"\n");
  ScopedCurrentDir cwd(dir.root());
  struct Case {
    Options options;
    std::string message;
    bool names_config_path = false;  // the report ties it to the --config path
  };
  // Starts from default Options and applies one change, so each case differs from the defaults
  // only in what it sets.
  auto with = [](auto change) {
    Options options;
    change(options);
    return options;
  };
  const Case cases[] = {
      {with([](Options& o) { o.owner = ""; }),
       "Missing tessivar.owner; set it in project configuration or pass --owner"},
      {with([](Options& o) { o.config = "cfg/pyproject.toml"; }),
       "Missing tessivar.owner; set it in project configuration or pass --owner"},
      {with([](Options& o) {
         o.config = "cfg/pyproject.toml";
         o.owner = "B";
       }),
       "Missing tessivar.starting-year; set it in project configuration or pass --starting-year"},
      {with([](Options& o) { o.license = ""; }), kExactlyOne},
      {with([](Options& o) {
         o.paths = {"a"};
         o.folders = "";
       }),
       "Pass explicit paths or --folders, not both"},
      {with([](Options& o) { o.folders = " , ,\t,"; }), "Invalid tessivar.paths: expected at least one path"},
      {with([](Options& o) { o.folders = ""; }), "Invalid tessivar.paths: expected at least one path"},
      {with([](Options& o) { o.config = "missing.toml"; }), "Invalid configuration path: missing.toml", true},
      {with([](Options& o) { o.config = "cfg"; }), "Invalid configuration path: cfg", true},
      {with([](Options& o) { o.config = "cfg/"; }), "Invalid configuration path: cfg/", true},
      {with([](Options& o) { o.config = "\xff.toml"; }), "Invalid configuration path: \xef\xbf\xbd.toml",
       true},
  };
  // This is written before the loop, so "cfg" exists as a directory and "cfg/pyproject.toml"
  // exists with no section. That is why "cfg" and "cfg/" fail as configuration paths.
  dir.write("cfg/pyproject.toml", "[project]\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Result<Settings> settings = resolve_settings(c.options);
    ASSERT_FALSE(settings.ok());
    EXPECT_EQ(settings.error(), c.message);
    // Only the invalid-configuration-path reports are tied to the --config path.
    EXPECT_EQ(names_config_path(settings.error()), c.names_config_path);
  }
}

// With a given path, the unparsable .tvq.toml in the current directory is never read.
// "conf/../conf/custom.toml" resolves to the canonical file, its directory becomes the root, and
// the configured "." folds to that root.
TEST(SettingsResolution, GivenConfigurationReplacesTheSearch) {
  TempDir dir;
  dir.write(".tvq.toml", "this is not toml\n");
  dir.write("conf/custom.toml", "[tool.tessivar]\nowner = \"custom\"\npaths = [\".\"]\n");
  dir.write("conf/package.json", R"({"name": "x"})");
  dir.write("conf/bad/package.json", R"({"tessivar": null})");
  ScopedCurrentDir cwd(dir.root());

  Options options = complete_options();
  options.owner.reset();
  options.config = "conf/../conf/custom.toml";
  Result<Settings> settings = resolve_settings(options);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->owner, "custom");
  EXPECT_EQ(settings->config_path, dir.path("conf/custom.toml"));
  EXPECT_EQ(settings->root, dir.path("conf"));
  EXPECT_THAT(settings->paths, ElementsAre(dir.path("conf")));

  // A given file without a section stands for an empty section.
  options = complete_options();
  // An absolute path is accepted as well. Because the file has no section, every value comes from
  // the options.
  options.config = dir.path("conf/package.json");
  settings = resolve_settings(options);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->config_path, dir.path("conf/package.json"));
  EXPECT_EQ(settings->root, dir.path("conf"));
  EXPECT_EQ(settings->owner, "Cli Owner");

  // Its load error is passed on unchanged, with the path as given.
  options.config = "conf/bad/package.json";
  settings = resolve_settings(options);
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(settings.error(), "conf/bad/package.json: unsupported value kind: null");
}

// Whether the file is found or given, config_path and root follow the link target. The directory
// holding the link is not used.
TEST(SettingsResolution, GivenConfigurationThroughALink) {
  TempDir dir;
  dir.write("real/.tvq.toml", "owner = \"linked\"\n");
  dir.mkdir("elsewhere");
  std::filesystem::create_symlink(dir.path("real/.tvq.toml"), dir.path("elsewhere/.tvq.toml"));
  ScopedCurrentDir cwd(dir.path("elsewhere"));
  Options options = complete_options();
  options.owner.reset();
  // Found by the search (existence follows links) and given explicitly.
  for (std::optional<std::string> config :
       {std::optional<std::string>(), std::optional<std::string>(".tvq.toml")}) {
    options.config = config;
    Result<Settings> settings = resolve_settings(options);
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(settings->owner, "linked");
    EXPECT_EQ(settings->config_path, dir.path("real/.tvq.toml"));
    EXPECT_EQ(settings->root, dir.path("real"));
  }
  // A dangling link is no file.
  std::filesystem::create_symlink(dir.path("real/none.toml"), dir.path("elsewhere/dangling.toml"));
  options.config = "dangling.toml";
  Result<Settings> settings = resolve_settings(options);
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(settings.error(), "Invalid configuration path: dangling.toml");
}

// Resolution needs the current directory, so losing it ends with the operating system's error
// message.
TEST(SettingsResolution, UnreadableCurrentDirectory) {
  TempDir dir;
  std::string gone = dir.mkdir("gone");
  ScopedCurrentDir cwd(gone);
  // Removed while it is still the current directory, which leaves the process in a directory that
  // no longer exists.
  std::filesystem::remove(gone);
  Result<Settings> settings = resolve_settings(complete_options());
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(settings.error(), "No such file or directory (os error 2)");
}

// Both splitters give the same items for every row. They split only on commas, with no backslash
// escape, keep inner spaces, trim Unicode white space at both ends, including U+2028, U+0085 and
// tab, and drop items that end up empty.
TEST(SettingsResolution, SplitCliList) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"", {}},
      {",, ,", {}},
      {"a", {"a"}},
      {" a , b ,a", {"a", "b", "a"}},
      {"\u00a0a\u3000,\u2028b\u0085\t", {"a", "b"}},
      {"a b, c", {"a b", "c"}},
      {"a\\,b", {"a\\", "b"}},
      {"\u00e9 ,x\u200b", {"\u00e9", "x\u200b"}},  // U+200B is no white space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_cli_list(c.text), c.items) << c.text;
    EXPECT_EQ(split_cli_path_list(c.text), c.items) << c.text;
  }
}

// An unset list yields the given default and a set list replaces it. Languages default to python,
// and the default ignored folder ".github" is joined onto the root.
TEST(SettingsResolution, ConfiguredLists) {
  ConfigSection section;
  EXPECT_THAT(configured_string_list(section.paths, {"."}), ElementsAre("."));
  section.paths = std::vector<std::string>{"a", "b"};
  EXPECT_THAT(configured_string_list(section.paths, {"."}), ElementsAre("a", "b"));
  EXPECT_THAT(configured_languages(section), ElementsAre(Language::python));
  section.languages = std::vector<Language>{Language::cpp, Language::c};
  EXPECT_THAT(configured_languages(section), ElementsAre(Language::cpp, Language::c));
  EXPECT_THAT(configured_ignore_folders(section, ProjectRoot{"/r", true}), ElementsAre("/r/.github"));
}

}  // namespace
}  // namespace tvq
