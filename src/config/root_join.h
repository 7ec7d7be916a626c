// Joining configured paths onto the project root.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_syntax.h"

namespace tvq {

// The directory onto which configured paths are joined.
struct ProjectRoot {
  std::string path;
  // The canonical directory of a found configuration file (as opposed to
  // the current directory as the process reports it).
  bool canonical = false;
};

// Joins one configured entry onto the root. An absolute entry (or, in the
// Windows grammar, one with a drive or share prefix) replaces the root.
// Onto a canonical root (in the Windows grammar: a root in extended-length
// form) the entry is added component by component: "." steps are dropped
// and ".." removes the last name but never the root, so "." is the root
// itself and "src/../lib" is the root's folder lib. Onto any other root the
// entry is appended as text after one separator.
std::string join_on_root(const ProjectRoot& root, std::string_view entry,
                         path::Grammar grammar = path::kNativeGrammar);

// Every entry joined onto the root, in order.
std::vector<std::string> join_on_base(std::span<const std::string> entries, const ProjectRoot& root);

}  // namespace tvq
