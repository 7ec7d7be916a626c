// Line-break normalisation shared by the header scan and the reading of a
// custom license-notice file.
#pragma once

#include <string>
#include <string_view>

namespace tvq {

// CR LF pairs (scanned from the start, without overlap) become LF, then every
// remaining CR becomes LF. The text never grows; nothing else changes.
std::string normalize_newlines(std::string_view text);

}  // namespace tvq
