#include "platform/lexical_path.h"

#include <algorithm>
#include <cstring>

namespace tvq::path {
namespace {

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether a verbatim UNC prefix can be written as a plain one that reads back
// the same: a plain one needs a server and a share, splits them at "/", and
// with "?" or "." as server would read as a verbatim or device prefix.
bool has_plain_unc_form(const Prefix& prefix) {
  auto plain_name = [](std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos;
  };
  return plain_name(prefix.first) && plain_name(prefix.second) && prefix.first != "?" && prefix.first != ".";
}

// Joins one component onto `out` by the joining rule.
void push_component(std::string& out, const Component& c, Grammar grammar) {
  if (c.kind == ComponentKind::root) {
    const char root[1] = {main_separator(grammar)};
    push(out, std::string_view(root, 1), grammar);
  } else {
    push(out, c.text, grammar);
  }
}

}  // namespace

char main_separator(Grammar grammar) { return grammar == Grammar::windows ? '\\' : '/'; }

LexicalWriter::LexicalWriter(std::string& out, Grammar grammar, LexicalForm form)
    : out_(out), grammar_(grammar), form_(form), separator_(main_separator(grammar)) {}

// Writes over bytes already read where there is room (in place); grows
// `out_` only when it is not the text being read.
void LexicalWriter::put(std::string_view piece) {
  if (written_ + piece.size() > out_.size()) out_.resize(written_ + piece.size());
  std::memmove(out_.data() + written_, piece.data(), piece.size());
  written_ += piece.size();
}

void LexicalWriter::put_char(char c) {
  if (written_ == out_.size()) out_.push_back(c);
  else out_[written_] = c;
  ++written_;
}

void LexicalWriter::finish() { out_.resize(written_); }

void LexicalWriter::push(const Component& component) {
  switch (component.kind) {
    case ComponentKind::prefix:
      put_prefix(component.prefix);
      break;
    case ComponentKind::root:
      put_root();
      break;
    case ComponentKind::cur_dir:
    case ComponentKind::parent_dir:
      put_step(component.kind, component.text);
      break;
    case ComponentKind::normal:
      if (!made_plain_) {
        put_name(component.text);
        break;
      }
      for (std::string_view rest = component.text;;) {
        const size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        if (piece == "..") {
          put_step(ComponentKind::parent_dir, piece);
        } else if (piece == ".") {
          put_step(ComponentKind::cur_dir, piece);
        } else if (!piece.empty()) {
          put_name(piece);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
      }
      break;
  }
}

void LexicalWriter::put_prefix(const Prefix& prefix) {
  written_ = 0;
  names_ = 0;
  made_plain_ = false;
  empty_share_ = false;
  const bool plain = form_.prefixes == Prefixes::plain;
  if (plain && prefix.kind == PrefixKind::verbatim_unc && has_plain_unc_form(prefix)) {
    put("\\\\");
    put(prefix.first);
    put_char('\\');
    put(prefix.second);
    put_char(separator_);
    made_plain_ = true;
  } else if (plain && prefix.kind == PrefixKind::verbatim_disk) {
    const char letter = ascii_upper(prefix.first[0]);
    put_char(letter);
    put_char(':');
    put_char(separator_);
    made_plain_ = true;
  } else {
    put(prefix.text);
    // Read again, one separator after the server would start the share.
    empty_share_ = prefix.kind == PrefixKind::verbatim_unc && prefix.second.empty();
  }
  prefix_end_ = written_;
  anchor_ = written_;
}

void LexicalWriter::put_root() {
  written_ = prefix_end_;
  names_ = 0;
  if (!made_plain_) {
    if (empty_share_) put_char('\\');
    put_char(separator_);
  }
  anchor_ = written_;
}

void LexicalWriter::put_step(ComponentKind kind, std::string_view text) {
  if (kind == ComponentKind::cur_dir) {
    if (form_.cur_dots == CurDots::keep) put_name(text);
  } else if (form_.parent_dots == ParentDots::keep) {
    put_name(text);
  } else {
    drop_name();
  }
}

void LexicalWriter::put_name(std::string_view name) {
  if (written_ == 0 && grammar_ == Grammar::windows && parse_prefix(name, grammar_)) {
    put_char('.');
    put_char(separator_);
  } else if (written_ > anchor_) {
    put_char(separator_);  // after the name before; a verbatim name may end in "/"
  }
  put(name);
  ++names_;
}

void LexicalWriter::drop_name() {
  if (names_ == 0) return;
  if (--names_ == 0) {
    written_ = anchor_;  // also drops the ".\" before a name that reads as a drive
    return;
  }
  size_t start = written_;
  while (start > anchor_ && out_[start - 1] != separator_) --start;
  written_ = start - 1;
}

void normalize(std::string& text, Grammar grammar, LexicalForm form) {
  const size_t input_size = text.size();
  text.push_back('\0');  // the spare byte
  const std::string_view input(text.data(), input_size);
  LexicalWriter writer(text, grammar, form);
  ComponentCursor cursor(input, grammar);
  while (std::optional<Component> c = cursor.next()) writer.push(*c);
  writer.finish();
}

std::string normal_form(std::string_view path, Grammar grammar, LexicalForm form) {
  std::string out;
  out.reserve(path.size() + 1);
  out.assign(path);
  normalize(out, grammar, form);
  return out;
}

std::string normal_join(std::string_view base, std::string_view piece, Grammar grammar) {
  std::string out;
  LexicalWriter writer(out, grammar, LexicalForm{});
  for (std::string_view side : {base, piece}) {
    ComponentCursor cursor(side, grammar);
    while (std::optional<Component> c = cursor.next()) writer.push(*c);
  }
  writer.finish();
  return out;
}

void push_rest(std::string& out, std::string_view rest, Grammar grammar) {
  while (!rest.empty() && is_separator(rest.front(), grammar)) rest.remove_prefix(1);
  if (!rest.empty()) push(out, rest, grammar);
}

std::vector<ParentStep> parent_steps(std::string_view path, Grammar grammar) {
  std::vector<ParentStep> steps;
  std::vector<size_t> name_ends;  // of the names still standing
  ComponentCursor cursor(path, grammar);
  while (std::optional<Component> c = cursor.next()) {
    const size_t end = static_cast<size_t>(c->text.data() - path.data()) + c->text.size();
    if (c->kind == ComponentKind::normal) {
      name_ends.push_back(end);
    } else if (c->kind == ComponentKind::parent_dir) {
      ParentStep step{end, std::nullopt};
      if (!name_ends.empty()) {
        step.name_end = name_ends.back();
        name_ends.pop_back();
      }
      steps.push_back(step);
    } else if (c->kind != ComponentKind::cur_dir) {
      name_ends.clear();  // a prefix or a root: nothing before it can be taken back
    }
  }
  return steps;
}

std::string make_absolute(std::string_view path, std::string_view cwd, std::string_view canonical_cwd,
                          Grammar grammar) {
  std::optional<size_t> inside_cwd;
  if (!cwd.empty()) inside_cwd = strip_prefix(path, cwd, grammar);
  const std::string_view rest = inside_cwd ? path.substr(*inside_cwd) : path;
  // The room reserved covers the joining separator and the writer's spare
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
    push(out, rest, grammar);
  }
  normalize(out, grammar, LexicalForm{.prefixes = Prefixes::plain});
  // The path may reach the current directory only once rebuilt ("/x/../cwd",
  // a verbatim form, or ".." out of the canonical directory back into the
  // current one); then it is re-expressed as one written inside it. The
  // result can differ only when its prefix came from the path, or when the
  // two directories differ.
  if (!inside_cwd && !cwd.empty() && (canonical_cwd != cwd || parse_prefix(path, grammar)) &&
      strip_prefix(out, cwd, grammar)) {
    return make_absolute(out, cwd, canonical_cwd, grammar);
  }
  return out;
}

std::optional<std::string> relative_path(std::string_view path, std::string_view base, Grammar grammar) {
  const bool path_absolute = is_absolute(path, grammar);
  if (path_absolute != is_absolute(base, grammar)) {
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

std::string key_form(std::string_view path, std::string_view cwd, Grammar grammar) {
  if (grammar == Grammar::posix) return make_absolute(path, {}, cwd, grammar);
  const std::optional<Prefix> prefix = parse_prefix(path, grammar);
  if (prefix && prefix->is_verbatim()) return normal_form(path, grammar, kAsWritten);
  std::string backslashed(path);
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  return make_absolute(backslashed, {}, cwd, grammar);
}

}  // namespace tvq::path
