#include "analysis/header_template.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace {

using tvq::HeaderTemplateInputs;
using tvq::testing::TempDir;

// Current year passed explicitly to every build_header_template call; year checks and the year
// range in headers are measured against it, so results never depend on the clock.
constexpr int32_t kCurrentYear = 2026;

// Builds one expected notice in the two-line form the header builder emits: the license name
// closes the first sentence, the URL sits in angle brackets on the second line, and each line ends
// in a line feed.
std::string notice(std::string_view name, std::string_view url) {
  return "This program is licensed under the " + std::string(name) + ".\nSee LICENSE or go to <" +
         std::string(url) + "> for full license details.\n";
}

// Fixture whose LICENSE file exists for the test's lifetime, so inputs from with_license pass the
// license-file check unless a test replaces the path.
class HeaderTemplateTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Declared after dir_ because members are initialised in declaration order; the string returned
  // by dir_.write is then used as the license file path.
  std::string license_file_ = dir_.write("LICENSE", "license text\n");

  // Returns inputs that pass the year, owner and license-file checks; the identifier is copied in
  // without validation, so tests can feed invalid ones through the same path.
  HeaderTemplateInputs with_license(std::string_view id) const {
    HeaderTemplateInputs in;
    in.owner = "Acme Corp";
    in.starting_year = 2020;
    in.license = id;
    in.license_file = license_file_;
    return in;
  }
};

// ---- Notices from the license documents -------------------------------------------------------

struct LicenseCase {
  // Identifier given to build_header_template; the name generator below also turns it into the
  // test instance name.
  const char* id;
  // Expected notices in the exact order the result lists them, not just as a set.
  std::vector<std::string> notices;
};

class LicenseNoticesTest : public HeaderTemplateTest, public ::testing::WithParamInterface<LicenseCase> {};

// Compares the whole notice list, so both content and order matter: per the test name, variants
// from the legacy names come before those from the current list.
TEST_P(LicenseNoticesTest, LegacyVariantsFirstThenNewCurrentOnes) {
  auto result = tvq::build_header_template(with_license(GetParam().id), kCurrentYear);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->notices, GetParam().notices);
}

