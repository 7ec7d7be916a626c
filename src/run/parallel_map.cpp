#include "run/parallel_map.h"

#include <algorithm>

namespace tvq {

PassPlan plan_parallel_pass(size_t records, size_t processors) {
  if (records < kMinParallelRecords || processors < 2) return PassPlan{};
  size_t workers = std::min(processors, kMaxWorkerThreads);
  size_t chunk_size = (records + workers - 1) / workers;
  // With at least 256 records and at most 4 workers every chunk is
  // non-empty; counting the chunks keeps that true whatever the limits.
  return PassPlan{(records + chunk_size - 1) / chunk_size, chunk_size};
}

namespace parallel_detail {

bool run_trapped(void (*body)(void*), void* arg) noexcept {
  FatalTrap trap;
  try {
    try {
      body(arg);
    } catch (const FatalUnwind&) {
      throw;
    } catch (const std::exception& e) {
      fatal_error(e.what());
    } catch (...) {
      fatal_error("unexpected exception in a file worker");
    }
  } catch (const FatalUnwind&) {
    return false;
  }
  return true;
}

}  // namespace parallel_detail
}  // namespace tvq
