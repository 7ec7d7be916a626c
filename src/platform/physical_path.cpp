#include "platform/physical_path.h"

#include <vector>

#include "platform/fs.h"
#include "platform/path_syntax.h"

namespace tvq::fs {
namespace {

constexpr path::Grammar kGrammar = path::kNativeGrammar;

}  // namespace

Result<std::optional<std::string>> physical_form(const std::string& path) {
  if (path.find("..") == std::string::npos) return std::optional<std::string>();

  // Reads the path as the lexical rebuild does, keeping where each name that
  // is still standing ends. A ".." that takes a name back is where the two
  // readings can part: they part exactly when that name is a link.
  std::vector<size_t> name_ends;
  size_t last_parent_end = 0;
  bool steps_back_over_link = false;
  path::ComponentCursor cursor(path, kGrammar);
  while (std::optional<path::Component> c = cursor.next()) {
    const size_t end = static_cast<size_t>(c->text.data() - path.data()) + c->text.size();
    if (c->kind == path::ComponentKind::normal) {
      name_ends.push_back(end);
    } else if (c->kind == path::ComponentKind::parent_dir) {
      last_parent_end = end;
      if (name_ends.empty() || steps_back_over_link) continue;
      // The leading part up to this name holds no link that a ".." stepped
      // back over, so the system reaches the name where the text says.
      const std::string name = path.substr(0, name_ends.back());
      name_ends.pop_back();
      Result<FileMeta> meta = system_file_ops().entry_meta(name);
      if (!meta.ok()) return std::move(meta).take_error();
      steps_back_over_link = meta->is_symlink();
    }
  }
  if (!steps_back_over_link) return std::optional<std::string>();

  Result<std::string> leading = canonicalize(path.substr(0, last_parent_end));
  if (!leading.ok()) return std::move(leading).take_error();
  std::string out = std::move(leading).value();
  size_t rest = last_parent_end;
  while (rest < path.size() && path::is_separator(path[rest], kGrammar)) ++rest;
  if (rest < path.size()) path::push(out, std::string_view(path).substr(rest), kGrammar);
  return std::optional<std::string>(std::move(out));
}

}  // namespace tvq::fs
