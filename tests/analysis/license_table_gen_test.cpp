// The build-time compiler of the license documents: a broken document must
// stop the build with a message that names the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support/file_contents.h"
#include "test_support/process.h"
#include "test_support/temp_dir.h"

namespace {

using tvq::testing::TempDir;

// A minimal valid current list: entries need not be sorted, and an empty seeAlso array is allowed.
constexpr const char* kGoodCurrent = R"({"licenses": [
  {"licenseId": "B", "name": "Bee", "seeAlso": ["https://b"]},
  {"licenseId": "A", "name": "Ay", "seeAlso": []}
]})";
// The legacy document keys entries by identifier inside an object, unlike the current list's
// array.
constexpr const char* kGoodLegacy = R"({"licenses": {"A": {"name": "Old Ay", "urls": ["https://a"]}}})";

// Outcome of one generator run: exit status, captured standard error, and the output file's
// contents.
struct GenRun {
  int status;  // -1 when killed by a signal
  std::string stderr_text;
  std::string output;
};

// Writes both documents, removes any earlier output so a previous run's file cannot be read as
// this run's, then runs the generator with the two input paths and the output path.
GenRun run_generator(const TempDir& dir, std::string_view current, std::string_view legacy) {
  std::string current_path = dir.write("current.json", current);
  std::string legacy_path = dir.write("legacy.json", legacy);
  std::string output = dir.path("out.cpp");
  std::filesystem::remove(output);
  tvq::testing::ProcessResult r =
      tvq::testing::run_process({TVQ_LICENSE_TABLE_GEN, current_path, legacy_path, output});
  // The output is read back even when the run fails; BrokenDocumentTest expects it to be empty
  // then.
  return {r.exit_code, std::move(r.err), tvq::testing::slurp(output)};
}

TEST(LicenseTableGen, WellFormedDocumentsCompile) {
  TempDir dir;
  GenRun run = run_generator(dir, kGoodCurrent, kGoodLegacy);
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  // Names appear in the generated source as string_view literals with the sv suffix.
  EXPECT_NE(run.output.find("\"Bee\"sv"), std::string::npos);
  EXPECT_NE(run.output.find("\"Old Ay\"sv"), std::string::npos);
}

TEST(LicenseTableGen, EntriesThatCannotBeFoundArePassedOver) {
  TempDir dir;
  // Not an object, no identifier, a non-string identifier, and a later entry
  // of an identifier already seen: none of them is read, so none is checked.
  GenRun run = run_generator(dir, R"({"licenses": [
    {"licenseId": "A", "name": "Ay", "seeAlso": []},
    "text", 7, null,
    {"name": 1, "seeAlso": 2},
    {"licenseId": 5, "name": 1},
    {"licenseId": "A", "name": 3, "seeAlso": "x"}
  ]})",
                             kGoodLegacy);
  // A zero status shows that entries the lookup can never reach are skipped rather than reported
  // as broken.
  EXPECT_EQ(run.status, 0) << run.stderr_text;
}

// A null current or legacy field means the good document is used for that side, so each case
// breaks exactly one document.
struct BrokenCase {
  const char* name;
  const char* current;
  const char* legacy;
  const char* message;
};

class BrokenDocumentTest : public ::testing::TestWithParam<BrokenCase> {};

// A failure must label the document as broken, include the specific message, write no output file,
// and leave no '.partial' file behind.
TEST_P(BrokenDocumentTest, FailsWithMessageAndNoOutput) {
  TempDir dir;
  const BrokenCase& c = GetParam();
  GenRun run = run_generator(dir, c.current ? c.current : kGoodCurrent, c.legacy ? c.legacy : kGoodLegacy);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.stderr_text.find("broken license document"), std::string::npos) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find(c.message), std::string::npos) << run.stderr_text;
  EXPECT_TRUE(run.output.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path("out.cpp.partial")));
}

// Parse errors name the file; shape errors name the identifier and field. URL items are counted
// from zero, so the second item is item 1. A missing 'name' reads the same as a non-string one,
// and a top-level array counts as 'licenses' not being an array.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenDocumentTest,
    ::testing::Values(
        BrokenCase{"NotJson", "{\"licenses\": [", nullptr, "current.json: not valid JSON"},
        BrokenCase{"NotUtf8", "{\"licenses\": [{\"licenseId\": \"\xFF\"}]}", nullptr, "not valid JSON"},
        BrokenCase{"LicensesMissing", "{}", nullptr, "\"licenses\" is not an array"},
        BrokenCase{"LicensesNotArray", "{\"licenses\": {}}", nullptr, "\"licenses\" is not an array"},
        BrokenCase{"TopLevelArray", "[]", nullptr, "\"licenses\" is not an array"},
        BrokenCase{"NameNotString", R"({"licenses": [{"licenseId": "X", "name": 1, "seeAlso": []}]})",
                   nullptr, "license \"X\": \"name\" is not a string"},
        BrokenCase{"NameMissing", R"({"licenses": [{"licenseId": "X", "seeAlso": []}]})", nullptr,
                   "license \"X\": \"name\" is not a string"},
        BrokenCase{"UrlsNotArray", R"({"licenses": [{"licenseId": "X", "name": "x", "seeAlso": "u"}]})",
                   nullptr, "license \"X\": \"seeAlso\" is not an array"},
        BrokenCase{"UrlItemNotString",
                   R"({"licenses": [{"licenseId": "X", "name": "x", "seeAlso": ["u", 2]}]})", nullptr,
                   "license \"X\": \"seeAlso\" item 1 is not a string"},
        BrokenCase{"LegacyNotJson", nullptr, "nope", "legacy.json: not valid JSON"},
        BrokenCase{"LegacyLicensesNotObject", nullptr, R"({"licenses": []})",
                   "\"licenses\" is not an object"},
        BrokenCase{"LegacyEntryNotObject", nullptr, R"({"licenses": {"Y": []}})",
                   "license \"Y\": entry is not an object"},
        BrokenCase{"LegacyUrlsNotArray", nullptr, R"({"licenses": {"Y": {"name": "y", "urls": {}}}})",
                   "license \"Y\": \"urls\" is not an array"},
        BrokenCase{"LegacyUrlItemNotString", nullptr, R"({"licenses": {"Y": {"name": "y", "urls": [null]}}})",
                   "license \"Y\": \"urls\" item 0 is not a string"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
