/*
 * Answers process queries through POSIX and glibc calls, each with a fallback; the processor count
 * comes from the affinity mask, else from the online count.
 */
#include "platform/system.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdlib>

namespace tvq::sys {
namespace {

size_t online_processors() {
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<size_t>(n) : 1;
}

}  // namespace

size_t processor_count() {
  // The fixed-size set covers 1024 CPUs; larger machines need a bigger set.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    if (::sched_getaffinity(0, size, set) == 0) {
      int count = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      return count > 0 ? static_cast<size_t>(count) : 1;
    }
    CPU_FREE(set);
    // EINVAL means the set was smaller than the kernel's mask, so the loop retries with twice the
    // CPUs; any other error falls back.
    if (errno != EINVAL) break;
  }
  return online_processors();
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

int current_local_year() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // When the local time cannot be computed, the epoch year is returned.
  if (::localtime_r(&now, &local) == nullptr) return 1970;
  return local.tm_year + 1900;
}

}  // namespace tvq::sys
