// The legal header of a project under the MIT License, as a source file
// holds it.
#pragma once

#include <string>
#include <string_view>

namespace tvq::testing {

// "Copyright (C) {years}, {owner}." with the MIT notice, as comment lines
// of `marker` ("#" or "//").
inline std::string mit_header(std::string_view marker, std::string_view years,
                              std::string_view owner = "Acme") {
  const std::string m(marker);
  return m + " Copyright (C) " + std::string(years) + ", " + std::string(owner) + ".\n\n" + m +
         " This program is licensed under the MIT License.\n" + m +
         " See LICENSE or go to <https://opensource.org/licenses/MIT> for full license details.\n";
}

}  // namespace tvq::testing
