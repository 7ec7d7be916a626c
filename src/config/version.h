// The tool's version text, as `--version` and every report show it.
#pragma once

#include <string_view>

#include "tvq_version.h"

namespace tvq {

inline constexpr std::string_view kToolVersion = TVQ_VERSION;

std::string_view tool_version_text();

}  // namespace tvq
