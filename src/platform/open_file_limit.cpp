/*
 * Lifts the soft descriptor limit to the hard one through getrlimit and setrlimit, returning 0
 * only when the limit cannot be read.
 */
#include "platform/open_file_limit.h"

#include <sys/resource.h>

namespace tvq::fs {

namespace {

uint64_t as_count(rlim_t limit) { return limit == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(limit); }

}  // namespace

uint64_t raise_open_file_limit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur == limit.rlim_max) return as_count(limit.rlim_cur);
  struct rlimit raised = limit;
  raised.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return as_count(raised.rlim_cur);
  // A refused raise leaves the old soft limit in force.
  return as_count(limit.rlim_cur);
}

}  // namespace tvq::fs