// The LGPL case shows two names crossed with two URLs. KiCad-libraries-exception is found only in
// the legacy table, and ALGLIB-Documentation has an empty URL list in the current table yet still
// yields one notice.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, LicenseNoticesTest,
    ::testing::Values(
        LicenseCase{"MIT",
                    {notice("MIT License", "https://opensource.org/licenses/MIT"),
                     notice("MIT License", "https://opensource.org/license/mit/"),
                     notice("MIT License", "http://opensource.org/licenses/MIT")}},
        LicenseCase{"Apache-2.0",
                    {notice("Apache License 2.0", "https://www.apache.org/licenses/LICENSE-2.0"),
                     notice("Apache License 2.0", "https://opensource.org/licenses/Apache-2.0"),
                     notice("Apache License 2.0", "https://opensource.org/license/apache-2-0")}},
        LicenseCase{"LGPL-2.1+",
                    {notice("GNU Library General Public License v2.1 or later",
                            "https://www.gnu.org/licenses/old-licenses/lgpl-2.1-standalone.html"),
                     notice("GNU Library General Public License v2.1 or later",
                            "https://opensource.org/licenses/LGPL-2.1"),
                     notice("GNU Lesser General Public License v2.1 or later",
                            "https://www.gnu.org/licenses/old-licenses/lgpl-2.1-standalone.html"),
                     notice("GNU Lesser General Public License v2.1 or later",
                            "https://opensource.org/licenses/LGPL-2.1")}},
        LicenseCase{"KiCad-libraries-exception",
                    {notice("KiCad Libraries Exception", "https://www.kicad.org/libraries/license/")}},
        LicenseCase{"0BSD",
                    {notice("BSD Zero Clause License", "http://landley.net/toybox/license.html"),
                     notice("BSD Zero Clause License", "https://opensource.org/licenses/0BSD")}},
        LicenseCase{
            "ALGLIB-Documentation",
            {notice("ALGLIB Documentation License", "https://spdx.org/licenses/ALGLIB-Documentation.html")}},
        // A deprecated identifier is looked up like any other.
        LicenseCase{
            "GPL-2.0+",
            {notice("GNU General Public License v2.0 or later",
                    "https://www.gnu.org/licenses/old-licenses/gpl-2.0-standalone.html"),
             notice("GNU General Public License v2.0 or later", "https://opensource.org/licenses/GPL-2.0")}},
        // Names with non-ASCII characters are written as they are.
        LicenseCase{"LiLiQ-P-1.1",
                    {notice("Licence Libre du Qu\u00e9bec \u2013 Permissive version 1.1",
                            "https://forge.gouv.qc.ca/licence/fr/liliq-v1-1/"),
                     notice("Licence Libre du Qu\u00e9bec \u2013 Permissive version 1.1",
                            "http://opensource.org/licenses/LiLiQ-P-1.1"),
                     notice("Licence Libre du Qu\u00e9bec \u2013 Permissive version 1.1",
                            "https://forge.gouv.qc.ca/licence/liliq-p/")}}),
    [](const auto& info) {
      std::string name;
      // gtest instance names allow only letters, digits and underscores, so any other byte becomes
      // '_' (LGPL-2.1+ becomes LGPL_2_1_); the unsigned char cast keeps std::isalnum defined for
      // bytes above 0x7F.
      for (char c : std::string(info.param.id)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Only the first notice appears in expected_header; the other MIT variants stay in notices for
// matching.
TEST_F(HeaderTemplateTest, MitTemplateShowsTheLegacyNotice) {
  auto result = tvq::build_header_template(with_license("MIT"), kCurrentYear);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->owner, "Acme Corp");
  EXPECT_EQ(result->first_year, 2020);
  EXPECT_EQ(result->current_year, 2026);
  // A starting year earlier than the current one gives a range from the <FILE_CREATION_YEAR>
  // placeholder to the current year, then a blank line and the notice.
  EXPECT_EQ(result->expected_header,
            "Copyright (C) <FILE_CREATION_YEAR>-2026, Acme Corp.\n\n"
            "This program is licensed under the MIT License.\n"
            "See LICENSE or go to <https://opensource.org/licenses/MIT> for full license details.\n");
  // Python rendering prefixes each text line with '# ' but leaves the blank separator line empty,
  // with no marker.
  EXPECT_EQ(tvq::render_header_comment(result->expected_header, tvq::Language::python),
            "# Copyright (C) <FILE_CREATION_YEAR>-2026, Acme Corp.\n"
            "\n"
            "# This program is licensed under the MIT License.\n"
            "# See LICENSE or go to <https://opensource.org/licenses/MIT> for full license details.\n");
}

TEST_F(HeaderTemplateTest, InvalidIdentifiers) {
  for (const char* id :
       {"mit", "MIT OR Apache-2.0", "Mit", "MIT ", "NoSuchLicense", "KiCad-libraries-exceptio"}) {
    auto result = tvq::build_header_template(with_license(id), kCurrentYear);
    ASSERT_FALSE(result.ok()) << id;
    EXPECT_EQ(result.error(), "Invalid license identifier: " + std::string(id));
    // An unknown identifier is an input error, not a missing file, and is_license_file_missing
    // must tell the two apart from the message alone.
    EXPECT_FALSE(tvq::is_license_file_missing(result.error()));
  }
}

// The path must name an existing regular file after links are followed. The same message appears
// for an unknown identifier, so this check comes before the identifier lookup.
TEST_F(HeaderTemplateTest, LicenseFileMustBeAnExistingRegularFile) {
  const std::string message = "Unable to locate local copy of license text.";
  std::string directory = dir_.mkdir("sub/LICENSE");
  std::string dangling = dir_.path("dangling");
  // A symbolic link whose target does not exist, which must fail like a missing file.
  std::filesystem::create_symlink(dir_.path("nowhere"), dangling);
  for (const std::string& path : {dir_.path("missing/LICENSE"), directory, dangling}) {
    for (const char* id : {"MIT", "NoSuchLicense"}) {
      auto in = with_license(id);
      in.license_file = path;
      auto result = tvq::build_header_template(in, kCurrentYear);
      ASSERT_FALSE(result.ok()) << path << " " << id;
      EXPECT_EQ(result.error(), message);
      EXPECT_TRUE(tvq::is_license_file_missing(result.error()));
    }
  }
  // A link to the file counts; the content is never read.
  std::string link = dir_.path("link");
  // The link points to an empty file; acceptance shows that only the file's kind is checked.
  std::filesystem::create_symlink(dir_.write("empty", ""), link);
  auto in = with_license("MIT");
  in.license_file = link;
  EXPECT_TRUE(tvq::build_header_template(in, kCurrentYear).ok());
}

// ---- Year and owner checks ---------------------------------------------------------------------

struct CheckCase {
  // The cases show the accepted range is 1000 through kCurrentYear inclusive.
  int32_t starting_year;
  const char* owner;
  const char* error;  // nullptr: accepted
};

class YearOwnerTest : public HeaderTemplateTest, public ::testing::WithParamInterface<CheckCase> {};

// The license file is made missing on purpose, so inputs that pass the year and owner checks still
// fail, with the license message. This shows the order: year first, then owner, then license file,
// stopping at the first failure.
TEST_P(YearOwnerTest, ChecksInOrder) {
  auto in = with_license("MIT");
  in.starting_year = GetParam().starting_year;
  in.owner = GetParam().owner;
  const std::string missing = dir_.path("no-such-LICENSE");
  in.license_file = missing;  // the license check comes last
  auto result = tvq::build_header_template(in, kCurrentYear);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            GetParam().error ? GetParam().error : "Unable to locate local copy of license text.");
  // is_license_file_missing is true only for the license-file message, never for year or owner
  // errors.
  EXPECT_EQ(tvq::is_license_file_missing(result.error()), GetParam().error == nullptr);
}

