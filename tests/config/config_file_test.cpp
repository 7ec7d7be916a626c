/*
 * Tests load_config_file, which reads one project file and returns an error text, no section, or a
 * validated ConfigSection. config_file_kind picks the reader and where the section lives from the
 * exact file name, and section_label gives the prefix used in validation messages. Each failure
 * text names the file path. The helpers write each case into a TempDir and compare the error
 * against a template in which {p} stands for the written path. The cases cover key validation,
 * where the section sits for each kind, JSON-to-TOML conversion for package.json, deep nesting,
 * reader errors and ill-formed text.
 */
#include "config/config_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/utf8.h"
#include "test_support/temp_dir.h"

namespace tvq {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::TempDir;

// Replaces every "{p}" by the path.
std::string with_path(std::string text, const std::string& path) {
  // The next search starts after the inserted path, so a path that itself contains {p} is not
  // expanded again and the loop always ends.
  for (size_t at = text.find("{p}"); at != std::string::npos; at = text.find("{p}", at + path.size())) {
    // 3 is the length of "{p}".
    text.replace(at, 3, path);
  }
  return text;
}

// One file that must fail to load: its name decides the kind, and message is the exact expected
// error.
struct ErrorCase {
  const char* file;
  const char* content;
  const char* message;  // "{p}" stands for the path
};

// All cases write into one TempDir. ASSERT_FALSE returns from this helper at the first case that
// loads successfully, so the cases after it are not checked.
void expect_errors(std::initializer_list<ErrorCase> cases) {
  TempDir dir;
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.content);
    std::string path = dir.write(c.file, c.content);
    Result<std::optional<ConfigSection>> loaded = load_config_file(path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), with_path(c.message, path));
  }
}

// Writes the content under the given relative name and loads it. Tests use subfolders such as a/
// to keep several files of the same kind apart.
Result<std::optional<ConfigSection>> load(const TempDir& dir, const char* file, std::string_view content) {
  return load_config_file(dir.write(file, content));
}

