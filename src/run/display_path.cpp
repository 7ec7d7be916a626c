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

// Rebuilds `text` from its components, in place: verbatim drive and verbatim
// UNC prefixes become plain ones, every root is the main separator, "." is
// dropped and ".." removes the name before it (and is dropped where there is
// none). The result never runs ahead of the component being read, except for
// the one separator of a root that a prefix implies at the very end, for which
// a spare byte is kept; so one buffer serves as input and output.
void rebuild_lexically(std::string& text, Grammar grammar) {
  const char separator = main_separator(grammar);
  const size_t input_size = text.size();
  text.push_back('\0');
  char* const data = text.data();
  ComponentCursor cursor(std::string_view(data, input_size), grammar);

  size_t written = 0;
  size_t anchor = 0;  // the length of the prefix and root written so far
  size_t names = 0;   // names written after the anchor
  bool bare_drive = false;
  auto put = [&](std::string_view piece) {
    std::memmove(data + written, piece.data(), piece.size());
    written += piece.size();
  };
  auto put_char = [&](char c) { data[written++] = c; };

  while (std::optional<Component> c = cursor.next()) {
    switch (c->kind) {
      case ComponentKind::prefix: {
        const path::Prefix& prefix = c->prefix;
        if (prefix.kind == PrefixKind::verbatim_unc) {
          put("\\\\");
          put(prefix.first);
          put_char('\\');
          put(prefix.second);
        } else if (prefix.kind == PrefixKind::verbatim_disk) {
          char letter = ascii_upper(prefix.first[0]);
          put_char(letter);
          put_char(':');
        } else {
          put(prefix.text);
        }
        bare_drive = prefix.kind == PrefixKind::disk || prefix.kind == PrefixKind::verbatim_disk;
        anchor = written;
        break;
      }
      case ComponentKind::root:
        put_char(separator);
        bare_drive = false;
        anchor = written;
        break;
      case ComponentKind::cur_dir:
        break;
      case ComponentKind::parent_dir:
        if (names > 0) {
          size_t start = written;
          while (start > anchor && data[start - 1] != separator) --start;
          written = start > anchor ? start - 1 : anchor;
          --names;
        }
        break;
      case ComponentKind::normal:
        if (written > 0 && !path::is_separator(data[written - 1], grammar) &&
            !(bare_drive && written == anchor)) {
          put_char(separator);
        }
        put(c->text);
        ++names;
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
      if (!out.empty() && !path::is_separator(out.back(), grammar)) out.push_back(main_separator(grammar));
      out.append(rest);
    }
  } else {
    // Joining onto the canonical directory leaves an absolute path as it is.
    path::push(out, rest, grammar);
  }
  rebuild_lexically(out, grammar);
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
