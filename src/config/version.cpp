/*
 * Returns the compiled-in version constant through an ordinary, non-inline function.
 */
#include "config/version.h"

namespace tvq {

std::string_view tool_version_text() { return kToolVersion; }

}  // namespace tvq
