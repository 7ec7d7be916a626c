// A new file under a random name in a given directory, created exclusively
// and removed again when released unless it was kept (renamed into place).
#pragma once

#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/result.h"
#include "platform/unique_fd.h"

namespace tvq::fs {

// How many names the creator tries before it gives up.
inline constexpr int kTempNameAttempts = 65536;
// How many random characters follow the prefix.
inline constexpr size_t kTempRandomChars = 6;

class TempFile {
 public:
  TempFile(FileOps& ops, UniqueFd dir, UniqueFd file, std::string name, std::string path)
      : ops_(&ops),
        dir_(std::move(dir)),
        file_(std::move(file)),
        name_(std::move(name)),
        path_(std::move(path)) {}
  // Removes the file unless kept (a failed removal is ignored), then closes it.
  ~TempFile();
  TempFile(TempFile&&) = default;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return file_.get(); }
  // The open directory that holds the file, for directory-relative calls.
  int dir() const { return dir_.get(); }
  // The file's name within dir().
  const std::string& name() const { return name_; }
  // The directory, made absolute, joined with the name; used in messages.
  const std::string& path() const { return path_; }
  // The file has been renamed into place: it is no longer removed.
  void keep() { kept_ = true; }

 private:
  FileOps* ops_;
  UniqueFd dir_;
  UniqueFd file_;
  std::string name_;
  std::string path_;
  bool kept_ = false;
};

// Creates a file in `dir` ("" or relative: against the current directory)
// named `prefix` followed by kTempRandomChars characters drawn uniformly from
// A-Z, a-z and 0-9. A name that exists is drawn again, up to
// kTempNameAttempts names. Errors read "{system text} at path {quoted path}"
// naming the file that could not be created, or "too many temporary files
// exist at path {quoted directory}".
Result<TempFile> create_temp_file(FileOps& ops, std::string_view dir, std::string_view prefix);

// "{text} at path {quoted path}", the form of the creator's errors and of a
// failed write into the file it made.
Error error_at_path(std::string_view text, std::string_view path);

// A path as a quoted, escaped string: "\" and "\"" are escaped, control
// characters and bytes that are not UTF-8 are written as escapes.
std::string quote_path(std::string_view path);

}  // namespace tvq::fs
