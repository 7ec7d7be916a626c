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

namespace {

// The last component of a posix path, or the empty text when it has none
// that is a plain name.
std::string_view last_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

DisplayPathMaker::DisplayPathMaker(const DisplayBase& display_base)
    : display_base_(display_base),
      cwd_name_(last_name(display_base.cwd)) {}

std::string DisplayPathMaker::display_of(std::string_view path) {
  if (display_base_.grammar != path::Grammar::posix || display_base_.cwd.empty()) {
    return to_display_path(display_base_, path);
  }
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return to_display_path(display_base_, path);
  const std::string_view directory = path.substr(0, slash);
  const std::string_view name = path.substr(slash + 1);
  // Only a plain name after a plain directory: the absolute form of the
  // whole path is then that of the directory and the name (unless the path
  // is the current directory itself, which takes its canonical form), and
  // it lies below the base when the directory lies at or below it.
  if (name.empty() || name == "." || name == ".." || directory.back() == '/' || name == cwd_name_ ||
      !utf8::is_valid(name)) {
    return to_display_path(display_base_, path);
  }
  if (directory != directory_) {
    directory_.assign(directory);
    directory_shown_.reset();
    std::string shown = path::make_absolute(directory, display_base_.cwd, display_base_.canonical_cwd,
                                            path::Grammar::posix);
    if (std::optional<size_t> rest = path::strip_prefix(shown, display_base_.base, path::Grammar::posix)) {
      shown.erase(0, *rest);
      if (utf8::is_valid(shown)) directory_shown_ = std::move(shown);
    }
  }
  if (!directory_shown_) return to_display_path(display_base_, path);
  std::string out;
  out.reserve(directory_shown_->size() + 1 + name.size());
  out.assign(*directory_shown_);
  if (!out.empty()) out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace tvq
