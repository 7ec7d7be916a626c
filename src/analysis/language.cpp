/*
 * Describes each language through one table read by the enum's value: its name, optional alias,
 * line-comment marker and block-comment flags. A second table, searched in order, maps file
 * extensions to languages. Path lookups take the text after the last dot of the file name; a name
 * that is not valid UTF-8 is converted lossily first. Also measures Unicode white space at the
 * start of UTF-8 text and decides, per language, whether text opens with a shebang.
 */
#include "analysis/language.h"

#include <algorithm>

#include "platform/utf8.h"

namespace tvq {
namespace {

struct LanguageInfo {
  std::string_view name;
  std::optional<std::string_view> alias;
  std::string_view marker;
  bool block_comments;
  bool nested_block_comments;
};

// info() indexes this array by the numeric value of Language, so the rows must stay in the enum's
// order and number kLanguageCount.
constexpr std::array<LanguageInfo, kLanguageCount> kTable = {{
    {"python", std::nullopt, "#", false, false},
    {"javascript", std::nullopt, "//", true, false},
    {"typescript", std::nullopt, "//", true, false},
    {"rust", std::nullopt, "//", true, true},
    {"go", std::nullopt, "//", true, false},
    {"swift", std::nullopt, "//", true, true},
    {"bash", "shell", "#", false, false},
    {"c", std::nullopt, "//", true, false},
    {"cpp", "c++", "//", true, false},
}};

struct ExtensionEntry {
  std::string_view extension;
  Language language;
};

// Compared byte for byte, so case matters: "C" and "H" give cpp while "c" and "h" give c, and "PY"
// gives nothing. The first matching row wins.
constexpr ExtensionEntry kExtensions[] = {
    {"py", Language::python},      {"js", Language::javascript}, {"jsx", Language::javascript},
    {"mjs", Language::javascript}, {"cjs", Language::javascript}, {"ts", Language::typescript},
    {"tsx", Language::typescript}, {"mts", Language::typescript}, {"cts", Language::typescript},
    {"rs", Language::rust},        {"go", Language::go},          {"swift", Language::swift},
    {"sh", Language::bash},        {"bash", Language::bash},      {"c", Language::c},
    {"h", Language::c},            {"C", Language::cpp},          {"H", Language::cpp},
    {"cc", Language::cpp},         {"hh", Language::cpp},         {"cpp", Language::cpp},
    {"cxx", Language::cpp},        {"c++", Language::cpp},        {"hpp", Language::cpp},
    {"hxx", Language::cpp},        {"h++", Language::cpp},        {"ipp", Language::cpp},
    {"tpp", Language::cpp},        {"inl", Language::cpp},
};

const LanguageInfo& info(Language language) { return kTable[static_cast<size_t>(language)]; }

// Only A to Z are folded, and strings of unequal byte length never match. For example, "Shell"
// equals "shell", but non-ASCII bytes must match exactly.
bool equal_ascii_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::optional<Language> language_for_extension(std::string_view extension) {
  for (const ExtensionEntry& entry : kExtensions) {
    if (entry.extension == extension) return entry.language;
  }
  return std::nullopt;
}

}  // namespace

LanguageName language_name(Language language) {
  const LanguageInfo& i = info(language);
  return LanguageName{i.name, i.alias};
}

// Each language is tried by its name, then its alias, in kAllLanguages order. With exact case,
// "C++" fails, while "c++" gives cpp.
Result<Language> language_from_name(std::string_view name, NameCase name_case) {
  for (Language language : kAllLanguages) {
    const LanguageInfo& i = info(language);
    auto same = [&](std::string_view candidate) {
      return name_case == NameCase::ignore_ascii_case ? equal_ascii_fold(candidate, name) : candidate == name;
    };
    if (same(i.name) || (i.alias && same(*i.alias))) return language;
  }
  return make_error("invalid variant: " + std::string(name));
}

std::string_view line_comment_marker(Language language) { return info(language).marker; }
bool has_block_comments(Language language) { return info(language).block_comments; }
bool nests_block_comments(Language language) { return info(language).nested_block_comments; }

// Only the text after the last dot counts: "a.test.ts" gives typescript, and a name without a dot
// gives none.
std::optional<Language> language_for_path(std::string_view path, path::Grammar grammar) {
  std::optional<std::string_view> name = path::file_name(path, grammar);
  if (!name) return std::nullopt;
  auto find_extension = [](std::string_view text) -> std::optional<Language> {
    size_t dot = text.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return language_for_extension(text.substr(dot + 1));
  };
  if (utf8::is_valid(*name)) return find_extension(*name);
  std::string text = utf8::to_lossy(*name);
  return find_extension(text);
}

// When the path's own language is not selected, one fallback remains: a name ending in ".h", which
// language_for_path maps to c, is accepted if cpp is selected. A name that is just ".h" has its
// only dot first and is refused by this fallback.
bool is_language_selected(std::string_view path, std::span<const Language> selected, path::Grammar grammar) {
  std::optional<Language> language = language_for_path(path, grammar);
  if (!language) return false;
  if (std::find(selected.begin(), selected.end(), *language) != selected.end()) return true;
  // The narrower extension of a file-name split: none for "..", for a name
  // without '.', or for a name whose only '.' is its first character.
  std::optional<std::string_view> name = path::file_name(path, grammar);
  if (!name || *name == "..") return false;
  size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  if (name->substr(dot + 1) == "h" &&
      std::find(selected.begin(), selected.end(), Language::cpp) != selected.end()) {
    return true;
  }
  return false;
}

// Returns the byte length of one white-space character at the front, or 0 if there is none.
// Callers loop on it to skip a run. A truncated multi-byte sequence gives 0.
size_t unicode_space_length(std::string_view t) {
  if (t.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(t[i]); };
  unsigned char c = b(0);
  if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ') return 1;
  if (t.size() >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (t.size() >= 3) {
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
      return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  }
  return 0;
}

bool is_shebang_line(std::string_view text, Language language) {
  if (language == Language::go || language == Language::c || language == Language::cpp) return false;
  if (text.size() < 2 || text[0] != '#' || text[1] != '!') return false;
  if (language != Language::rust) return true;
  std::string_view rest = text.substr(2);
  while (size_t n = unicode_space_length(rest)) rest.remove_prefix(n);
  return !(rest.starts_with("[") || rest.starts_with("//") || rest.starts_with("/*"));
}

}  // namespace tvq
