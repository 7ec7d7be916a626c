// Process services: processor count, environment, signal set-up.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tvq::sys {

// The number of processors this process may run on (its CPU affinity mask,
// so `taskset` and container CPU sets count); at least 1.
size_t processor_count();

// The raw value of an environment variable, or none when it is not set (an
// empty value is a value).
std::optional<std::string> environment_variable(const char* name);

// Makes a write to a closed pipe fail with EPIPE instead of ending the
// process, so that a reader that goes away early is an ordinary write error.
void ignore_broken_pipe_signal();

// The calendar year of the current local date and time (local time zone).
int current_local_year();

}  // namespace tvq::sys
