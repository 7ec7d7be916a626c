// Where reports are written: a byte sink that stops at its first failed
// write and says why. The report writers compose their text and hand it to
// a sink; the program entry gives them standard output and standard error,
// tests give them strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvq {

// A failed write: the platform's description of the error and whether the
// reading end of a pipe went away (which the program entry keeps silent).
struct WriteError {
  std::string message;  // "{} (os error {})"
  bool broken_pipe = false;

  bool operator==(const WriteError&) const = default;
};

// Nothing, or the first write error.
using WriteStatus = std::optional<WriteError>;

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes every byte, or stops at the first failure; what was written stays.
  virtual WriteStatus write(std::string_view bytes) = 0;
};

// A sink over an open file descriptor, unbuffered: every call writes its
// bytes whole (fs::write_fully).
class FdSink final : public OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  static FdSink standard_output();
  static FdSink standard_error();

  WriteStatus write(std::string_view bytes) override;

 private:
  int fd_;
};

// A sink that collects everything in memory.
class StringSink final : public OutputSink {
 public:
  WriteStatus write(std::string_view bytes) override {
    text_.append(bytes);
    return std::nullopt;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace tvq
