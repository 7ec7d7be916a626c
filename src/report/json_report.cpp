/*
 * Serialises a report to compact JSON by appending to one string. Every string value goes through
 * append_json_string, which checks UTF-8 first and escapes either the text or its lossy form. The
 * per-record helpers write members in the report's declaration order, with null for absent
 * optionals and for a missing error. write_json_report adds the trailing line break and makes a
 * single sink write.
 */
#include "report/json_report.h"

#include <cstdint>

#include "platform/utf8.h"

namespace tvq {
namespace {

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Start of the bytes not yet copied; unescaped bytes are copied as runs, not one by one.
  size_t plain_from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Bytes at or above 0x80 pass here, so multibyte UTF-8 sequences are copied unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  // Copies the run after the last escaped byte, or the whole text when nothing needed escaping.
  out.append(text, plain_from, text.size() - plain_from);
}

void append_optional_string(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

void append_diagnostic(std::string& out, const Diagnostic& d) {
  out += "{\"path\":";
  append_json_string(out, d.path);
  out += ",\"line\":";
  out += std::to_string(d.line);
  out += ",\"column\":";
  out += std::to_string(d.column);
  out += ",\"code\":";
  append_json_string(out, d.code);
  out += ",\"message\":";
  append_json_string(out, d.message);
  out += d.fixable ? ",\"fixable\":true}" : ",\"fixable\":false}";
}

void append_error(std::string& out, const std::optional<ReportError>& error) {
  if (!error) {
    out += "null";
    return;
  }
  out += "{\"code\":";
  append_json_string(out, error->code);
  out += ",\"message\":";
  append_json_string(out, error->message);
  out += ",\"path\":";
  // The error's path is null when absent, as other optional members are.
  append_optional_string(out, error->path);
  out += '}';
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  // Valid text is escaped without a copy; only invalid text pays for building the lossy string.
  if (utf8::is_valid(text)) {
    append_escaped(out, text);
  } else {
    append_escaped(out, utf8::to_lossy(text));
  }
  out += '"';
}

std::string report_json(const Report& report) {
  std::string out;
  // Roughly what each diagnostic takes, so that large reports grow once.
  out.reserve(256 + report.diagnostics.size() * 128 + report.changed.size() * 48 +
              (report.expected_header ? report.expected_header->size() : 0));
  out += "{\"schema_version\":";
  out += std::to_string(report.schema_version);
  out += ",\"tool_version\":";
  append_json_string(out, report.tool_version);
  out += ",\"command\":";
  append_json_string(out, report.command);
  out += ",\"config_path\":";
  append_optional_string(out, report.config_path);
  out += ",\"checked\":";
  out += std::to_string(report.checked);
  out += ",\"changed\":";
  append_json_string_array(out, report.changed);
  out += ",\"diagnostics\":[";
  // The comma goes before every element but the first, so no diagnostics gives "[]".
  for (size_t i = 0; i < report.diagnostics.size(); ++i) {
    if (i != 0) out += ',';
    append_diagnostic(out, report.diagnostics[i]);
  }
  out += "],\"expected_header\":";
  append_optional_string(out, report.expected_header);
  out += ",\"error\":";
  append_error(out, report.error);
  out += '}';
  return out;
}

WriteStatus write_json_report(const Report& report, OutputSink& out) {
  // One write: the line break, last, is written only after the whole object.
  std::string text = report_json(report);
  text += '\n';
  return out.write(text);
}

}  // namespace tvq
