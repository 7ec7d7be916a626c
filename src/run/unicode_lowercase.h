// The full Unicode lowercase mapping of a text: the default case conversion,
// including mappings to several characters (U+0130 becomes "i" and a
// combining dot) and the final-sigma rule (a capital sigma at the end of a
// word becomes the final form).
#pragma once

#include <string>
#include <string_view>

namespace tvq {

// `text` is UTF-8; a byte that starts no valid sequence becomes U+FFFD.
std::string unicode_lowercase(std::string_view text);

}  // namespace tvq
