// The number of files the process may hold open at once. A fix run keeps
// one descriptor per repair candidate open until it ends, so start-up raises
// the soft limit (often 1,024) to the hard limit.
#pragma once

#include <cstdint>

namespace tvq::fs {

// Raises the soft limit on open descriptors to the hard limit, where the
// system allows; the limit is left as it was otherwise. Returns the soft
// limit in force afterwards (UINT64_MAX when unlimited).
uint64_t raise_open_file_limit();

}  // namespace tvq::fs
