#include "run/display_path.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/fs.h"
#include "platform/utf8.h"

namespace tvq {
namespace {

using path::Component;
using path::ComponentCursor;
using path::ComponentKind;
using path::Grammar;
using path::PrefixKind;

char main_separator(Grammar grammar) { return grammar == Grammar::windows ? '\\' : '/'; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether a verbatim UNC prefix can be written as a plain one that reads back
// the same: a plain one needs a server and a share, splits them at "/", and
// with "?" or "." as server would read as a verbatim or device prefix.
bool has_plain_unc_form(const path::Prefix& prefix) {
  auto plain_name = [](std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos;
  };
  return plain_name(prefix.first) && plain_name(prefix.second) && prefix.first != "?" && prefix.first != ".";
}

// Rebuilds `text` from its components, in place: verbatim drive and verbatim
// UNC prefixes become plain ones with their root (a verbatim UNC prefix
// without a plain form stays as written), every root is the main separator,
// "." is dropped and ".." removes the name before it (and is dropped where
// there is none). Once a verbatim prefix has become a plain one, a "/" in a
// name separates, as it does when the result is read again; and a name that
// would start a relative result but reads as a drive ("D:x") is written after
// ".\", so that it stays a name. The result never runs ahead of the
// component being read (a name that moves to the front had at least "." and
// a separator before it), except for one separator at the very end (the root
// that a prefix implies, or the second separator after a verbatim UNC prefix
// without share), for which a spare byte is kept; so one buffer serves as
// input and output.
void rebuild_lexically(std::string& text, Grammar grammar) {
  const char separator = main_separator(grammar);
  const size_t input_size = text.size();
  text.push_back('\0');
  char* const data = text.data();
  ComponentCursor cursor(std::string_view(data, input_size), grammar);

  size_t written = 0;
  size_t anchor = 0;         // the length of the prefix and root written so far
  size_t names = 0;          // names written after the anchor
  bool made_plain = false;   // a verbatim prefix became a plain one, its root written with it
  bool empty_share = false;  // a verbatim UNC prefix without share stays as written
  auto put = [&](std::string_view piece) {
    std::memmove(data + written, piece.data(), piece.size());
    written += piece.size();
  };
  auto put_char = [&](char c) { data[written++] = c; };
  auto put_name = [&](std::string_view name) {
    if (written == 0 && grammar == Grammar::windows && path::parse_prefix(name, grammar)) {
      put_char('.');
      put_char(separator);
    } else if (written > anchor) {
      put_char(separator);  // after the name before; a verbatim name may end in "/"
    }
    put(name);
    ++names;
  };
  auto drop_name = [&] {
    if (names == 0) return;
    if (--names == 0) {
      written = anchor;  // also drops the ".\" before a name that reads as a drive
      return;
    }
    size_t start = written;
    while (start > anchor && data[start - 1] != separator) --start;
    written = start - 1;
  };

  while (std::optional<Component> c = cursor.next()) {
    switch (c->kind) {
      case ComponentKind::prefix: {
        const path::Prefix& prefix = c->prefix;
        if (prefix.kind == PrefixKind::verbatim_unc && has_plain_unc_form(prefix)) {
          put("\\\\");
          put(prefix.first);
          put_char('\\');
          put(prefix.second);
          put_char(separator);
          made_plain = true;
        } else if (prefix.kind == PrefixKind::verbatim_disk) {
          char letter = ascii_upper(prefix.first[0]);
          put_char(letter);
          put_char(':');
          put_char(separator);
          made_plain = true;
        } else {
          put(prefix.text);
          // Read again, one separator after the server would start the share.
          empty_share = prefix.kind == PrefixKind::verbatim_unc && prefix.second.empty();
        }
        anchor = written;
        break;
      }
      case ComponentKind::root:
        if (made_plain) break;
        if (empty_share) put_char('\\');
        put_char(separator);
        anchor = written;
        break;
      case ComponentKind::cur_dir:
        break;
      case ComponentKind::parent_dir:
        drop_name();
        break;
      case ComponentKind::normal:
        if (!made_plain) {
          put_name(c->text);
          break;
        }
        for (std::string_view rest = c->text;;) {
          const size_t slash = rest.find('/');
          const std::string_view piece = rest.substr(0, slash);
          if (piece == "..") {
            drop_name();
          } else if (!piece.empty() && piece != ".") {
            put_name(piece);
          }
          if (slash == std::string_view::npos) break;
          rest.remove_prefix(slash + 1);
        }
        break;
    }
  }
  text.resize(written);
}

// Joins one component onto `out` by the joining rule.
void push_component(std::string& out, const Component& c, Grammar grammar) {
  switch (c.kind) {
    case ComponentKind::root: {
      const char root[1] = {main_separator(grammar)};
      path::push(out, std::string_view(root, 1), grammar);
      break;
    }
    case ComponentKind::cur_dir:
      path::push(out, ".", grammar);
      break;
    case ComponentKind::parent_dir:
      path::push(out, "..", grammar);
      break;
    case ComponentKind::prefix:
    case ComponentKind::normal:
      path::push(out, c.text, grammar);
      break;
  }
}

}  // namespace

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
  display_base.base = make_absolute(base_path, cwd, canonical_cwd, grammar);
  display_base.cwd = std::move(cwd);
  display_base.canonical_cwd = std::move(canonical_cwd);
  display_base.grammar = grammar;
  return display_base;
}

std::string make_absolute(std::string_view path, std::string_view cwd, std::string_view canonical_cwd,
                          Grammar grammar) {
  std::optional<size_t> inside_cwd;
  if (!cwd.empty()) inside_cwd = path::strip_prefix(path, cwd, grammar);
  const std::string_view rest = inside_cwd ? path.substr(*inside_cwd) : path;
  // The room reserved covers the joining separator and the rebuild's spare
  // byte, so the text is built in one allocation.
  std::string out;
  out.reserve(canonical_cwd.size() + rest.size() + 2);
  out.assign(canonical_cwd);
  if (inside_cwd) {
    // What follows the current directory is a run of components, not a path
    // to be read anew: appended after a separator, a name such as "D:x" stays
    // a name instead of turning into a drive-relative path.
    if (!rest.empty()) {
      // (A "/" that ends the directory may belong to a verbatim name.)
      if (!out.empty() && out.back() != main_separator(grammar)) out.push_back(main_separator(grammar));
      out.append(rest);
    }
  } else {
    // Joining onto the canonical directory leaves an absolute path as it is.
    path::push(out, rest, grammar);
  }
  rebuild_lexically(out, grammar);
  // The path may reach the current directory only once rebuilt ("/x/../cwd",
  // a verbatim form, or ".." out of the canonical directory back into the
  // current one); then it is re-expressed as one written inside it. The
  // result can differ only when its prefix came from the path, or when the
  // two directories differ.
  if (!inside_cwd && !cwd.empty() && (canonical_cwd != cwd || path::parse_prefix(path, grammar)) &&
      path::strip_prefix(out, cwd, grammar)) {
    return make_absolute(out, cwd, canonical_cwd, grammar);
  }
  return out;
}

std::string to_display_path(const DisplayBase& display_base, std::string_view path) {
  const Grammar grammar = display_base.grammar;
  std::string shown = make_absolute(path, display_base.cwd, display_base.canonical_cwd, grammar);
  if (std::optional<size_t> rest = path::strip_prefix(shown, display_base.base, grammar)) {
    shown.erase(0, *rest);
  } else if (std::optional<std::string> relative = relative_path(shown, display_base.base, grammar)) {
    shown = std::move(*relative);
  }
  if (!utf8::is_valid(shown)) shown = utf8::to_lossy(shown);
  if (grammar == Grammar::windows) std::replace(shown.begin(), shown.end(), '\\', '/');
  return shown;
}

std::optional<std::string> relative_path(std::string_view path, std::string_view base, Grammar grammar) {
  const bool path_absolute = path::is_absolute(path, grammar);
  if (path_absolute != path::is_absolute(base, grammar)) {
    if (path_absolute) return std::string(path);
    return std::nullopt;
  }
  ComponentCursor of_path(path, grammar);
  ComponentCursor of_base(base, grammar);
  std::string out;
  size_t collected = 0;
  auto collect = [&](const Component& c) {
    push_component(out, c, grammar);
    ++collected;
  };
  auto collect_parent = [&] { collect(Component{ComponentKind::parent_dir, "..", {}}); };
  auto collect_rest_of_path = [&] {
    while (std::optional<Component> a = of_path.next()) collect(*a);
  };
  for (;;) {
    std::optional<Component> a = of_path.next();
    std::optional<Component> b = of_base.next();
    if (!a && !b) break;
    if (!b) {
      collect(*a);
      collect_rest_of_path();
      break;
    }
    if (!a) {
      collect_parent();
      continue;
    }
    if (collected == 0 && *a == *b) continue;
    if (b->kind == ComponentKind::cur_dir) {
      collect(*a);
      continue;
    }
    if (b->kind == ComponentKind::parent_dir) return std::nullopt;
    collect_parent();
    while (of_base.next()) collect_parent();
    collect(*a);
    collect_rest_of_path();
    break;
  }
  return out;
}

}  // namespace tvq
