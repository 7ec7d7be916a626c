// Reading and appending whole files in tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tvq::testing {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void append(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

}  // namespace tvq::testing
