// Fatal errors: broken internal invariants that no input can reach.
//
// On the main thread a fatal error prints its message on standard error and
// ends the process with exit code 101. Inside a worker thread of a parallel
// pass the message is printed the same way, but the failure is handed to the
// pass that started the worker (see FatalTrap) so that the pass can finish
// waiting for its other workers before the process ends.
#pragma once

#include <string_view>

namespace tvq {

inline constexpr int kFatalExitCode = 101;

[[noreturn]] void fatal_error(std::string_view message);

// Thrown by fatal_error on a thread that holds a FatalTrap. It never carries
// a message (that was printed already) and is only caught by the code that
// installed the trap; it is the one exception the program ever throws.
struct FatalUnwind {};

// While alive, fatal_error on this thread unwinds with FatalUnwind instead of
// ending the process. Installed by the worker threads of a parallel pass.
class FatalTrap {
 public:
  FatalTrap();
  ~FatalTrap();
  FatalTrap(const FatalTrap&) = delete;
  FatalTrap& operator=(const FatalTrap&) = delete;

 private:
  bool previous_;
};

}  // namespace tvq