// Only the exact, case-sensitive names package.json, .tvq.toml and Cargo.toml get kinds of their
// own. Any other name falls back to the pyproject kind, including a differently cased name, an
// ill-formed name or the root path. A trailing /. still counts as the name before it.
TEST(ConfigFile, KindAndLabelComeFromTheExactFileName) {
  struct Case {
    const char* path;
    ConfigFileKind kind;
    const char* label;
  };
  const Case cases[] = {
      {"/p/package.json", ConfigFileKind::package_json, "tessivar"},
      {"/p/.tvq.toml", ConfigFileKind::tvq_toml, "tessivar"},
      {"Cargo.toml", ConfigFileKind::cargo_toml, "metadata.tessivar"},
      {"/p/pyproject.toml", ConfigFileKind::pyproject_toml, "[tool.tessivar]"},
      {"/p/PyProject.toml", ConfigFileKind::pyproject_toml, "[tool.tessivar]"},
      {"/p/cargo.toml", ConfigFileKind::pyproject_toml, "[tool.tessivar]"},
      {"/p/Package.json", ConfigFileKind::pyproject_toml, "[tool.tessivar]"},
      {"/p/settings.cfg", ConfigFileKind::pyproject_toml, "[tool.tessivar]"},
      {"/p/.tvq.toml/.", ConfigFileKind::tvq_toml, "tessivar"},
      {"/p/\xff.toml", ConfigFileKind::pyproject_toml, "[tool.tessivar]"},
      {"/", ConfigFileKind::pyproject_toml, "[tool.tessivar]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(config_file_kind(c.path), c.kind) << c.path;
    EXPECT_EQ(section_label(config_file_kind(c.path)), c.label) << c.path;
  }
}

// Each refused value gives "Invalid <label>.<key>: <reason> in <path>", built here from the prefix
// p. Strings must be non-empty. Years must be four-digit integers, so a string, float or date is
// refused. paths and languages must be non-empty arrays of non-empty strings, and the ignore lists
// must be arrays of non-empty strings. Key names match exactly, so a different case or an
// underscore makes a key unknown.
TEST(ConfigFile, EveryKeyRuleRefusesWithItsMessage) {
  const char* head = "[tool.tessivar]\n";
  const std::string p = "Invalid [tool.tessivar].";
  struct Row {
    const char* body;
    std::string message;
  };
  const std::string non_empty = "expected a non-empty string";
  const std::string four_digit = "expected a four-digit integer";
  const std::string strings = "expected an array of non-empty strings";
  const std::string one = "expected at least one value";
  const std::string language =
      "expected python, javascript, typescript, rust, go, swift, bash (alias shell), c, or cpp (alias c++)";
  const Row rows[] = {
      {"owner = \"\"", "owner: " + non_empty},
      {"owner = 1", "owner: " + non_empty},
      {"owner = [\"a\"]", "owner: " + non_empty},
      {"license = \"\"", "license: " + non_empty},
      {"license = true", "license: " + non_empty},
      {"license-notice = \"\"", "license-notice: " + non_empty},
      {"license-notice = {}", "license-notice: " + non_empty},
      {"starting-year = 999", "starting-year: " + four_digit},
      {"starting-year = 10000", "starting-year: " + four_digit},
      {"starting-year = -2020", "starting-year: " + four_digit},
      {"starting-year = \"2020\"", "starting-year: " + four_digit},
      {"starting-year = 2020.0", "starting-year: " + four_digit},
      {"starting-year = 2e3", "starting-year: " + four_digit},
      {"starting-year = true", "starting-year: " + four_digit},
      {"starting-year = 2020-01-01", "starting-year: " + four_digit},
      {"paths = []", "paths: " + one},
      {"paths = \"src\"", "paths: " + strings},
      {"paths = [\"src\", \"\"]", "paths: " + strings},
      {"paths = [1]", "paths: " + strings},
      {"languages = []", "languages: " + one},
      {"languages = \"python\"", "languages: " + strings},
      {"languages = [1]", "languages: " + strings},
      {"languages = [\"Python\"]", "languages: " + language},
      {"languages = [\"python\", \"\"]", "languages: " + strings},
      {"languages = [\"python\", \"cobol\"]", "languages: " + language},
      {"ignore-files = [\"\"]", "ignore-files: " + strings},
      {"ignore-files = \"x.py\"", "ignore-files: " + strings},
      {"ignore-folders = [true]", "ignore-folders: " + strings},
      {"Owner = \"A\"", "Owner: unknown key"},
      {"starting_year = 2020", "starting_year: unknown key"},
      {"license_notice = \"N\"", "license_notice: unknown key"},
      {"colour = \"red\"", "colour: unknown key"},
      // Keys are visited in ascending byte order, not in file order.
      {"owner = \"\"\nlanguages = []", "languages: " + one},
      {"zeta = 1\nignore-files = [\"\"]", "ignore-files: " + strings},
      {"owner = \"\"\nOwner = \"x\"", "Owner: unknown key"},
  };
  TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    std::string path = dir.write("pyproject.toml", std::string(head) + row.body + "\n");
    Result<std::optional<ConfigSection>> loaded = load_config_file(path);
    ASSERT_FALSE(loaded.ok());
    // The message is matched in full, with " in " and the path after the reason.
    EXPECT_EQ(loaded.error(), p + row.message + " in " + path);
  }
}

