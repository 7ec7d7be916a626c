// The grammar of path text: a path is an optional prefix, an optional root,
// then components. Two grammars are built as pure code:
//   - posix: "/" is the only separator, there are no prefixes;
//   - windows: "\" and "/" separate ("\" only after a verbatim prefix), with
//     drive (C:), UNC (\\server\share), verbatim (\\?\name), verbatim drive
//     (\\?\C:), verbatim UNC (\\?\UNC\server\share) and device (\\.\name)
//     prefixes.
// The native build uses kNativeGrammar; the other grammar stays available so
// that path logic can be exercised on either syntax.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvq::path {

enum class Grammar { posix, windows };

#ifdef _WIN32
inline constexpr Grammar kNativeGrammar = Grammar::windows;
#else
inline constexpr Grammar kNativeGrammar = Grammar::posix;
#endif

enum class PrefixKind { verbatim, verbatim_unc, verbatim_disk, device, unc, disk };

struct Prefix {
  PrefixKind kind;
  std::string_view text;    // the whole prefix as written, e.g. "\\?\C:"
  std::string_view first;   // drive letter (one char), server, or name
  std::string_view second;  // share, for the two UNC kinds; empty otherwise

  bool is_verbatim() const {
    return kind == PrefixKind::verbatim || kind == PrefixKind::verbatim_unc ||
           kind == PrefixKind::verbatim_disk;
  }
  // Every kind but a plain drive implies a root.
  bool has_implicit_root() const { return kind != PrefixKind::disk; }
};

enum class ComponentKind { prefix, root, cur_dir, parent_dir, normal };

struct Component {
  ComponentKind kind;
  std::string_view text;  // as written; the root's separator for `root`
  Prefix prefix{};        // meaningful for ComponentKind::prefix only

  bool operator==(const Component& other) const;  // same kind and value (see .cpp)
};

bool is_separator(char c, Grammar grammar);

// The prefix at the start of `path`, if any (always none for posix).
std::optional<Prefix> parse_prefix(std::string_view path, Grammar grammar);

// The components of `path`, front to back. Empty components and "." (except
// a leading one in a path without root, or any in a verbatim path) are
// skipped; ".." is a parent_dir component. Views point into `path`.
std::vector<Component> components(std::string_view path, Grammar grammar);

// Walks the components of a path front to back without allocating: it yields
// the sequence that components() returns. Every component's text is a view
// into the path at its place (a root implied by a prefix is an empty view
// where the prefix ends), so a component's offset tells where the rest of the
// path begins. Once the prefix has been yielded, the cursor reads no byte
// before the end of the component it yielded last.
class ComponentCursor {
 public:
  ComponentCursor(std::string_view path, Grammar grammar);
  std::optional<Component> next();

 private:
  enum class Stage { prefix, root, leading_dot, body, done };
  bool is_sep(char c) const;

  std::string_view path_;
  std::optional<Prefix> prefix_;
  Grammar grammar_;
  size_t pos_ = 0;
  Stage stage_ = Stage::prefix;
  bool verbatim_ = false;
  bool rooted_ = false;
};

// Where the rest of `path` begins when the components of `base` are its
// leading components (path.size() when nothing remains); none otherwise.
// Components compare as Component::operator== does; an empty base leads
// every path.
std::optional<size_t> strip_prefix(std::string_view path, std::string_view base, Grammar grammar);

// The last component when it is a normal name; none for "", ".", "..", a
// root or a prefix. Trailing separators and trailing "." are ignored.
std::optional<std::string_view> file_name(std::string_view path, Grammar grammar);

bool has_root(std::string_view path, Grammar grammar);

// posix: starts with "/". windows: has both a prefix and a root.
bool is_absolute(std::string_view path, Grammar grammar);

// Appends `piece` onto `base` by the platform's joining rule: a piece with a
// prefix (windows) or an absolute piece (posix) replaces the base; a piece
// with a root but no prefix keeps only the base's prefix; anything else is
// appended after one separator, left out when the base is empty, already ends
// in a separator, or is exactly a drive prefix.
std::string join(std::string_view base, std::string_view piece, Grammar grammar);

// join(), in place: `path` becomes `path` joined with `piece`.
void push(std::string& path, std::string_view piece, Grammar grammar);

// The path without its last component, lexically; none for a path that has
// no parent (a root, a prefix, or empty).
std::optional<std::string_view> parent(std::string_view path, Grammar grammar);

}  // namespace tvq::path
