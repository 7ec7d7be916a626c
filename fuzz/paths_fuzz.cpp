// Display paths: the lexical absolute form and what is shown of it, in both
// path grammars.
//
// Input: one byte choosing the grammar ("0" posix, "1" windows; every other
// byte chooses one too), then the path, a NUL byte and the current
// directory. Without a NUL byte the rest is the path and the current
// directory is empty. A current directory that is not absolute in the
// grammar counts as unreadable (empty); its canonical form is make_absolute
// of it.
//
// Properties of make_absolute: applied again it changes nothing; the result
// has no ".." component, and no "." but one before a first name that would
// read as a drive (windows, no current directory); an absolute path stays
// absolute. With a current directory: a non-empty path gives a non-empty
// result, absolute unless the path brings a prefix of its own (windows),
// which may be a drive without root; and a relative path without ".." ends
// up inside the canonical current directory. to_display_path, with the
// current directory or nothing as base, and relative_path never crash, and a
// display path is UTF-8 without "\" in the windows grammar.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/display_path.h"
#include "fuzz_support.h"
#include "platform/lexical_path.h"
#include "platform/path_syntax.h"
#include "platform/utf8.h"

namespace tvq {
namespace {

using path::Grammar;

constexpr std::array<Grammar, 2> kGrammars = {Grammar::posix, Grammar::windows};

struct PathCase {
  Grammar grammar = Grammar::posix;
  std::string_view path;
  std::string_view cwd;
  std::string canonical_cwd;
};

PathCase read_case(std::string_view data) {
  fuzz::FieldReader reader(data);
  PathCase c;
  c.grammar = reader.choice(kGrammars);
  if (const std::optional<std::string_view> path = reader.field('\0')) {
    c.path = *path;
    c.cwd = reader.rest();
  } else {
    c.path = reader.rest();
  }
  if (path::is_absolute(c.cwd, c.grammar)) {
    c.canonical_cwd = path::make_absolute(c.cwd, {}, {}, c.grammar);
  } else {
    c.cwd = {};
  }
  return c;
}

std::string describe(const PathCase& c, std::string_view result) {
  return std::string(c.grammar == Grammar::windows ? "windows" : "posix") + ", path \"" +
         fuzz::escaped(c.path) + "\", cwd \"" + fuzz::escaped(c.cwd) + "\", canonical \"" +
         fuzz::escaped(c.canonical_cwd) + "\": \"" + fuzz::escaped(result) + "\"";
}

bool has_parent_step(std::string_view text, Grammar grammar) {
  for (const path::Component& part : path::components(text, grammar)) {
    if (part.kind == path::ComponentKind::parent_dir) return true;
  }
  return false;
}

void check_make_absolute(const PathCase& c, const std::string& absolute) {
  const Grammar g = c.grammar;
  const std::string again = path::make_absolute(absolute, c.cwd, c.canonical_cwd, g);
  fuzz::check(again == absolute, "make_absolute changes nothing when applied again",
              describe(c, absolute) + " then \"" + fuzz::escaped(again) + "\"");

  // The one "." allowed: before a first name that would read as a drive.
  const std::vector<path::Component> parts = path::components(absolute, g);
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool keeps_a_name = i == 0 && parts.size() > 1 && parts[1].kind == path::ComponentKind::normal &&
                              path::parse_prefix(parts[1].text, g).has_value();
    fuzz::check(parts[i].kind != path::ComponentKind::parent_dir &&
                    (parts[i].kind != path::ComponentKind::cur_dir || keeps_a_name),
                "the absolute form has no \".\" or \"..\" component", describe(c, absolute));
  }

  fuzz::check(!path::is_absolute(c.path, g) || path::is_absolute(absolute, g),
              "an absolute path stays absolute", describe(c, absolute));
  if (c.cwd.empty()) return;
  fuzz::check(!absolute.empty() || c.path.empty(), "with a current directory, a path stays non-empty",
              describe(c, absolute));
  fuzz::check(path::is_absolute(c.canonical_cwd, g), "the canonical current directory is absolute",
              describe(c, c.canonical_cwd));
  if (!path::parse_prefix(c.path, g)) {
    fuzz::check(path::is_absolute(absolute, g), "a path without prefix becomes absolute",
                describe(c, absolute));
  }
  // A verbatim prefix alone, such as "\\?\UNC" or "\\?\", reads as another
  // prefix once a name follows it, so no text joins onto it.
  const std::vector<path::Component> cwd_parts = path::components(c.canonical_cwd, g);
  const bool bare_verbatim = cwd_parts.size() == 1 && cwd_parts[0].kind == path::ComponentKind::prefix &&
                             cwd_parts[0].prefix.is_verbatim();
  if (!bare_verbatim && !path::has_root(c.path, g) && !path::parse_prefix(c.path, g) &&
      !has_parent_step(c.path, g)) {
    fuzz::check(path::strip_prefix(absolute, c.canonical_cwd, g).has_value(),
                "a relative path without \"..\" stays in the canonical current directory",
                describe(c, absolute));
  }
}

void check_display(const PathCase& c, const std::string& absolute) {
  for (std::string_view base : {std::string_view(), c.cwd}) {
    const DisplayBase display_base =
        DisplayBase::with_cwd(std::string(c.cwd), c.canonical_cwd, base, c.grammar);
    const std::string shown = to_display_path(display_base, c.path);
    fuzz::check(utf8::is_valid(shown), "a display path is UTF-8", describe(c, shown));
    fuzz::check(c.grammar != Grammar::windows || shown.find('\\') == std::string::npos,
                "a windows display path has no \"\\\"", describe(c, shown));
    (void)path::relative_path(absolute, display_base.base, c.grammar);
  }
  (void)path::relative_path(c.path, c.cwd, c.grammar);
  (void)path::relative_path(c.cwd, c.path, c.grammar);
}

}  // namespace
}  // namespace tvq

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvq::fuzz::run_one([&] {
    const tvq::PathCase c = tvq::read_case(tvq::fuzz::as_bytes(data, size));
    const std::string absolute = tvq::path::make_absolute(c.path, c.cwd, c.canonical_cwd, c.grammar);
    tvq::check_make_absolute(c, absolute);
    tvq::check_display(c, absolute);
  });
  return 0;
}