// Values at the edges of what is accepted. A blank owner passes because only emptiness is refused.
// 1000 is the lowest four-digit year. Duplicate paths are kept, aliases map to bash and cpp in the
// given order, and ignore-files may be empty, unlike paths. A sibling table such as [project] is
// ignored.
TEST(ConfigFile, AcceptedValues) {
  TempDir dir;
  Result<std::optional<ConfigSection>> loaded =
      load(dir, "pyproject.toml",
           "[project]\nname = \"x\"\n"
           "[tool.tessivar]\n"
           "owner = \" \"\nlicense = \"MIT\"\nlicense-notice = \"N.txt\"\nstarting-year = 1000\n"
           "paths = [\"src\", \"src\"]\nlanguages = [\"shell\", \"c++\", \"python\"]\n"
           "ignore-files = []\nignore-folders = [\"gen\"]\n");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  const ConfigSection& s = **loaded;
  EXPECT_EQ(s.owner, " ");
  EXPECT_EQ(s.license, "MIT");
  EXPECT_EQ(s.license_notice, "N.txt");
  EXPECT_EQ(s.starting_year, 1000);
  EXPECT_THAT(*s.paths, ElementsAre("src", "src"));
  EXPECT_THAT(*s.languages, ElementsAre(Language::bash, Language::cpp, Language::python));
  EXPECT_THAT(*s.ignore_files, ElementsAre());
  EXPECT_THAT(*s.ignore_folders, ElementsAre("gen"));

  // A second file in a subfolder checks the upper year bound, 9999, and that keys left out stay
  // unset.
  Result<std::optional<ConfigSection>> top =
      load(dir, "other/pyproject.toml", "[tool.tessivar]\nstarting-year = 9999\n");
  ASSERT_TRUE(top.ok()) << top.error();
  EXPECT_EQ((*top)->starting_year, 9999);
  EXPECT_FALSE((*top)->owner.has_value());
}

// When the section key exists but its value is not a table, each kind reports this under its own
// label.
TEST(ConfigFile, SectionThatIsNoTable) {
  expect_errors({
      {"pyproject.toml", "[tool]\ntessivar = \"x\"\n", "Invalid [tool.tessivar]: expected a table in {p}"},
      {".tvq.toml", "[tool]\ntessivar = 3\n", "Invalid tessivar: expected a table in {p}"},
      {"Cargo.toml", "[package.metadata]\ntessivar = []\n",
       "Invalid metadata.tessivar: expected a table in {p}"},
      {"package.json", R"({"tessivar": "x"})", "Invalid tessivar: expected a table in {p}"},
      {"package.json", R"({"tessivar": [1, 2]})", "Invalid tessivar: expected a table in {p}"},
      {"package.json", R"({"tessivar": 5})", "Invalid tessivar: expected a table in {p}"},
  });
}

// When the tool table holds the section, .tvq.toml reads only that section and ignores the rest of
// the file. Otherwise the whole file is the section, so a top-level key such as tool is refused as
// unknown, and an empty file gives a present, empty section.
TEST(ConfigFile, TvqTomlUsesItsToolTableElseTheWholeFile) {
  expect_errors({
      {".tvq.toml", "[tool.other]\nx = 1\n", "Invalid tessivar.tool: unknown key in {p}"},
      {".tvq.toml", "owner = \"\"\n", "Invalid tessivar.owner: expected a non-empty string in {p}"},
  });
  TempDir dir;
  Result<std::optional<ConfigSection>> empty = load(dir, ".tvq.toml", "");
  ASSERT_TRUE(empty.ok());
  ASSERT_TRUE(empty->has_value());
  EXPECT_EQ(**empty, ConfigSection{});

  Result<std::optional<ConfigSection>> nested =
      load(dir, "a/.tvq.toml", "colour = 1\n[tool.tessivar]\nowner = \"A\"\n[other]\nx = 2\n");
  ASSERT_TRUE(nested.ok()) << nested.error();
  EXPECT_EQ((*nested)->owner, "A");

  Result<std::optional<ConfigSection>> whole =
      load(dir, "b/.tvq.toml", "owner = \"B\"\nstarting-year = 2020\n");
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ((*whole)->owner, "B");
  EXPECT_EQ((*whole)->starting_year, 2020);
}

// A missing section is not an error: the load succeeds with no value. This covers an absent
// section key, a parent key that is not a table, a JSON root that is not an object, and a name
// without a special kind and no tool section. Only a non-table under the section key itself is
// refused.
TEST(ConfigFile, FilesThatHoldNoSection) {
  const char* cases[][2] = {
      {"pyproject.toml", "[project]\nname = \"x\"\n"},
      {"pyproject.toml", "tool = 3\n"},
      {"pyproject.toml", "[tool]\nother = 1\n"},
      {"pyproject.toml", ""},
      {"PyProject.toml", "[tool.other]\n"},
      {"settings.cfg", "owner = \"A\"\n"},
      {"Cargo.toml", "[package]\nname = \"x\"\n"},
      {"Cargo.toml", "[package.metadata]\nother = 1\n"},
      {"Cargo.toml", "package = 1\n"},
      {"package.json", R"([{"tessivar": {}}])"},
      {"package.json", R"({"name": "x"})"},
      {"package.json", R"("tessivar")"},
  };
  TempDir dir;
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c[0]) + ": " + c[1]);
    Result<std::optional<ConfigSection>> loaded = load(dir, c[0], c[1]);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_FALSE(loaded->has_value());
  }
}

