// The full Unicode lowercase mapping of a text: the default case conversion,
// including mappings to several characters (U+0130 becomes "i" and a
// combining dot) and the final-sigma rule (a capital sigma at the end of a
// word becomes the final form).
#pragma once

#include <string>
#include <string_view>

namespace tvq {

// What becomes of a byte of the text that starts no valid UTF-8 sequence:
// U+FFFD, or the byte itself, so that texts with different ill-formed bytes
// stay different.
enum class IllFormedBytes { replace, keep };

// The lowercase form of `text`, read as UTF-8. For the final-sigma rule a
// kept ill-formed byte counts as U+FFFD (neither cased nor case-ignorable).
std::string unicode_lowercase(std::string_view text, IllFormedBytes ill_formed = IllFormedBytes::replace);

}  // namespace tvq
