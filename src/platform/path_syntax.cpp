/*
 * Parses path text under a posix or windows grammar into a prefix, a root and named components.
 * parse_windows_prefix recognises the drive, UNC, verbatim and device forms. ComponentCursor then
 * steps through the stages prefix, root, leading dot and body, yielding views into the original
 * text. components, file_name, strip_prefix, has_root and parent all drive a cursor and read
 * offsets back out of those views, while push and join build new text by the joining rules.
 */
#include "platform/path_syntax.h"

namespace tvq::path {
namespace {

// Letters are tested and folded as ASCII only, so the locale never changes how drive letters
// match.
bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Which characters separate the parts of a prefix: a verbatim prefix is
// written with backslashes only, every other one with either separator.
enum class Separators { either, backslash_only };

// Splits at the first separator: returns (before, after); after is empty when
// there is no separator.
std::pair<std::string_view, std::string_view> next_component(std::string_view s, Separators separators) {
  const bool slash_separates = separators == Separators::either;
  for (size_t i = 0; i < s.size(); ++i) {
    // Splitting "srv/share/x" with either separator gives ("srv", "share/x"); the separator itself
    // belongs to neither half.
    if (s[i] == '\\' || (slash_separates && s[i] == '/')) return {s.substr(0, i), s.substr(i + 1)};
  }
  return {s, std::string_view()};
}

// Does `s` start with `pattern`, where "\" in the pattern stands for one of
// the `separators`?
bool starts_with_sep(std::string_view s, std::string_view pattern, Separators separators) {
  if (s.size() < pattern.size()) return false;
  const bool slash_separates = separators == Separators::either;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char p = pattern[i], c = s[i];
    if (p == '\\') {
      if (c != '\\' && !(slash_separates && c == '/')) return false;
    } else if (p != c) {
      return false;
    }
  }
  return true;
}

std::optional<Prefix> parse_windows_prefix(std::string_view path) {
  // Both leading characters may be either separator here, so "//srv/share" is a UNC path too; the
  // verbatim check below demands backslashes.
  if (starts_with_sep(path, "\\\\", Separators::either)) {
    std::string_view rest = path.substr(2);
    // A verbatim prefix must be written with backslashes only.
    if (starts_with_sep(path, "\\\\?\\", Separators::backslash_only)) {
      rest = path.substr(4);
      if (starts_with_sep(rest, "UNC\\", Separators::backslash_only)) {
        std::string_view after = rest.substr(4);
        auto [server, more] = next_component(after, Separators::backslash_only);
        auto [share, tail] = next_component(more, Separators::backslash_only);
        (void)tail;
        // "\\?\UNC\" is 8 characters, then the server, then the share with its separator when
        // present: "\\?\UNC\s\x" gives 8+1+2 = 11.
        size_t len = 8 + server.size() + (share.empty() ? 0 : 1 + share.size());
        return Prefix{PrefixKind::verbatim_unc, path.substr(0, len), server, share};
      }
      // A letter and colon that end the path or are followed by a backslash make a verbatim drive,
      // whose prefix is the six characters "\\?\C:".
      if (rest.size() >= 2 && ascii_alpha(rest[0]) && rest[1] == ':' && (rest.size() == 2 || rest[2] == '\\')) {
        return Prefix{PrefixKind::verbatim_disk, path.substr(0, 6), rest.substr(0, 1), {}};
      }
      auto [name, tail] = next_component(rest, Separators::backslash_only);
      (void)tail;
      // Any other verbatim form takes its first backslash-separated part as the name, so
      // "\\?\name\x" has the prefix "\\?\name".
      return Prefix{PrefixKind::verbatim, path.substr(0, 4 + name.size()), name, {}};
    }
    if (starts_with_sep(path, "\\\\.\\", Separators::either)) {
      rest = path.substr(4);
      auto [name, tail] = next_component(rest, Separators::either);
      (void)tail;
      // "\\.\" is 4 characters, so the prefix is those plus the device name.
      return Prefix{PrefixKind::device, path.substr(0, 4 + name.size()), name, {}};
    }
    auto [server, more] = next_component(rest, Separators::either);
    auto [share, tail] = next_component(more, Separators::either);
    (void)tail;
    // A UNC prefix needs both server and share; "\\srv" alone has no prefix.
    if (!server.empty() && !share.empty()) {
      // Two leading separators, server, one separator and share: "\\s\x\y" keeps "\\s\x", 2+1+1+1
      // = 5 characters.
      return Prefix{PrefixKind::unc, path.substr(0, 2 + server.size() + 1 + share.size()), server, share};
    }
    return std::nullopt;
  }
  // A plain drive prefix is just the letter and colon and implies no root, so "C:x" has no root.
  if (path.size() >= 2 && ascii_alpha(path[0]) && path[1] == ':') {
    return Prefix{PrefixKind::disk, path.substr(0, 2), path.substr(0, 1), {}};
  }
  return std::nullopt;
}

}  // namespace

