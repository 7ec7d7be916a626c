// The form of a path that names what the system really opens. The system
// resolves ".." physically: after a symbolic link it leads to the parent of
// the link's target, not back to the directory that holds the link. Every
// other path keeps its lexical form, which names the same file. (A system
// that resolves ".." by name before it opens, as Windows does, has no
// physical form to offer: there every path keeps its lexical form.)
#pragma once

#include <optional>
#include <string>

#include "platform/result.h"

namespace tvq::fs {

// When a ".." of `path` steps back over a name that is a symbolic link, gives
// the path with its leading part, up to and including the last "..",
// resolved as the system resolves it (absolute, every link resolved) and the
// rest appended as written; otherwise none, and the lexical form of `path`
// names the file it opens. A path holding no ".." after a name costs no
// system call; any other, one link query per name that a ".." steps back
// over, until a link is met. Errors: the system's text for a query or the
// resolution that failed.
Result<std::optional<std::string>> physical_form(const std::string& path);

}  // namespace tvq::fs
