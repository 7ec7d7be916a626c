#include "config/root_join.h"

namespace tvq {
namespace {

bool joins_by_components(const ProjectRoot& root, path::Grammar grammar) {
  if (grammar == path::Grammar::posix) return root.canonical;
  std::optional<path::Prefix> prefix = path::parse_prefix(root.path, grammar);
  return prefix && prefix->is_verbatim();
}

// Writes components back as a path, with the grammar's main separator.
std::string render(const std::vector<path::Component>& parts, path::Grammar grammar) {
  const char separator = grammar == path::Grammar::windows ? '\\' : '/';
  std::string out;
  bool need_separator = false;
  for (const path::Component& part : parts) {
    if (part.kind == path::ComponentKind::root) {
      out += separator;
      need_separator = false;
      continue;
    }
    if (need_separator) out += separator;
    out += part.text;
    // After a plain drive ("C:") nothing is added; after any other prefix a
    // following name needs a separator.
    need_separator = part.kind != path::ComponentKind::prefix ||
                     (part.prefix.kind != path::PrefixKind::disk && !part.text.empty());
  }
  return out;
}

}  // namespace

std::string join_on_root(const ProjectRoot& root, std::string_view entry, path::Grammar grammar) {
  const bool replaces = path::is_absolute(entry, grammar) || path::parse_prefix(entry, grammar).has_value();
  if (replaces || entry.empty() || !joins_by_components(root, grammar))
    return path::join(root.path, entry, grammar);

  std::vector<path::Component> parts = path::components(root.path, grammar);
  for (const path::Component& part : path::components(entry, grammar)) {
    switch (part.kind) {
      case path::ComponentKind::root: {
        // A rooted entry keeps only the root's prefix.
        size_t keep = !parts.empty() && parts[0].kind == path::ComponentKind::prefix ? 1 : 0;
        parts.resize(keep);
        parts.push_back(part);
        break;
      }
      case path::ComponentKind::cur_dir:
        break;
      case path::ComponentKind::parent_dir:
        if (!parts.empty() && parts.back().kind == path::ComponentKind::normal) parts.pop_back();
        break;
      case path::ComponentKind::prefix:
      case path::ComponentKind::normal:
        parts.push_back(part);
        break;
    }
  }
  return render(parts, grammar);
}

std::vector<std::string> join_on_base(std::span<const std::string> entries, const ProjectRoot& root) {
  std::vector<std::string> joined;
  joined.reserve(entries.size());
  for (const std::string& entry : entries) joined.push_back(join_on_root(root, entry));
  return joined;
}

}  // namespace tvq
