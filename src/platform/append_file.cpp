#include "platform/append_file.h"

#include <utility>

#include "platform/file_ops.h"

namespace tvq::fs {

Status append_file(const std::string& path, std::string_view bytes) {
  FileOps& ops = system_file_ops();
  Result<UniqueFd> opened = ops.open_append(path);
  if (!opened.ok()) return std::move(opened).take_error();
  Status written = ops.write_all(opened->get(), bytes);
  // A failed close counts unless an earlier error is already known.
  Status closed = ops.close(std::move(opened).value());
  return written.ok() ? closed : written;
}

}  // namespace tvq::fs
