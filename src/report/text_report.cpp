/*
 * Formats a report as text lines and hands them to two sinks through a buffering writer. Each
 * section builds its lines directly in the BlockWriter's buffer, writes once the buffer reaches
 * kBlockSize, and flushes at the end. Changed paths go to out; the error, diagnostics and expected
 * header then go to err.
 */
#include "report/text_report.h"

#include <cstdint>
#include <string>

#include "platform/line_escape.h"

namespace tvq {
namespace {

// Lines are gathered and handed to the sink in blocks of about this size,
// so that a long report costs few writes.
constexpr size_t kBlockSize = 64 * 1024;

// Collects the lines of one output and writes them in blocks.
class BlockWriter {
 public:
  // The extra capacity lets a line that pushes the buffer past kBlockSize fit before the write,
  // usually without growing.
  explicit BlockWriter(OutputSink& sink) : sink_(sink) { buffer_.reserve(kBlockSize + 1024); }

  std::string& buffer() { return buffer_; }

  // Writes the buffer once it is full.
  WriteStatus line_done() { return buffer_.size() >= kBlockSize ? flush() : std::nullopt; }

  WriteStatus flush() {
    // An empty buffer is never written, so a section with nothing to say makes no sink call.
    if (buffer_.empty()) return std::nullopt;
    WriteStatus status = sink_.write(buffer_);
    // Cleared whether or not the write succeeded.
    buffer_.clear();
    return status;
  }

 private:
  OutputSink& sink_;
  std::string buffer_;
};

WriteStatus write_changed(const Report& report, OutputSink& out) {
  if (report.changed.empty()) return std::nullopt;
  BlockWriter writer(out);
  writer.buffer() += "Updated headers:\n";
  for (const std::string& path : report.changed) {
    std::string& line = writer.buffer();
    line += "- ";
    append_line_escaped(line, path, LineField::path);
    line += '\n';
    if (WriteStatus failed = writer.line_done()) return failed;
  }
  return writer.flush();
}

WriteStatus write_problems(const Report& report, OutputSink& err) {
  BlockWriter writer(err);
  // This line is not checked against the block size; it goes out with later lines or the final
  // flush.
  if (report.error) {
    std::string& line = writer.buffer();
    line += "error: ";
    append_line_escaped(line, report.error->message, LineField::message);
    if (report.error->path) {
      line += " (";
      append_line_escaped(line, *report.error->path, LineField::path);
      line += ')';
    }
    line += '\n';
  }
  for (const Diagnostic& d : report.diagnostics) {
    std::string& line = writer.buffer();
    append_line_escaped(line, d.path, LineField::path);
    line += ':';
    line += std::to_string(d.line);
    line += ':';
    line += std::to_string(d.column);
    line += ": ";
    line += d.code;
    line += ' ';
    append_line_escaped(line, d.message, LineField::message);
    if (d.fixable) line += " [fixable]";
    line += '\n';
    if (WriteStatus failed = writer.line_done()) return failed;
  }
  // The header is written unescaped, as one block, and only after at least one diagnostic.
  if (!report.diagnostics.empty() && report.expected_header) {
    std::string& block = writer.buffer();
    block += "\nExpected header:\n\n";
    block += *report.expected_header;
    block += '\n';
  }
  return writer.flush();
}

}  // namespace

WriteStatus write_text_report(const Report& report, OutputSink& out, OutputSink& err) {
  // A failed write to out means nothing is written to err.
  if (WriteStatus failed = write_changed(report, out)) return failed;
  return write_problems(report, err);
}

}  // namespace tvq
