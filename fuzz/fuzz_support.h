// What every fuzz target shares: running one input so that any way out
// other than a normal return becomes a crash that libFuzzer records (with
// the input saved), checking properties, and cutting an input into fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/fatal.h"

namespace tvq::fuzz {

// The input as bytes.
inline std::string_view as_bytes(const uint8_t* data, size_t size) {
  return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

// The bytes with everything outside printable ASCII escaped, for messages.
inline std::string escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\n') {
      out += "\\n";
    } else if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// Ends the process through abort(), which libFuzzer reports as a crash and
// for which it saves the input.
[[noreturn]] inline void fail(std::string_view property, std::string_view detail = {}) {
  std::fprintf(stderr, "\n*** broken property: %.*s\n", static_cast<int>(property.size()), property.data());
  if (!detail.empty()) std::fprintf(stderr, "*** %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::fflush(stderr);
  std::abort();
}

inline void check(bool holds, std::string_view property, std::string_view detail = {}) {
  if (!holds) fail(property, detail);
}

// Runs the checks of one input. A fatal error (which would otherwise end the
// process with _Exit, unseen by libFuzzer) and any exception that leaves
// the code under test are findings too.
template <class Body>
void run_one(Body&& body) {
  FatalTrap trap;
  try {
    std::forward<Body>(body)();
  } catch (const FatalUnwind&) {
    fail("no fatal error (its message is printed above)");
  } catch (const std::exception& e) {
    fail("no exception escapes", e.what());
  } catch (...) {
    fail("no exception escapes", "an exception of unknown type");
  }
}

// Cuts an input into fields, front to back.
class FieldReader {
 public:
  explicit FieldReader(std::string_view data) : rest_(data) {}

  // The bytes up to the next `separator`, which is consumed with them; none,
  // and nothing consumed, when no separator is left.
  std::optional<std::string_view> field(char separator) {
    const size_t at = rest_.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view taken = rest_.substr(0, at);
    rest_.remove_prefix(at + 1);
    return taken;
  }

  // One byte as a choice among `options`: "0" picks the first, "1" the
  // second and so on, and every other byte value picks one too. The first
  // option when no byte is left.
  template <class T, size_t N>
  const T& choice(const std::array<T, N>& options) {
    static_assert(N > 0);
    if (rest_.empty()) return options[0];
    const auto b = static_cast<unsigned char>(rest_.front() - '0');
    rest_.remove_prefix(1);
    return options[b % N];
  }

  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace tvq::fuzz
