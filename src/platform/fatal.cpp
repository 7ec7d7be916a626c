/*
 * Prints a fatal message and either ends the process or, on a thread holding a FatalTrap, unwinds.
 * The trap flag is per thread, and nested traps restore the previous value.
 */
#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tvq {
namespace {
thread_local bool trap_installed = false;
}

void fatal_error(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  if (trap_installed) throw FatalUnwind{};
  // _Exit flushes no streams, hence the explicit flushes above.
  std::_Exit(kFatalExitCode);
}

FatalTrap::FatalTrap() : previous_(trap_installed) { trap_installed = true; }
FatalTrap::~FatalTrap() { trap_installed = previous_; }

}  // namespace tvq