// Cargo.toml uses package.metadata's section and falls back to workspace.metadata's only when the
// package one is absent, even if package.metadata itself exists. An invalid package section fails
// instead of falling back. Both places report under the same label.
TEST(ConfigFile, CargoPrefersThePackageSection) {
  TempDir dir;
  Result<std::optional<ConfigSection>> workspace =
      load(dir, "a/Cargo.toml", "[workspace.metadata.tessivar]\nowner = \"W\"\n");
  ASSERT_TRUE(workspace.ok()) << workspace.error();
  EXPECT_EQ((*workspace)->owner, "W");

  Result<std::optional<ConfigSection>> both =
      load(dir, "b/Cargo.toml",
           "[package.metadata.tessivar]\nowner = \"P\"\n[workspace.metadata.tessivar]\nowner = \"W\"\n");
  ASSERT_TRUE(both.ok()) << both.error();
  EXPECT_EQ((*both)->owner, "P");

  Result<std::optional<ConfigSection>> no_key =
      load(dir, "c/Cargo.toml", "[package.metadata]\nx = 1\n[workspace.metadata.tessivar]\nowner = \"W\"\n");
  ASSERT_TRUE(no_key.ok()) << no_key.error();
  EXPECT_EQ((*no_key)->owner, "W");

  expect_errors({
      {"Cargo.toml",
       "[package.metadata.tessivar]\nowner = \"\"\n[workspace.metadata.tessivar]\nowner = \"W\"\n",
       "Invalid metadata.tessivar.owner: expected a non-empty string in {p}"},
      {"Cargo.toml", "[workspace.metadata.tessivar]\nlanguages = [\"C\"]\n",
       "Invalid metadata.tessivar.languages: expected python, javascript, typescript, rust, go, swift, bash "
       "(alias "
       "shell), c, or cpp (alias c++) in {p}"},
  });
}

// package.json's member is converted to a TOML value and then checked by the same rules, so its
// messages match those of the TOML files.
TEST(ConfigFile, PackageJsonMemberIsConvertedThenValidated) {
  TempDir dir;
  Result<std::optional<ConfigSection>> loaded = load(dir, "package.json", R"({
    "name": "x",
    "tessivar": {"owner": "J", "starting-year": 2001, "languages": ["typescript"], "ignore-files": []}
  })");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ((*loaded)->owner, "J");
  EXPECT_EQ((*loaded)->starting_year, 2001);
  EXPECT_THAT(*(*loaded)->languages, ElementsAre(Language::typescript));
  EXPECT_THAT(*(*loaded)->ignore_files, ElementsAre());

  // Conversion runs first and fails with a path-prefixed text: on a null anywhere in the member,
  // even under an unknown key next to an invalid owner, and on an unsigned integer above the
  // signed 64-bit maximum. A float, a number too large for any 64-bit integer, or a string year
  // passes conversion and is then refused by validation.
  const char* null_text = "{p}: unsupported value kind: null";
  expect_errors({
      {"package.json", R"({"tessivar": null})", null_text},
      {"package.json", R"({"tessivar": {"paths": ["a", null]}})", null_text},
      {"package.json", R"({"tessivar": {"zzz": {"a": null}, "owner": ""}})", null_text},
      {"package.json", R"({"tessivar": [null]})", null_text},
      {"package.json", R"({"tessivar": {"starting-year": 2020.0}})",
       "Invalid tessivar.starting-year: expected a four-digit integer in {p}"},
      {"package.json", R"({"tessivar": {"starting-year": 9223372036854775807}})",
       "Invalid tessivar.starting-year: expected a four-digit integer in {p}"},
      {"package.json", R"({"tessivar": {"starting-year": 9223372036854775808}})",
       "{p}: unsigned 64-bit integer 9223372036854775808 is too large for a TOML integer"},
      {"package.json", R"({"tessivar": {"starting-year": 99999999999999999999}})",
       "Invalid tessivar.starting-year: expected a four-digit integer in {p}"},
      {"package.json", R"({"tessivar": {"starting-year": "2020"}})",
       "Invalid tessivar.starting-year: expected a four-digit integer in {p}"},
      {"package.json", R"({"tessivar": {"owner": "A", "Owner": "B"}})",
       "Invalid tessivar.Owner: unknown key in {p}"},
      {"package.json", R"({"tessivar": {"paths": [], "languages": {}}})",
       "Invalid tessivar.languages: expected an array of non-empty strings in {p}"},
  });
}

