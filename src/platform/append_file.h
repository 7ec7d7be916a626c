// Appending to a file that other programs also write to, such as the file
// that collects a CI step's outputs.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace tvq::fs {

// Appends the bytes to the file at `path` with one write (continued until
// every byte is written), creating the file when it does not exist and never
// truncating it. The file is closed on every path after it was opened.
// Errors are the platform's description ("{} (os error {})").
Status append_file(const std::string& path, std::string_view bytes);

}  // namespace tvq::fs
