// Whole-file reads, existence tests, the current directory and canonical
// paths: the questions every layer asks of the file system, answered through
// the one file-system seam (platform/file_ops.h), the system's own unless a
// caller passes another. Nothing above src/platform/ includes a system
// header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/result.h"

namespace tvq::fs {

// The text of a file that is not valid UTF-8, when read as text.
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// Reads the whole file into a caller's buffer that is reused from call to
// call (grown as needed, never shrunk): the bytes are valid until the buffer
// is next used. One open, one metadata query of the open file, one read of
// its size (more only when it changes meanwhile), one close. Only regular
// files are read (check_readable).
Result<std::string_view> read_file_reusing(const std::string& path, std::string& buffer,
                                           FileOps& ops = system_file_ops());

// read_file_reusing into a string of its own.
Result<std::string> read_file(const std::string& path, FileOps& ops = system_file_ops());

// read_file, then the bytes must be valid UTF-8 (kInvalidUtf8Text otherwise).
Result<std::string> read_text_file(const std::string& path, FileOps& ops = system_file_ops());

// Does the path name an existing regular file, following links?
bool is_regular_file(const std::string& path, FileOps& ops = system_file_ops());

// Does the path name an existing directory, following links?
bool is_directory(const std::string& path, FileOps& ops = system_file_ops());

// The process's current directory.
Result<std::string> current_dir(FileOps& ops = system_file_ops());

// The canonical absolute form of an existing path, links resolved.
Result<std::string> canonicalize(const std::string& path, FileOps& ops = system_file_ops());

}  // namespace tvq::fs