// Boundaries: 999 and one past the current year fail, while 1000 and the current year pass. An
// empty owner, or a line feed or carriage return anywhere in it, fails; tabs and non-ASCII letters
// pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, YearOwnerTest,
    ::testing::Values(CheckCase{999, "Acme", "Invalid first copyright year: 999"},
                      CheckCase{2027, "Acme", "Invalid first copyright year: 2027"},
                      CheckCase{-5, "Acme", "Invalid first copyright year: -5"},
                      CheckCase{0, "", "Invalid first copyright year: 0"},  // year before owner
                      CheckCase{1000, "Acme", nullptr}, CheckCase{2026, "Acme", nullptr},
                      CheckCase{2020, "", "Please specify a single-line copyright owner"},
                      CheckCase{2020, "Acme\nCorp", "Please specify a single-line copyright owner"},
                      CheckCase{2020, "Acme\rCorp", "Please specify a single-line copyright owner"},
                      CheckCase{2020, "Acme\n", "Please specify a single-line copyright owner"},
                      CheckCase{2020, "Acme\tCorp", nullptr},
                      CheckCase{2020, "Zo\u00eb \u00c5berg", nullptr}));

// When the starting year equals the current year, the header shows that single year with no
// placeholder; when it is earlier, it shows the placeholder range. The owner, tab and non-ASCII
// bytes included, reaches both the result and the header unchanged.
TEST_F(HeaderTemplateTest, YearsTextAndOwnerCopiedUnchanged) {
  auto in = with_license("0BSD");
  in.owner = "Zo\u00eb\tAcme";
  in.starting_year = kCurrentYear;
  auto same = tvq::build_header_template(in, kCurrentYear);
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(same->owner, "Zo\u00eb\tAcme");
  EXPECT_TRUE(same->expected_header.starts_with("Copyright (C) 2026, Zo\u00eb\tAcme.\n\nThis program"));

  in.starting_year = 1000;
  auto earlier = tvq::build_header_template(in, kCurrentYear);
  ASSERT_TRUE(earlier.ok()) << earlier.error();
  EXPECT_EQ(earlier->first_year, 1000);
  EXPECT_TRUE(
      earlier->expected_header.starts_with("Copyright (C) <FILE_CREATION_YEAR>-2026, Zo\u00eb\tAcme.\n\n"));
}

// ---- Custom notice file ------------------------------------------------------------------------

struct NoticeCase {
  const char* name;
  // Raw bytes written to the NOTICE file; they may be CRLF, lack a final line feed, or be invalid
  // UTF-8.
  std::string bytes;
  std::string notice;  // the one notice, or the error message when `error`
  bool error = false;
};

class CustomNoticeTest : public HeaderTemplateTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(CustomNoticeTest, ReadNormalisedAndUncommented) {
  HeaderTemplateInputs in;
  in.owner = "Acme";
  in.starting_year = 2026;
  const std::string missing = dir_.path("no-such-LICENSE");
  in.license_file = missing;  // not needed for a custom notice
  std::string path = dir_.write("NOTICE", GetParam().bytes);
  in.license_notice = path;
  auto result = tvq::build_header_template(in, kCurrentYear);
  if (GetParam().error) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), GetParam().notice);
    return;
  }
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->notices, std::vector<std::string>{GetParam().notice});
  EXPECT_EQ(result->expected_header, "Copyright (C) 2026, Acme.\n\n" + GetParam().notice);
}

