#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/output_sink.h"

namespace tvq::fs {

Status append_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return make_error(os_error_text(errno));
  int code = write_fully(fd, bytes);
  // A failed close can mean the bytes never reached the file (network file
  // systems report late); it counts unless an earlier error is already known.
  // EINTR leaves the descriptor closed on Linux and is not a failure.
  if (::close(fd) != 0 && code == 0 && errno != EINTR) code = errno;
  if (code != 0) return make_error(os_error_text(code));
  return Status();
}

}  // namespace tvq::fs
