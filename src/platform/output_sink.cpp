/*
 * Writes each call's bytes whole to a descriptor and turns a nonzero error code into its text,
 * marking EPIPE as a broken pipe.
 */
#include "platform/output_sink.h"

#include <unistd.h>

#include <cerrno>

#include "platform/file_ops.h"

namespace tvq {

FdSink FdSink::standard_output() { return FdSink(STDOUT_FILENO); }
FdSink FdSink::standard_error() { return FdSink(STDERR_FILENO); }

WriteStatus FdSink::write(std::string_view bytes) {
  int code = fs::write_fully(fd_, bytes);
  if (code == 0) return std::nullopt;
  return WriteError{fs::os_error_text(code), code == EPIPE};
}

}  // namespace tvq
