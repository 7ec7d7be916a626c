/*
 * Whole-file reads and file-kind questions, each answered by delegating to a FileOps object. Both
 * readers share open_readable, which opens the path, queries metadata of the open handle, and
 * rejects what check_readable refuses before any byte is read; the size it records then sizes the
 * read. read_text_file adds a UTF-8 check on top of read_file.
 */
#include "platform/fs.h"

#include <cstdint>
#include <utility>

#include "platform/unique_fd.h"
#include "platform/utf8.h"

namespace tvq::fs {
namespace {

// A regular file opened for reading, and its size.
struct OpenedFile {
  UniqueFd fd;
  uint64_t size = 0;
};

Result<OpenedFile> open_readable(const std::string& path, FileOps& ops) {
  Result<UniqueFd> opened = ops.open_read(path);
  if (!opened.ok()) return std::move(opened).take_error();
  // Querying the open handle rather than the path ties the checked metadata to the file actually
  // read, even if the path is replaced meanwhile.
  Result<FileMeta> meta = ops.handle_meta(opened->get());
  if (!meta.ok()) return std::move(meta).take_error();
  if (Status readable = check_readable(*meta); !readable.ok()) return make_error(readable.error());
  return OpenedFile{std::move(opened).value(), meta->size};
}

}  // namespace

Result<std::string_view> read_file_reusing(const std::string& path, std::string& buffer, FileOps& ops) {
  Result<OpenedFile> file = open_readable(path, ops);
  if (!file.ok()) return std::move(file).take_error();
  return ops.read_into(file->fd.get(), file->size, buffer);
}

Result<std::string> read_file(const std::string& path, FileOps& ops) {
  Result<OpenedFile> file = open_readable(path, ops);
  if (!file.ok()) return std::move(file).take_error();
  return ops.read_to_end(file->fd.get(), file->size);
}

Result<std::string> read_text_file(const std::string& path, FileOps& ops) {
  Result<std::string> bytes = read_file(path, ops);
  // A failed read is returned unchanged, keeping its own error rather than the UTF-8 one.
  if (!bytes.ok()) return bytes;
  if (!utf8::is_valid(*bytes)) return make_error(std::string(kInvalidUtf8Text));
  return bytes;
}

bool is_regular_file(const std::string& path, FileOps& ops) {
  Result<FileMeta> meta = ops.followed_meta(path);
  return meta.ok() && meta->is_regular();
}

bool is_directory(const std::string& path, FileOps& ops) {
  Result<FileMeta> meta = ops.followed_meta(path);
  return meta.ok() && meta->is_directory();
}

Result<std::string> current_dir(FileOps& ops) { return ops.current_dir(); }

Result<std::string> canonicalize(const std::string& path, FileOps& ops) { return ops.canonical_path(path); }

}  // namespace tvq::fs
