#include "collect/display_path.h"

#include <algorithm>
#include <utility>

#include "platform/fs.h"
#include "platform/utf8.h"

namespace tvq {

DisplayBase DisplayBase::make(std::string_view base_path) {
  std::string cwd;
  if (Result<std::string> current = fs::current_dir(); current.ok()) cwd = std::move(current).value();
  std::string canonical_cwd = cwd;
  if (!cwd.empty()) {
    if (Result<std::string> canonical = fs::canonicalize(cwd); canonical.ok()) {
      canonical_cwd = std::move(canonical).value();
    }
  }
  return with_cwd(std::move(cwd), std::move(canonical_cwd), base_path, path::kNativeGrammar);
}

DisplayBase DisplayBase::with_cwd(std::string cwd, std::string canonical_cwd, std::string_view base_path,
                                  path::Grammar grammar) {
  DisplayBase display_base;
  display_base.base = path::make_absolute(base_path, cwd, canonical_cwd, grammar);
  display_base.cwd = std::move(cwd);
  display_base.canonical_cwd = std::move(canonical_cwd);
  display_base.grammar = grammar;
  return display_base;
}

std::string to_display_path(const DisplayBase& display_base, std::string_view path) {
  const path::Grammar grammar = display_base.grammar;
  std::string shown = path::make_absolute(path, display_base.cwd, display_base.canonical_cwd, grammar);
  if (std::optional<size_t> rest = path::strip_prefix(shown, display_base.base, grammar)) {
    shown.erase(0, *rest);
  } else if (std::optional<std::string> relative = path::relative_path(shown, display_base.base, grammar)) {
    shown = std::move(*relative);
  }
  if (!utf8::is_valid(shown)) shown = utf8::to_lossy(shown);
  if (grammar == path::Grammar::windows) std::replace(shown.begin(), shown.end(), '\\', '/');
  return shown;
}

}  // namespace tvq
