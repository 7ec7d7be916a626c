// File-system services used by every layer: whole-file reads, existence
// tests, the current directory and canonical paths. Every OS call of the
// program lives under src/platform/; nothing above it includes a system
// header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tvq::fs {

// The platform's rendering of an operating-system error code:
// "{message} (os error {code})", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int code);

// The text of a file that is not valid UTF-8, when read as text.
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// The text for an attempt to read something that is not a regular file
// (a FIFO, socket or device), which would otherwise block or never end.
inline constexpr std::string_view kNotRegularFileText = "not a regular file";

// Reads the whole file: one open, one size query, one read into a buffer of
// that size (then on to end of file), one close. Only regular files are read.
Result<std::string> read_file(const std::string& path);

// read_file into a caller's buffer that is reused from call to call (grown
// as needed, never shrunk): the bytes are valid until the buffer is next
// used. Saves an allocation, and the page faults of a fresh one, per file.
Result<std::string_view> read_file_reusing(const std::string& path, std::string& buffer);

// Reads an open descriptor to its end; `size_hint` is the expected size.
Result<std::string> read_all(int fd, size_t size_hint);

// read_file, then the bytes must be valid UTF-8 (kInvalidUtf8Text otherwise).
Result<std::string> read_text_file(const std::string& path);

// Does the path name an existing regular file, following links?
bool is_regular_file(const std::string& path);

// Does the path name an existing directory, following links?
bool is_directory(const std::string& path);

// The process's current directory.
Result<std::string> current_dir();

// The canonical absolute form of an existing path, links resolved.
Result<std::string> canonicalize(const std::string& path);

}  // namespace tvq::fs
