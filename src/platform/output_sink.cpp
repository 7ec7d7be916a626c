#include "platform/output_sink.h"

#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"

namespace tvq {

int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // a device that takes nothing would loop forever
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

FdSink FdSink::standard_output() { return FdSink(STDOUT_FILENO); }
FdSink FdSink::standard_error() { return FdSink(STDERR_FILENO); }

WriteStatus FdSink::write(std::string_view bytes) {
  int code = write_fully(fd_, bytes);
  if (code == 0) return std::nullopt;
  return WriteError{fs::os_error_text(code), code == EPIPE};
}

}  // namespace tvq
