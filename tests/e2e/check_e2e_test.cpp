// `tvq check` end to end: the real binary on real project trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "e2e/e2e_support.h"
#include "tvq_version.h"

namespace tvq::testing {
namespace {

// A header range ending at kLastYear, which the check reports as TVQ004 with the [fixable] marker.
std::string stale_years() { return "2020-" + kLastYear; }

TEST(CheckE2E, CleanProjectPrintsNothingAndExitsZero) {
  Project p;
  p.configure();
  p.write("src/a.py", mit_header("#", years_to_now(2021)) + "print(1)\n");
  p.write("src/b.py", "#!/usr/bin/env python3\n\n" + mit_header("#", years_to_now(2020)));
  // Both binaries must behave alike on the same tree: exit 0 and nothing on either stream,
  // including for a header placed after a shebang line and a blank line.
  for (const char* binary : {TVQ_BINARY, TESSIVAR_BINARY}) {
    ProcessResult r = p.run({binary, "check"});
    EXPECT_EQ(r.exit_code, 0) << binary;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

TEST(CheckE2E, FindingsGiveTheExactTextReport) {
  Project p;
  p.configure();
  p.write("src/missing.py", "print(1)\n");
  p.write("src/owner.py", mit_header("#", years_to_now(2021), "Other"));
  p.write("src/stale.py", mit_header("#", stale_years()));
  p.write("src/ok.py", mit_header("#", years_to_now(2021)));
  p.write("src/skipped.rs", "fn main() {}\n");  // not a configured language

  // Findings go to standard error, one line per file as path:line:column: code message, with the
  // fixable ones marked, followed by the expected header block. src/ok.py passes and
  // src/skipped.rs is not reported.
  ProcessResult r = p.tvq({"check"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "src/missing.py:1:1: TVQ001 missing legal header\n"
            "src/owner.py:1:1: TVQ002 copyright owner is 'Other'; expected 'Acme'\n"
            "src/stale.py:1:1: TVQ004 " +
                stale_year_message() + " [fixable]\n" + expected_python_block(2020));
  // A check run never writes a source file.
  EXPECT_EQ(p.read("src/stale.py"), mit_header("#", stale_years()));
}

TEST(CheckE2E, IgnoreFoldersMatchInAnyLetterCase) {
  // Default, configured and command-line ignore folders alike; a sibling
  // whose name only begins like an ignored folder is still checked, and
  // ignore files stay case-sensitive.
  Project p;
  p.write(".GitHub/w.py", "x = 1\n");
  p.write(".github-old/w.py", "x = 1\n");
  p.write("BUILD/gen.py", "x = 1\n");
  p.write("Vendor/lib.py", "x = 1\n");
  p.write("src/__INIT__.py", "x = 1\n");
  // The paths of the diagnostic lines, up to the blank line before the header.
  auto reported = [](const ProcessResult& r) {
    std::istringstream lines(r.err);
    std::string paths;
    for (std::string line; std::getline(lines, line) && !line.empty();)
      paths += line.substr(0, line.find(':')) + " ";
    return paths;
  };
  p.configure(current_year());
  // With the defaults, .GitHub is ignored in spite of its letter case, while .github-old, BUILD
  // and Vendor are checked.
  EXPECT_EQ(reported(p.tvq({"check"})), ".github-old/w.py BUILD/gen.py Vendor/lib.py src/__INIT__.py ");
  p.configure(current_year(), "ignore-folders = [\"build\", \"vendor/\"]\n");
  // The configured list takes the place of the defaults, so .GitHub is checked again, while build
  // and vendor/ (trailing slash allowed) now skip BUILD and Vendor.
  EXPECT_EQ(reported(p.tvq({"check"})), ".GitHub/w.py .github-old/w.py src/__INIT__.py ");
  // The command-line list, comma-separated with a leading ./ allowed, takes the place of the
  // configured one: BUILD and Vendor come back, while .GitHub and src are skipped.
  EXPECT_EQ(reported(p.tvq({"check", "--ignore-folders", "./.GITHUB,SRC"})),
            ".github-old/w.py BUILD/gen.py Vendor/lib.py ");
}

TEST(CheckE2E, JsonReportHasEveryMemberAndEscapes) {
  Project p;
  p.configure(current_year());
  p.write("a\"b.py", "x = 1\n");
  // The JSON report is one line on standard output ending in a newline. The quote in the path is
  // escaped, and the expected header holds the year y alone.
  ProcessResult r = p.tvq({"check", "--output-format", "json"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
  const std::string y = std::to_string(current_year());
  EXPECT_EQ(r.out,
            "{\"schema_version\":1,\"tool_version\":\"" TVQ_VERSION
            "\",\"command\":\"check\",\"config_path\":\".tvq.toml\","
            "\"checked\":1,\"changed\":[],\"diagnostics\":[{\"path\":\"a\\\"b.py\",\"line\":1,\"column\":1,"
            "\"code\":\"TVQ001\",\"message\":\"missing legal header\",\"fixable\":false}],"
            "\"expected_header\":\"# Copyright (C) " +
                y +
                ", Acme.\\n\\n# This program is licensed under the MIT "
                "License.\\n# See LICENSE or go to <https://opensource.org/licenses/MIT> for full license "
                "details.\\n\","
                "\"error\":null}\n");
}

TEST(CheckE2E, ConfigurationErrorWithoutConfigOption) {
  Project p;
  p.write("LICENSE", "x");
  p.write("a.py", "x = 1\n");
  p.write("out/github.txt", "earlier=1\n");
  ProcessOptions options;
  options.env["GITHUB_OUTPUT"] = p.path("out/github.txt");
  // Without any configuration the run fails as a configuration error: exit 2, config_path and the
  // error's path null, nothing checked.
  ProcessResult r = p.tvq({"check", "--output-format", "json"}, options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out,
            "{\"schema_version\":1,\"tool_version\":\"" TVQ_VERSION
            "\",\"command\":\"check\",\"config_path\":null,"
            "\"checked\":0,\"changed\":[],\"diagnostics\":[],\"expected_header\":null,\"error\":{\"code\":"
            "\"TVQ900\","
            "\"message\":\"Missing tessivar.owner; set it in project configuration or pass "
            "--owner\",\"path\":null}}\n");
  // Even on that error, empty issues and changed lists are appended to the GitHub output file
  // after what it already held.
  EXPECT_EQ(p.read("out/github.txt"), "earlier=1\nissues=[]\nchanged=[]\n");
}

// Configuration files found by the search are outside input: whatever they
// hold, the run ends with the configuration error, never with a crash.
TEST(CheckE2E, HostileConfigurationFilesAreConfigurationErrors) {
  // Two hundred thousand brackets: nesting this deep must come back as the paths validation error,
  // with the process ending normally.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const struct {
    const char* file;
    std::string content;
    const char* error;  // "{p}" stands for the file's path
  } cases[] = {
      {"package.json", R"({"tessivar": {"starting-year": 1e999}})",
       "error: {p}: [json.exception.out_of_range.406] number overflow parsing '1e999'\n"},
      {"package.json", R"({"tessivar": {"paths": )" + deep + "}}",
       "error: Invalid tessivar.paths: expected an array of non-empty strings in {p}\n"},
      {".tvq.toml", "[.tool]\n",
       "error: {p}: Error while parsing key: expected bare key starting character or string delimiter, "
       "saw '.' at line 1, column 2\n"},
      {"pyproject.toml", "[tool.tessivar]\nowner = \"A\" \xC3\xA9\n",
       "error: {p}: '\xC3\xA9' (U+00E9) cannot be read outside a string or comment at line 2, "
       "column 13\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Project p;
    p.write("LICENSE", "x");
    p.write("a.py", "x = 1\n");
    p.write(c.file, c.content);
    ProcessResult r = p.tvq({"check"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    std::string expected = c.error;
    // Each expected text holds one {p}, replaced by p.path of the file, the form in which the tool
    // names a configuration file it found.
    expected.replace(expected.find("{p}"), 3, p.path(c.file));
    EXPECT_EQ(r.err, expected);
  }
}

TEST(CheckE2E, ConfigErrorsAndTemplateErrorsNameTheConfigPathAsGiven) {
  Project p;
  // A --config path that does not exist is an error naming the path as typed, in both places of
  // the message.
  ProcessResult missing = p.tvq({"check", "--config", "missing.toml"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.err, "error: Invalid configuration path: missing.toml (missing.toml)\n");

  p.write("sub/.tvq.toml", "owner = \"Acme\"\nstarting-year = 2020\nlicense = \"MIT\"\n");
  // The file names MIT but the project has no LICENSE, so the header template cannot be built. The
  // error carries the --config path exactly as given.
  ProcessResult no_license = p.tvq({"check", "--config", "sub/.tvq.toml", "--output-format", "json"});
  EXPECT_EQ(no_license.exit_code, 2);
  EXPECT_NE(no_license.out.find("\"config_path\":\"sub/.tvq.toml\""), std::string::npos) << no_license.out;
  EXPECT_NE(no_license.out.find("\"error\":{\"code\":\"TVQ900\",\"message\":\"Unable to locate local copy of "
                                "license text.\",\"path\":\"sub/.tvq.toml\"}"),
            std::string::npos)
      << no_license.out;

  // The same template error found by the upward search: no paths at all.
  ProcessResult searched = p.tvq({"check", "--output-format", "json"}, ProcessOptions{p.path("sub"), {}});
  EXPECT_EQ(searched.exit_code, 2);
  EXPECT_NE(searched.out.find("\"config_path\":null"), std::string::npos) << searched.out;
  EXPECT_NE(searched.out.find("license text.\",\"path\":null}"), std::string::npos) << searched.out;

  // Another configuration error with --config: the path is shown, the error has none.
  p.write("bad.toml", "[tool.tessivar]\nowner = 3\n");
  ProcessResult invalid = p.tvq({"check", "--config", "bad.toml"});
  // A wrong type is reported with the key's table as written in the file, [tool.tessivar], and
  // with bad.toml as given.
  EXPECT_EQ(invalid.err, "error: Invalid [tool.tessivar].owner: expected a non-empty string in bad.toml\n");
}

TEST(CheckE2E, GithubOutputsAppendAndDirectoryIsAnError) {
  Project p;
  p.configure();
  p.write("b.py", "x\n");
  p.write("a.py", "y\n");
  ProcessOptions options;
  options.env["GITHUB_OUTPUT"] = p.path("gh");
  ProcessResult r = p.tvq({"check"}, options);
  EXPECT_EQ(r.exit_code, 1);
  // The output file is created when absent and lists a.py before b.py, though b.py was written
  // first.
  EXPECT_EQ(p.read("gh"), "issues=[\"a.py\",\"b.py\"]\nchanged=[]\n");

  Project clean;
  clean.configure();
  clean.dir().mkdir("ghdir");
  options.env["GITHUB_OUTPUT"] = clean.path("ghdir");
  // A directory as GITHUB_OUTPUT cannot be written, so the run ends with exit 2 on a project with
  // no source files.
  ProcessResult d = clean.tvq({"check"}, options);
  EXPECT_EQ(d.exit_code, 2);
  EXPECT_TRUE(d.err.starts_with("error: Unable to write GitHub Action outputs: ")) << d.err;
}

TEST(CheckE2E, BrokenPipeIsSilent) {
  Project p;
  p.configure();
  p.write("a.py", "x\n");
  ProcessOptions options;
  options.close_stdout_early = true;
  // With standard output closed early the JSON write fails. The run must exit 2 by itself, not die
  // from SIGPIPE, and print nothing to standard error.
  ProcessResult r = p.tvq({"check", "--output-format", "json"}, options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err, "");
}

TEST(CheckE2E, StaleYearIsFixableOnlyWhenTheGuardedReaderAcceptsTheFile) {
  Project p;
  p.configure();
  const std::string stale = mit_header("#", stale_years());
  p.write("real.py", stale);
  p.write("linked.py", stale);
  // linked.py gets a second hard link, other-name, and alias.py is a symbolic link to real.py.
  ASSERT_EQ(::link(p.path("linked.py").c_str(), p.path("other-name").c_str()), 0);
  ASSERT_EQ(::symlink("real.py", p.path("alias.py").c_str()), 0);

  ProcessResult r = p.tvq({"check", "alias.py", "linked.py", "real.py"});
  EXPECT_EQ(r.exit_code, 1);
  const std::string message = "TVQ004 " + stale_year_message();
  EXPECT_NE(r.err.find("alias.py:1:1: " + message + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("linked.py:1:1: " + message + "\n"), std::string::npos) << r.err;
  // Only real.py carries the [fixable] marker. alias.py points at the same bytes yet is reported
  // without it, so the marker depends on the path named, not on the content.
  EXPECT_NE(r.err.find("real.py:1:1: " + message + " [fixable]\n"), std::string::npos) << r.err;
}

TEST(CheckE2E, ReadFailureStopsTheRunAtThatFile) {
  Project p;
  p.configure();
  p.write("a.py", "x\n");
  p.write("b.py", mit_header("#", years_to_now(2020)));
  // c.py is a FIFO, not a regular file; d.py comes after it on the command line.
  ASSERT_EQ(::mkfifo(p.path("c.py").c_str(), 0644), 0);
  p.write("d.py", "x\n");
  ProcessResult r = p.tvq({"check", "--output-format", "json", "a.py", "b.py", "c.py", "d.py"});
  EXPECT_EQ(r.exit_code, 2);
  // The run stops at c.py: a.py and b.py are counted as checked, d.py never appears, and the error
  // names c.py.
  EXPECT_NE(r.out.find("\"checked\":2,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"diagnostics\":[{\"path\":\"a.py\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("d.py"), std::string::npos) << r.out;
  EXPECT_NE(
      r.out.find("\"error\":{\"code\":\"TVQ900\",\"message\":\"not a regular file\",\"path\":\"c.py\"}"),
      std::string::npos)
      << r.out;
}

TEST(CheckE2E, ManyFilesGiveTheSameReportOnOneOrSeveralProcessors) {
  Project p;
  p.configure();
  // 700 files over pkg0 to pkg6, with i % 7 picking the folder: i = 5 gives pkg5/m5.py with a
  // current header, and the 234 files with i % 3 == 0 carry a stale range.
  for (int i = 0; i < 700; ++i) {
    std::string name = "pkg" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".py";
    std::string body = i % 3 == 0   ? mit_header("#", stale_years())
                       : i % 3 == 1 ? "x\n"
                                    : mit_header("#", years_to_now(2020));
    p.write(name, body);
  }
  ProcessResult several = p.tvq({"check", "--output-format", "json"});
  ProcessResult one = p.tvq_on_one_core({"check", "--output-format", "json"});
  EXPECT_EQ(several.exit_code, 1);
  EXPECT_EQ(one.exit_code, 1);
  // The JSON reports must match byte for byte, so neither the order nor the content of the report
  // may depend on how many processors the run uses.
  EXPECT_EQ(several.out, one.out);
  EXPECT_NE(several.out.find("\"checked\":700,"), std::string::npos);
}

}  // namespace
}  // namespace tvq::testing