bool Component::operator==(const Component& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    // Root, "." and ".." carry no value, so kind alone decides; a root written "/" equals one
    // written "\".
    case ComponentKind::root:
    case ComponentKind::cur_dir:
    case ComponentKind::parent_dir:
      return true;
    case ComponentKind::normal:
      return text == other.text;
    case ComponentKind::prefix:
      if (prefix.kind != other.prefix.kind) return false;
      // Drive letters compare without case, so "C:" equals "c:"; other prefixes compare server,
      // name and share byte for byte.
      if (prefix.kind == PrefixKind::disk || prefix.kind == PrefixKind::verbatim_disk) {
        return ascii_lower(prefix.first[0]) == ascii_lower(other.prefix.first[0]);
      }
      return prefix.first == other.prefix.first && prefix.second == other.prefix.second;
  }
  return false;
}

bool is_separator(char c, Grammar grammar) {
  return c == '/' || (grammar == Grammar::windows && c == '\\');
}

std::optional<Prefix> parse_prefix(std::string_view path, Grammar grammar) {
  if (grammar == Grammar::posix) return std::nullopt;
  return parse_windows_prefix(path);
}

ComponentCursor::ComponentCursor(std::string_view path, Grammar grammar)
    : path_(path), prefix_(parse_prefix(path, grammar)), grammar_(grammar) {
  // After a verbatim prefix only a backslash separates, and "." is kept as a component.
  verbatim_ = prefix_ && prefix_->is_verbatim();
}

bool ComponentCursor::is_sep(char c) const { return verbatim_ ? c == '\\' : is_separator(c, grammar_); }

std::optional<Component> ComponentCursor::next() {
  // Each call resumes at stage_ and falls through the stages that yield nothing, so one call
  // returns the next component, or none once done.
  switch (stage_) {
    case Stage::prefix:
      stage_ = Stage::root;
      if (prefix_) {
        // pos_ skips the prefix text so the root check looks right after it.
        pos_ = prefix_->text.size();
        return Component{ComponentKind::prefix, prefix_->text, *prefix_};
      }
      [[fallthrough]];
    case Stage::root: {
      stage_ = Stage::leading_dot;
      // Every prefix but a plain drive makes the path rooted even with no separator written.
      const bool implied = prefix_ && prefix_->has_implicit_root();
      rooted_ = implied;
      if (pos_ < path_.size() && is_sep(path_[pos_])) {
        rooted_ = true;
        ++pos_;
        return Component{ComponentKind::root, path_.substr(pos_ - 1, 1), {}};
      }
      // A non-verbatim implied root is an empty view where the prefix ends, so its offset still
      // marks where the rest begins; a verbatim path yields no root component here.
      if (implied && !verbatim_) return Component{ComponentKind::root, path_.substr(pos_, 0), {}};
      [[fallthrough]];
    }
    case Stage::leading_dot:
      // Only a path without root keeps a leading ".", and only as a whole component: "./a" yields
      // cur_dir then "a", while ".a" is a normal name.
      stage_ = Stage::body;
      // A leading "." of a path without root counts as a component.
      if (!rooted_ && pos_ < path_.size() && path_[pos_] == '.' &&
          (pos_ + 1 == path_.size() || is_sep(path_[pos_ + 1]))) {
        ++pos_;
        return Component{ComponentKind::cur_dir, path_.substr(pos_ - 1, 1), {}};
      }
      [[fallthrough]];
    case Stage::body:
      // Each pass takes the text up to the next separator; empty parts and non-verbatim "." are
      // dropped, so "a//./b/" yields just "a" and "b".
      while (pos_ < path_.size()) {
        size_t end = pos_;
        while (end < path_.size() && !is_sep(path_[end])) ++end;
        std::string_view part = path_.substr(pos_, end - pos_);
        // With no separator left, pos_ stops at the end and the loop ends after this part.
        pos_ = end < path_.size() ? end + 1 : end;
        if (part == "..") return Component{ComponentKind::parent_dir, part, {}};
        if (part == ".") {
          if (verbatim_) return Component{ComponentKind::cur_dir, part, {}};
        } else if (!part.empty()) {
          return Component{ComponentKind::normal, part, {}};
        }
      }
      // done makes every later call return none.
      stage_ = Stage::done;
      [[fallthrough]];
    case Stage::done:
      break;
  }
  return std::nullopt;
}

std::vector<Component> components(std::string_view path, Grammar grammar) {
  std::vector<Component> out;
  ComponentCursor cursor(path, grammar);
  while (std::optional<Component> c = cursor.next()) out.push_back(*c);
  return out;
}

