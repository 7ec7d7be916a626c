// Display paths: every path the report shows is written relative to a base
// directory, with "/" as separator. A path is first brought into its lexical
// absolute form (path::make_absolute), then shown below the base, or relative
// to it with ".." steps (path::relative_path), or, failing both, in that
// absolute form. The same code serves both path grammars; only
// DisplayBase::make reads the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/lexical_path.h"

namespace tvq {

// The context from which display paths are made.
struct DisplayBase {
  std::string cwd;            // the current directory as read; empty when it could not be read
  std::string canonical_cwd;  // its canonical form, links resolved; `cwd` when that failed
  std::string base;           // what display paths are relative to: path::make_absolute of the given base
  path::Grammar grammar = path::kNativeGrammar;

  // Reads the current directory and canonicalises it; never fails (an
  // unreadable directory gives an empty `cwd`).
  static DisplayBase make(std::string_view base_path);

  // The same, from a current directory given by the caller.
  static DisplayBase with_cwd(std::string cwd, std::string canonical_cwd, std::string_view base_path,
                              path::Grammar grammar = path::kNativeGrammar);
};

// The display path of `path`: below the base, the rest (the base itself is
// the empty text); else path::relative_path to the base; else the absolute form.
// Bytes that are not UTF-8 become U+FFFD; with the windows grammar every "\"
// is written as "/".
std::string to_display_path(const DisplayBase& display_base, std::string_view path);

// Display paths for many paths in a row, each one as to_display_path gives
// it. A walk lists the files of one directory together: with the posix
// grammar, a file named in the same directory as the one before is shown as
// that directory's display path and its name, without bringing the whole
// path into its absolute form again. Everything else takes the full way.
class DisplayPathMaker {
 public:
  explicit DisplayPathMaker(const DisplayBase& display_base);

  std::string display_of(std::string_view path);

 private:
  const DisplayBase& display_base_;
  // The last name of the current directory: a path that ends in it could
  // be that directory, which is shown by its canonical form.
  std::string_view cwd_name_;
  // The directory of the path before, and its display path when it lies
  // at or below the base in valid UTF-8.
  std::string directory_;
  std::optional<std::string> directory_shown_;
};

}  // namespace tvq
