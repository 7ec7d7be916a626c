#include "platform/physical_path.h"

#include "platform/fs.h"
#include "platform/lexical_path.h"

namespace tvq::fs {
namespace {

constexpr path::Grammar kGrammar = path::kNativeGrammar;

}  // namespace

Result<std::optional<std::string>> physical_form(const std::string& path) {
  if (path.find("..") == std::string::npos) return std::optional<std::string>();

  // A ".." that takes a name back is where the lexical and the physical
  // reading can part: they part exactly when that name is a link.
  size_t last_parent_end = 0;
  bool steps_back_over_link = false;
  for (const path::ParentStep& step : path::parent_steps(path, kGrammar)) {
    last_parent_end = step.end;
    if (!step.name_end || steps_back_over_link) continue;
    // The leading part up to this name holds no link that a ".." stepped
    // back over, so the system reaches the name where the text says.
    const std::string name = path.substr(0, *step.name_end);
    Result<FileMeta> meta = system_file_ops().entry_meta(name);
    if (!meta.ok()) return std::move(meta).take_error();
    steps_back_over_link = meta->is_symlink();
  }
  if (!steps_back_over_link) return std::optional<std::string>();

  Result<std::string> leading = canonicalize(path.substr(0, last_parent_end));
  if (!leading.ok()) return std::move(leading).take_error();
  std::string out = std::move(leading).value();
  path::push_rest(out, std::string_view(path).substr(last_parent_end), kGrammar);
  return std::optional<std::string>(std::move(out));
}

}  // namespace tvq::fs
