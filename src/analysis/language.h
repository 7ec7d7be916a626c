// The nine source languages: names, aliases, extensions and comment syntax.
// This table is the only place where languages are defined; every other
// module takes a language's behaviour from here.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_syntax.h"
#include "platform/result.h"

namespace tvq {

// Fixed order: it is the order in which names are matched and offered, and
// the index of every per-language table.
enum class Language { python, javascript, typescript, rust, go, swift, bash, c, cpp };

inline constexpr size_t kLanguageCount = 9;

inline constexpr std::array<Language, kLanguageCount> kAllLanguages = {
    Language::python, Language::javascript, Language::typescript, Language::rust, Language::go,
    Language::swift,  Language::bash,       Language::c,          Language::cpp};

// The possible value by which the argument parser lists and matches a language.
struct LanguageName {
  std::string_view name;
  std::optional<std::string_view> alias;  // "shell" for bash, "c++" for cpp
};

LanguageName language_name(Language language);

// The lower-case name, the only text form of a language.
inline std::string_view to_string(Language language) { return language_name(language).name; }

// How a name is compared with the names and aliases: byte for byte (the
// command line and the project configuration), or with only A-Z and a-z
// folded (the parser's ignore-case matching).
enum class NameCase { exact, ignore_ascii_case };

// The first language whose name or alias equals `name`.
// Error: "invalid variant: {name}".
Result<Language> language_from_name(std::string_view name, NameCase name_case);

std::string_view line_comment_marker(Language language);
bool has_block_comments(Language language);
bool nests_block_comments(Language language);

// The language of a file, from its file name's extension alone.
std::optional<Language> language_for_path(std::string_view path,
                                          path::Grammar grammar = path::kNativeGrammar);

// Does the file belong to the selected languages? A ".h" file also counts as
// cpp when cpp is selected.
bool is_language_selected(std::string_view path, std::span<const Language> selected,
                          path::Grammar grammar = path::kNativeGrammar);

// Does `text` begin with a shebang line that `language` permits?
bool is_shebang_line(std::string_view text, Language language);

// Length of the Unicode White_Space character at the start of `text`, or 0.
size_t unicode_space_length(std::string_view text);

}  // namespace tvq
