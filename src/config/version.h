// The tool's version text, as `--version` and every report show it.
#pragma once

#include <string_view>

namespace tvq {

inline constexpr std::string_view kToolVersion = "0.7.0";

std::string_view tool_version_text();

}  // namespace tvq