// `depth` opening brackets, `inner`, then the closing ones.
std::string nested(size_t depth, const std::string& inner) {
  // For depth 2 and inner "a", with its quotes, the result is [["a"]].
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Nesting as deep as the JSON reader takes must neither exhaust the stack
// nor change which failure is reported first.
TEST(ConfigFile, DeeplyNestedPackageJsonValues) {
  constexpr size_t kDepth = 200000;
  const char* null_text = "{p}: unsupported value kind: null";
  // When conversion fails, the first failure met wins: a null nested ahead of a too-large integer
  // is reported, and a too-large integer nested ahead of a null is reported instead. When
  // conversion succeeds, validation visits keys in byte order, so ignore-files is reported before
  // owner.
  const std::string cases[][2] = {
      {R"({"tessivar": )" + nested(kDepth, "") + "}", "Invalid tessivar: expected a table in {p}"},
      {R"({"tessivar": {"paths": )" + nested(kDepth, R"("a")") + "}}",
       "Invalid tessivar.paths: expected an array of non-empty strings in {p}"},
      {R"({"tessivar": {"paths": [["a"], )" + nested(kDepth, "null") + "]}}", null_text},
      {R"({"tessivar": {"ignore-files": [[{"b": [1], "a": null}, 18446744073709551615]]}})", null_text},
      {R"({"tessivar": {"ignore-files": [[{"a": [18446744073709551615]}, null]]}})",
       "{p}: unsigned 64-bit integer 18446744073709551615 is too large for a TOML integer"},
      {R"({"tessivar": {"ignore-files": [[{"a": 1}]], "owner": ""}})",
       "Invalid tessivar.ignore-files: expected an array of non-empty strings in {p}"},
  };
  TempDir dir;
  for (const auto& [content, message] : cases) {
    SCOPED_TRACE(content.substr(0, 60));
    std::string path = dir.write("package.json", content);
    Result<std::optional<ConfigSection>> loaded = load_config_file(path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), with_path(message, path));
  }
}

// Texts that break the TOML reader's preconditions get its ordinary parse
// error; characters it cannot classify are refused before it sees them,
// unless it would stop at an error of its own before that point.
TEST(ConfigFile, TextsTheTomlReaderCannotTake) {
  expect_errors({
      {".tvq.toml", "owner = \"A\"\n[.tool]\n",
       "{p}: Error while parsing key: expected bare key starting character or string delimiter, saw '.' "
       "at line 2, column 2"},
      {"Cargo.toml", "[[[package]]]",
       "{p}: Error while parsing key: expected bare key starting character or "
       "string delimiter, saw '[' at line 1, column 3"},
      {"pyproject.toml", "a = [\n  1, # c\n  }]",
       "{p}: Error while parsing value: could not determine value type at line 3, column 3"},
      {"pyproject.toml", "a = 1980-05-27tx",
       "{p}: Error while parsing value: could not determine value type at line 1, column 5"},
      {"pyproject.toml", "a = [\xE2\x80\xA8]",
       "{p}: Error while parsing value: could not determine value type at line 1, column 6"},
      {"pyproject.toml", "[tool.tessivar]\nowner = \"J\" \xC3\xA9\n",
       "{p}: '\xC3\xA9' (U+00E9) cannot be read outside a string or comment at line 2, column 13"},
      {"pyproject.toml", "a = \n\xC3\xA9 = 1\n",
       "{p}: Error while parsing key-value pair: expected value, saw '\\n' at line 1, column 5"},
  });
  TempDir dir;
  // Non-ASCII text inside a string and a comment is allowed, and an array table and a header with
  // spaces parse. The only refusal is the unknown key x found during validation.
  Result<std::optional<ConfigSection>> loaded =
      load(dir, ".tvq.toml", "owner = \"J\u00e9 \xC3\xA9\"  # \xC3\xA9\n[[x]]\n[ y ]");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Invalid tessivar.x: unknown key in " + dir.path(".tvq.toml"))
      << "the file parses; only validation refuses it";
}

