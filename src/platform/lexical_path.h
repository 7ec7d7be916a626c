// Lexical path forms: what a path names, read from its text alone, in either
// grammar. One writer folds components into text ("." dropped, ".." taking
// back the name before it, roots and prefixes by the joining rule); the
// normal form, the absolute form, joins by components and path keys are all
// made by it. Touches no file system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_syntax.h"

namespace tvq::path {

// What a ".." does: `resolve` takes back the name before it (and is dropped
// where none stands: it never climbs above a root, and vanishes at the start
// of a relative path); `keep` writes it as it is, for a path that the system
// will resolve itself (a ".." after a link leads to the link target's parent).
enum class ParentDots { resolve, keep };

// What a "." does: dropped, or kept as written (a verbatim path's "." is a
// name of its own).
enum class CurDots { drop, keep };

// Verbatim drive and verbatim UNC prefixes kept as written, or made plain
// ones with their root wherever a plain prefix reads back the same.
enum class Prefixes { as_written, plain };

struct LexicalForm {
  ParentDots parent_dots = ParentDots::resolve;
  CurDots cur_dots = CurDots::drop;
  Prefixes prefixes = Prefixes::as_written;
};

// Every component as written, joined by one separator each.
inline constexpr LexicalForm kAsWritten{ParentDots::keep, CurDots::keep, Prefixes::as_written};

// The grammar's main separator: "\" for windows, "/" for posix.
char main_separator(Grammar grammar);

// Writes components as path text in a lexical form. Roots and separators are
// written as the main separator; a root keeps only the prefix before it, a
// prefix replaces everything, as in join(). A name that would start a
// relative result but reads as a drive ("D:x") is written after ".\" so that
// it stays a name. A verbatim UNC prefix without share is followed by one
// more separator, so that what follows does not read as the share. Once a
// verbatim prefix has become a plain one, a "/" in a name separates, as it
// does when the text is read again.
//
// The components may be views into `out` itself (see normalize): the text
// never runs ahead of the component being read, except for one separator at
// the very end (the root that a prefix implies, or the second separator after
// a verbatim UNC prefix without share), for which one spare byte must be
// kept.
class LexicalWriter {
 public:
  // Writes into `out` from its start; finish() cuts it to what was written.
  LexicalWriter(std::string& out, Grammar grammar, LexicalForm form);

  void push(const Component& component);
  void finish();

 private:
  void put(std::string_view piece);
  void put_char(char c);
  void put_prefix(const Prefix& prefix);
  void put_root();
  void put_step(ComponentKind kind, std::string_view text);
  void put_name(std::string_view name);
  void drop_name();

  std::string& out_;
  Grammar grammar_;
  LexicalForm form_;
  char separator_;
  size_t written_ = 0;
  size_t prefix_end_ = 0;    // the length of the prefix (with the root it implies, once made plain)
  size_t anchor_ = 0;        // the length of the prefix and root written so far
  size_t names_ = 0;         // names written after the anchor
  bool made_plain_ = false;  // a verbatim prefix became a plain one, its root written with it
  bool empty_share_ = false; // a verbatim UNC prefix without share stays as written
};

// `text` rewritten in `form`, in place.
void normalize(std::string& text, Grammar grammar, LexicalForm form = {});

// `path` written in `form`. The normal form (the default) drops "." and
// resolves "..", keeping prefixes as written.
std::string normal_form(std::string_view path, Grammar grammar, LexicalForm form = {});

// The normal form of `piece` joined onto `base` component by component: each
// side is read on its own, so a "/" in a verbatim base stays in its name
// while the piece's "/" separates; the base's "." and ".." are folded too.
std::string normal_join(std::string_view base, std::string_view piece, Grammar grammar);

// Appends `rest`, the part of a path that follows a leading part, onto `out`
// as written, but for the separators it starts with; nothing when nothing
// remains. Used where the leading part has been replaced by another form.
void push_rest(std::string& out, std::string_view rest, Grammar grammar);

// One ".." of a path read lexically.
struct ParentStep {
  size_t end = 0;                  // where the ".." ends in the path
  std::optional<size_t> name_end;  // where the name it takes back ends; none where no name stands before it
};

// The ".." components of `path`, front to back, with the name each takes back.
std::vector<ParentStep> parent_steps(std::string_view path, Grammar grammar);

// The lexical absolute form of `path`: a path inside `cwd` (as written or
// once rebuilt) is re-expressed under `canonical_cwd`, a relative one joined
// onto it; "." is dropped, ".." removes the name before it but never climbs
// above a root (and vanishes at the start of a relative result); verbatim
// drive and verbatim UNC prefixes become plain ones with a root, where a
// plain prefix can stand for them. A relative result whose first name would
// read as a drive ("D:x") starts with ".\". Applied to its own result it
// changes nothing.
std::string make_absolute(std::string_view path, std::string_view cwd, std::string_view canonical_cwd,
                          Grammar grammar = kNativeGrammar);

// `path` written relative to `base`, component by component, or none (a
// relative path against an absolute base, or a base with a ".." where the
// two part). An absolute path against a relative base is the path itself.
std::optional<std::string> relative_path(std::string_view path, std::string_view base,
                                         Grammar grammar = kNativeGrammar);

// The lexical form that identifies a file: with the posix grammar, the
// absolute form against `cwd` (taken as canonical); with the windows grammar,
// a verbatim path ("\\?\...") as written (kAsWritten), any other with "/"
// read as "\" and made absolute against `cwd`. Letter case and bytes are
// kept. `path` must not be empty.
std::string key_form(std::string_view path, std::string_view cwd, Grammar grammar);

}  // namespace tvq::path
