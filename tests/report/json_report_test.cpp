/*
 * Tests the JSON report. report_json renders a Report as one compact object whose nine members
 * always come in a fixed order. append_json_string escapes a single string, and its rules are
 * checked against hand-written cases and against nlohmann::json's compact dump. write_json_report
 * sends the object followed by one line break to an OutputSink and returns the sink's error.
 */
#include "report/json_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "tvq_version.h"

namespace {

// append_json_string appends to a buffer, so this wrapper starts from an empty string and returns
// just the quoted result.
std::string json_string(std::string_view text) {
  std::string out;
  tvq::append_json_string(out, text);
  return out;
}

// A sink whose every write fails.
class FailingSink final : public tvq::OutputSink {
 public:
  tvq::WriteStatus write(std::string_view) override {
    ++calls;
    // write_json_report must return this error exactly as given, with both fields.
    return tvq::WriteError{"Broken pipe (os error 32)", true};
  }
  int calls = 0;
};

TEST(JsonReport, ConfigurationErrorReport) {
  tvq::Report report = tvq::make_report("check");
  tvq::set_report_error(report, "Invalid configuration path: missing.toml", "missing.toml");
  report.config_path = "missing.toml";
  EXPECT_EQ(
      tvq::report_json(report),
      R"({"schema_version":1,"tool_version":")" TVQ_VERSION
      R"(","command":"check","config_path":"missing.toml",)"
      R"("checked":0,"changed":[],"diagnostics":[],"expected_header":null,)"
      R"("error":{"code":"TVQ900","message":"Invalid configuration path: missing.toml","path":"missing.toml"}})");

  tvq::Report bare = tvq::make_report("fix");
  tvq::set_report_error(bare, "Pass explicit paths or --folders, not both");
  EXPECT_EQ(
      tvq::report_json(bare),
      R"({"schema_version":1,"tool_version":")" TVQ_VERSION R"(","command":"fix","config_path":null,)"
      R"("checked":0,"changed":[],"diagnostics":[],"expected_header":null,)"
      R"("error":{"code":"TVQ900","message":"Pass explicit paths or --folders, not both","path":null}})");
}

TEST(JsonReport, FullReportMembersInOrder) {
  tvq::Report report = tvq::make_report("fix");
  report.config_path = ".tvq.toml";
  // 18446744073709551615 is 2^64 − 1, the largest uint64 value, so checked must be printed digit
  // for digit.
  report.checked = 18446744073709551615u;
  report.changed = {"src/a.rs", "src/b.rs"};
  report.diagnostics = {
      {"src/a.rs", 3, 1, "TVQ004", "stale copyright end year", true},
      {"src/c.rs", 1, 1, "TVQ001", "missing legal header", false},
  };
  // The line breaks inside the header must come out as \n escapes, which keeps the whole report on
  // one line.
  report.expected_header = "// Copyright (C) 2020-2025, Ada.\n//\n// Notice";
  EXPECT_EQ(
      tvq::report_json(report),
      R"({"schema_version":1,"tool_version":")" TVQ_VERSION R"(","command":"fix","config_path":".tvq.toml",)"
      R"("checked":18446744073709551615,"changed":["src/a.rs","src/b.rs"],"diagnostics":[)"
      R"({"path":"src/a.rs","line":3,"column":1,"code":"TVQ004","message":"stale copyright end year","fixable":true},)"
      R"({"path":"src/c.rs","line":1,"column":1,"code":"TVQ001","message":"missing legal header","fixable":false}],)"
      R"("expected_header":"// Copyright (C) 2020-2025, Ada.\n//\n// Notice","error":null})");
}

TEST(JsonReport, StringEscapes) {
  struct Case {
    std::string text;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"say \"hi\"\\now\t", R"("say \"hi\"\\now\t")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x0B\x1F", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"a/b\x7F", "\"a/b\x7F\""},  // solidus and DEL unchanged
      {"caf\xC3\xA9 \xE2\x80\xA8\xE2\x80\xA9 \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x80\xA8\xE2\x80\xA9 \xF0\x9F\x98\x80\""},
      {"bad\xFFpath", "\"bad\xEF\xBF\xBDpath\""},  // not UTF-8: U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

// nlohmann-json's compact dump is an independent reference for the string
// rules: every ASCII character, and a selection of multi-byte ones.
TEST(JsonReport, EscapingMatchesReferenceWriter) {
  std::vector<std::string> texts;
  // Each of the 128 ASCII characters is tested as its own one-character string.
  for (int c = 0; c < 0x80; ++c) texts.emplace_back(1, static_cast<char>(c));
  for (char32_t cp :
       {0x80u, 0xA0u, 0x7FFu, 0x800u, 0x2028u, 0x2029u, 0xFEFFu, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
    std::string text;
    tvq::utf8::append_code_point(text, cp);
    texts.push_back(text);
  }
  std::string all;
  for (const std::string& t : texts) all += t;
  // The concatenation of all the texts shows that each character is escaped the same way whatever
  // its neighbours are.
  texts.push_back(all);
  for (const std::string& t : texts) EXPECT_EQ(json_string(t), nlohmann::json(t).dump()) << t;
}

TEST(JsonReport, WriterAddsOneLineBreak) {
  tvq::Report report = tvq::make_report("check");
  tvq::StringSink out;
  EXPECT_EQ(tvq::write_json_report(report, out), std::nullopt);
  EXPECT_EQ(out.text(), tvq::report_json(report) + "\n");
  // The output is one line that a JSON reader accepts as the same record.
  nlohmann::json parsed = nlohmann::json::parse(out.text());
  // The nine members are schema_version, tool_version, command, config_path, checked, changed,
  // diagnostics, expected_header and error.
  EXPECT_EQ(parsed.size(), 9u);

  FailingSink failing;
  EXPECT_EQ(tvq::write_json_report(report, failing), (tvq::WriteError{"Broken pipe (os error 32)", true}));
  // The whole record plus its line break goes to the sink in a single write, and that first
  // failure is what gets returned.
  EXPECT_EQ(failing.calls, 1);
}

}  // namespace