// CRLF pairs and lone CRs become line feeds. A leading '#' and the space after it are removed from
// each line, and a lone '#' becomes an empty line. Leading and trailing blank lines are kept. With
// a byte-order mark in front, the bytes come back unchanged, '#' included. Text left with only
// whitespace, Unicode spaces included, is an error, and invalid UTF-8 surfaces the reader's own
// message.
INSTANTIATE_TEST_SUITE_P(
    Files, CustomNoticeTest,
    ::testing::Values(NoticeCase{"HashComments", "# Licensed under X.\n#\n# See LICENSE.\n",
                                 "Licensed under X.\n\nSee LICENSE.\n"},
                      NoticeCase{"CrLf", "# Licensed under X.\r\n#\r\n# See LICENSE.\r\n",
                                 "Licensed under X.\n\nSee LICENSE.\n"},
                      NoticeCase{"LoneCr", "Line one.\rLine two.\r", "Line one.\nLine two.\n"},
                      NoticeCase{"NoFinalLineFeed", "# Licensed under X.", "Licensed under X."},
                      NoticeCase{"BlankLinesKept", "\n\nText.\n\n\n", "\n\nText.\n\n\n"},
                      NoticeCase{"ByteOrderMarkKept", "\xEF\xBB\xBF# Text.\n", "\xEF\xBB\xBF# Text.\n"},
                      NoticeCase{"OnlyBlanksAndMarks", " \n\t\n#\n# \n#\t\n\n",
                                 "Custom license notice must contain non-empty text.", true},
                      NoticeCase{"OnlyUnicodeSpace", "# \u3000\u00a0\n\u2028",
                                 "Custom license notice must contain non-empty text.", true},
                      NoticeCase{"Empty", "", "Custom license notice must contain non-empty text.", true},
                      NoticeCase{"NotUtf8", "Licensed \xFF\n", "stream did not contain valid UTF-8", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing path and a directory both give the notice-location message, which
// is_license_file_missing also counts as a missing file.
TEST_F(HeaderTemplateTest, CustomNoticeMustBeAnExistingRegularFile) {
  HeaderTemplateInputs in;
  in.owner = "Acme";
  in.starting_year = 2026;
  for (const std::string& path : {dir_.path("missing"), dir_.mkdir("folder")}) {
    in.license_notice = path;
    auto result = tvq::build_header_template(in, kCurrentYear);
    ASSERT_FALSE(result.ok()) << path;
    EXPECT_EQ(result.error(), "Unable to locate the text of the license notice.");
    EXPECT_TRUE(tvq::is_license_file_missing(result.error()));
  }
}

// Rendering adds no line break of its own, so a notice without a final line feed yields a Rust
// comment that ends without one too.
TEST_F(HeaderTemplateTest, NoticeWithoutFinalLineFeedRendersWithoutOne) {
  HeaderTemplateInputs in;
  in.owner = "Acme";
  in.starting_year = 2026;
  std::string path = dir_.write("NOTICE", "# Licensed under X.");
  in.license_notice = path;
  auto result = tvq::build_header_template(in, kCurrentYear);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(tvq::render_header_comment(result->expected_header, tvq::Language::rust),
            "// Copyright (C) 2026, Acme.\n\n// Licensed under X.");
}

// A non-empty identifier takes precedence and the notice path is never opened. An empty identifier
// falls through to the notice. With neither usable, the message names both arguments.
TEST_F(HeaderTemplateTest, IdentifierWinsOverNoticeAndEmptyIdentifierDoesNot) {
  auto in = with_license("MIT");
  const std::string missing_notice = dir_.path("missing-notice");
  in.license_notice = missing_notice;  // never looked at
  ASSERT_TRUE(tvq::build_header_template(in, kCurrentYear).ok());

  in.license = "";  // an empty identifier counts as none
  auto result = tvq::build_header_template(in, kCurrentYear);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Unable to locate the text of the license notice.");

  // An empty identifier with no notice counts the same as giving neither.
  in.license_notice.reset();
  result = tvq::build_header_template(in, kCurrentYear);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "One of the following args needs to be specified: 'license', 'license-notice'");

  in.license.reset();
  result = tvq::build_header_template(in, kCurrentYear);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "One of the following args needs to be specified: 'license', 'license-notice'");
}

}  // namespace
