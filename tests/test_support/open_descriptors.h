// Counting this process's open descriptors, to show that none are leaked.
#pragma once

#include <cstddef>
#include <filesystem>

namespace tvq::testing {

// The number of open descriptors, counting the one that lists them: only
// differences between two counts mean anything.
inline std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace tvq::testing