// Each read, decode or parse failure starts with the path, a colon and a space. The prefix pins
// only the start of the reader's own text, and an empty prefix just requires some text after it.
// Text that is not valid UTF-8 is refused for both TOML and JSON files, and JSON number overflow
// is refused even outside the section.
TEST(ConfigFile, ReadAndParseFailuresNameThePath) {
  TempDir dir;
  struct Case {
    const char* file;
    std::string content;
    std::string prefix;  // after "{path}: "
  };
  const Case cases[] = {
      {"pyproject.toml", "owner = \"\xff\"\n", "stream did not contain valid UTF-8"},
      {"package.json", "{\"tessivar\": {\"owner\": \"\xc3\"}}", "stream did not contain valid UTF-8"},
      {".tvq.toml", std::string("\xff\xfeo\0w\0n\0e\0r\0", 12), "stream did not contain valid UTF-8"},
      {"package.json", "{\"tessivar\": ", "[json.exception.parse_error"},
      {"package.json", "", "[json.exception.parse_error"},
      {"package.json", "{\"tessivar\": {\"starting-year\": 1e999}}",
       "[json.exception.out_of_range.406] number overflow"},
      {"package.json", "{\"name\": -1e400}", "[json.exception.out_of_range.406] number overflow"},
      {"package.json", "{\"a\"\n\xC3\xA9}",
       "[json.exception.parse_error.101] parse error at line 2, column 1"},
      {"Cargo.toml", "[package\n", ""},
      {".tvq.toml", "owner = \"A\"\nowner = \"B\"\n", ""},
      {"pyproject.toml", "[tool.tessivar]\nowner = \n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case gets its own folder, t0, t1 and so on, from its index in the array, so files with
    // the same name do not collide.
    std::string path = dir.write(std::string("t") + std::to_string(&c - cases) + "/" + c.file, c.content);
    Result<std::optional<ConfigSection>> loaded = load_config_file(path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_THAT(loaded.error(), StartsWith(path + ": " + c.prefix));
    EXPECT_GT(loaded.error().size(), path.size() + 2);
    EXPECT_TRUE(utf8::is_valid(loaded.error())) << "the reader's text may quote part of a character";
  }
  // A missing file gives the operating system's error text and code after the path.
  Result<std::optional<ConfigSection>> missing = load_config_file(dir.path("none/.tvq.toml"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), dir.path("none/.tvq.toml") + ": No such file or directory (os error 2)");
}

// An inline table that spans lines and ends with a trailing comma is TOML 1.1 syntax, so loading
// it shows the reader accepts that version.
TEST(ConfigFile, TomlOnePointOneSyntaxIsRead) {
  TempDir dir;
  Result<std::optional<ConfigSection>> loaded =
      load(dir, "pyproject.toml", "[tool]\ntessivar = {\n  owner = \"A\",\n  starting-year = 2020,\n}\n");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ((*loaded)->owner, "A");
}

TEST(ConfigFile, ConversionErrorText) {
  // A conversion failure reads as the path, a colon and a space, then the reason.
  EXPECT_EQ(conversion_error_text("a/package.json", "why"), "a/package.json: why");
}

}  // namespace
}  // namespace tvq
