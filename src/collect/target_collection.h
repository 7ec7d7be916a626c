// Target file collection: turns the settings' paths into the set of source
// files a run inspects. A named file is taken as typed, a named directory is
// walked depth first; every file found must pass the language filter, the
// ignore-files test (exact file name) and the ignore-folders test (whole
// components of the path key, letter case folded with the full Unicode
// lowercase mapping on both sides), and a file reached twice is kept once, in
// the form in which it was reached first. Only metadata and listings are read.
// The system resolves a ".." after a symbolic link physically, so where a
// ".." of a given path steps back over a link, keys (and display paths) are
// made of the physical form of that path (fs::physical_form); every other
// path is keyed by its lexical form, which names the same file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/path_syntax.h"
#include "platform/result.h"

namespace tvq {

// The identity of a file or folder during collection: its lexical absolute
// form (resolved against `cwd`, "." and ".." resolved by name). With the
// posix grammar the bytes and their letter case are kept, since names that
// differ only in case or in ill-formed bytes are different files there. With
// the windows grammar the form is taken as text (ill-formed sequences become
// U+FFFD) and lowercased with the full Unicode mapping; a verbatim path
// ("\\?\...") is taken without resolving. Error: "cannot make an empty path
// absolute".
Result<std::string> path_key(std::string_view path, std::string_view cwd, path::Grammar grammar);

// The same against the process's current directory, in the native grammar;
// a relative path fails with the error of reading that directory.
Result<std::string> path_key(std::string_view path);

// What ended a collection: its message, and for a failure of a walk (a
// given directory that cannot be opened or queried, a listing, an entry's
// attributes, a subdirectory) the path it concerns, in the form the walk
// reached it (the given directory joined with the names below it).
struct CollectionError {
  std::string message;
  std::optional<std::string> path;
};

// A collected file.
struct TargetFile {
  std::string path;      // as reached; the file is read and repaired through it
  std::string physical;  // what `path` names, when a ".." in it steps back over a link; else empty
};

// The kept files, in no defined order, or the error that ended the
// collection: "Please specify at least one path to inspect", "Invalid path:
// {path}: {error}", "Invalid path: {path}", "Refusing symlink or
// reparse-point directory: {path}", or a system error's text alone. Links,
// and entries that are neither directories nor regular files, are skipped
// inside a walk, and so is an entry that is gone by the time the walk looks
// at it (removed while the walk ran).
Result<std::vector<TargetFile>, CollectionError> collect_target_files(const Settings& settings);

}  // namespace tvq