std::optional<std::string_view> file_name(std::string_view path, Grammar grammar) {
  ComponentCursor cursor(path, grammar);
  std::optional<Component> last;
  while (std::optional<Component> c = cursor.next()) last = c;
  // A trailing ".." ends on a parent_dir component, so "a/.." has no file name, while "a/." yields
  // "a".
  if (!last || last->kind != ComponentKind::normal) return std::nullopt;
  return last->text;
}

std::optional<size_t> strip_prefix(std::string_view path, std::string_view base, Grammar grammar) {
  ComponentCursor of_path(path, grammar);
  ComponentCursor of_base(base, grammar);
  while (std::optional<Component> b = of_base.next()) {
    std::optional<Component> p = of_path.next();
    // Each base component must equal the path's component at the same place; a path that runs out
    // first does not start with the base.
    if (!p || !(*p == *b)) return std::nullopt;
  }
  std::optional<Component> rest = of_path.next();
  if (!rest) return path.size();
  // The next component's view offset is where the rest begins: "/a/b/c" less "/a" gives offset 3,
  // at "b".
  return static_cast<size_t>(rest->text.data() - path.data());
}

bool has_root(std::string_view path, Grammar grammar) {
  for (const Component& c : components(path, grammar)) {
    if (c.kind == ComponentKind::root) return true;
    if (c.kind == ComponentKind::prefix && c.prefix.has_implicit_root()) return true;
    // Only the prefix and the component right after it can carry a root; the first component that
    // is no prefix ends the search.
    if (c.kind != ComponentKind::prefix) break;
  }
  return false;
}

bool is_absolute(std::string_view path, Grammar grammar) {
  if (grammar == Grammar::posix) return !path.empty() && path[0] == '/';
  // "\a" has a root but no drive and "C:a" a drive but no root, so neither is absolute.
  return parse_prefix(path, grammar).has_value() && has_root(path, grammar);
}

std::string join(std::string_view base, std::string_view piece, Grammar grammar) {
  // Room for both and a separator: a walk keeps one joined path per file.
  std::string out;
  out.reserve(base.size() + 1 + piece.size());
  out.assign(base);
  push(out, piece, grammar);
  return out;
}

void push(std::string& path, std::string_view piece, Grammar grammar) {
  if (grammar == Grammar::posix) {
    // An absolute piece replaces the base; otherwise one "/" is added unless the base is empty or
    // already ends in one.
    if (!piece.empty() && piece[0] == '/') {
      path.assign(piece);
      return;
    }
    if (!path.empty() && path.back() != '/') path += '/';
    path += piece;
    return;
  }
  // A windows piece with its own prefix replaces the whole base.
  if (parse_prefix(piece, grammar)) {
    path.assign(piece);
    return;
  }
  std::optional<Prefix> base_prefix = parse_prefix(path, grammar);
  if (!piece.empty() && is_separator(piece[0], grammar)) {
    // A piece starting with a separator keeps only the base's prefix: pushing "\x" onto "C:\a\b"
    // gives "C:\x".
    path.resize(base_prefix ? base_prefix->text.size() : 0);
    path += piece;
    return;
  }
  // In a verbatim path only "\" separates: a "/" at the end belongs to a name.
  const bool ends_in_separator =
      !path.empty() &&
      (base_prefix && base_prefix->is_verbatim() ? path.back() == '\\' : is_separator(path.back(), grammar));
  // No separator follows a bare drive, so "C:" joined with "a" gives "C:a", not "C:\a".
  bool need_sep =
      !path.empty() && !ends_in_separator &&
      !(base_prefix && base_prefix->kind == PrefixKind::disk && base_prefix->text.size() == path.size());
  // Windows joins always insert a backslash, even into a base written with "/".
  if (need_sep) path += '\\';
  path += piece;
}

std::optional<std::string_view> parent(std::string_view path, Grammar grammar) {
  std::vector<Component> parts = components(path, grammar);
  // An empty path has no components and so no parent.
  if (parts.empty()) return std::nullopt;
  const Component& last = parts.back();
  // A path that ends in its prefix or root has no parent.
  if (last.kind == ComponentKind::prefix || last.kind == ComponentKind::root) return std::nullopt;
  // A single component such as "a" has the empty path as its parent.
  if (parts.size() == 1) return std::string_view();
  // Keep everything up to the end of the component before the last one.
  const Component& keep = parts[parts.size() - 2];
  // The parent ends where the second-to-last component's view ends: for "/a/b" that is after "a",
  // giving "/a".
  size_t end = static_cast<size_t>(keep.text.data() - path.data()) + keep.text.size();
  if (keep.kind == ComponentKind::root && keep.text.empty()) end = static_cast<size_t>(parts[0].text.size());
  return path.substr(0, end);
}

}  // namespace tvq::path
