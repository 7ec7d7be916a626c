/*
 * Joins configured entries onto the project root. An entry that carries its own root, or an empty
 * entry, is joined as text. Otherwise the root's kind decides between a component-wise normal join
 * and a plain textual join. join_on_base applies this to each entry in order.
 */
#include "config/root_join.h"

#include "platform/lexical_path.h"

namespace tvq {
namespace {

// In the POSIX grammar, only a canonical root joins by components. In the Windows grammar, only a
// root with a verbatim prefix does, whatever its canonical flag.
bool joins_by_components(const ProjectRoot& root, path::Grammar grammar) {
  if (grammar == path::Grammar::posix) return root.canonical;
  std::optional<path::Prefix> prefix = path::parse_prefix(root.path, grammar);
  return prefix && prefix->is_verbatim();
}

}  // namespace

std::string join_on_root(const ProjectRoot& root, std::string_view entry, path::Grammar grammar) {
  const bool replaces = path::is_absolute(entry, grammar) || path::parse_prefix(entry, grammar).has_value();
  if (replaces || entry.empty() || !joins_by_components(root, grammar))
    return path::join(root.path, entry, grammar);
  return path::normal_join(root.path, entry, grammar);
}

std::vector<std::string> join_on_base(std::span<const std::string> entries, const ProjectRoot& root) {
  std::vector<std::string> joined;
  joined.reserve(entries.size());
  for (const std::string& entry : entries) joined.push_back(join_on_root(root, entry));
  return joined;
}

}  // namespace tvq
