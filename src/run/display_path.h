// Display paths: every path the report shows is written relative to a base
// directory, with "/" as separator. A path is first brought into a lexical
// absolute form (make_absolute), then shown below the base, or relative to it
// with ".." steps, or, failing both, in that absolute form. The same code
// serves both path grammars; only DisplayBase::make reads the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/path_syntax.h"

namespace tvq {

// The context from which display paths are made.
struct DisplayBase {
  std::string cwd;            // the current directory as read; empty when it could not be read
  std::string canonical_cwd;  // its canonical form, links resolved; `cwd` when that failed
  std::string base;           // what display paths are relative to: make_absolute of the given base
  path::Grammar grammar = path::kNativeGrammar;

  // Reads the current directory and canonicalises it; never fails (an
  // unreadable directory gives an empty `cwd`).
  static DisplayBase make(std::string_view base_path);

  // The same, from a current directory given by the caller.
  static DisplayBase with_cwd(std::string cwd, std::string canonical_cwd, std::string_view base_path,
                              path::Grammar grammar = path::kNativeGrammar);
};

// The lexical absolute form of `path`: a path inside `cwd` (as written or
// once rebuilt) is re-expressed under `canonical_cwd`, a relative one joined
// onto it; "." is dropped, ".." removes the name before it but never climbs
// above a root (and vanishes at the start of a relative result); verbatim
// drive and verbatim UNC prefixes become plain ones with a root, where a
// plain prefix can stand for them. A relative result whose first name would
// read as a drive ("D:x") starts with ".\". Applied to its own result it
// changes nothing. Touches no file system.
std::string make_absolute(std::string_view path, std::string_view cwd, std::string_view canonical_cwd,
                          path::Grammar grammar = path::kNativeGrammar);

// The display path of `path`: below the base, the rest (the base itself is
// the empty text); else relative_path to the base; else the absolute form.
// Bytes that are not UTF-8 become U+FFFD; with the windows grammar every "\"
// is written as "/".
std::string to_display_path(const DisplayBase& display_base, std::string_view path);

// `path` written relative to `base`, component by component, or none (a
// relative path against an absolute base, or a base with a ".." where the
// two part). An absolute path against a relative base is the path itself.
std::optional<std::string> relative_path(std::string_view path, std::string_view base,
                                         path::Grammar grammar = path::kNativeGrammar);

}  // namespace tvq
