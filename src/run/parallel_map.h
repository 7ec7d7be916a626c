// One pass of a run: a per-record operation applied to every record of a
// list, one result per record, in record order. Small passes, and every pass
// on a machine with a single processor, run on the calling thread; larger
// ones on up to four worker threads, one contiguous chunk each, waited for in
// chunk order. No locks are taken: each worker writes only the results of
// its own chunk (and, where the operation changes records, the records of
// its own chunk).
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <ranges>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/fatal.h"
#include "platform/system.h"

namespace tvq {

// Fewest records for which worker threads are started.
inline constexpr size_t kMinParallelRecords = 256;
// Most worker threads per pass, whatever the processor count.
inline constexpr size_t kMaxWorkerThreads = 4;

inline constexpr std::string_view kWorkerPanickedText = "file worker panicked";
inline constexpr std::string_view kSpawnFailedText = "failed to spawn thread";

// How a pass is split: `workers` threads (0: the calling thread does all the
// work), chunk k holding the records [k * chunk_size, min((k + 1) * chunk_size, n)).
struct PassPlan {
  size_t workers = 0;
  size_t chunk_size = 0;

  bool operator==(const PassPlan&) const = default;
};

// The split of a pass over `records` records on `processors` processors:
// sequential below kMinParallelRecords records or below 2 processors, else
// min(processors, kMaxWorkerThreads) workers over chunks of
// ceil(records / workers).
PassPlan plan_parallel_pass(size_t records, size_t processors);

namespace parallel_detail {

// Runs body(arg) under a FatalTrap. Returns false when it ended by a fatal
// error (its message is printed when it happens); any other exception that
// escapes the body is turned into a fatal error first.
bool run_trapped(void (*body)(void*), void* arg) noexcept;

}  // namespace parallel_detail

// parallel_map with the processor count taken from `processor_count()`,
// which is called only when the pass is large enough to be split.
//
// `op(context, record)` must be safe to run at the same time for different
// records on different threads and reports failures inside its result. Its
// result type is default-constructible: a parallel pass makes the list of
// all results first and each worker fills the places of its own chunk.
// A worker that ends by a fatal error: when the calling thread, waiting for
// the workers in chunk order, reaches it, it waits for every remaining
// worker and then ends the process with the fatal error "file worker
// panicked" (exit code 101); no result of the pass is kept. A worker that
// cannot be started is the fatal error "failed to spawn thread", raised
// after the workers already started have ended.
template <class Records, class Context, class Op, class ProcessorCount>
requires std::ranges::contiguous_range<Records> && std::ranges::sized_range<Records> &&
         std::default_initializable<
             std::invoke_result_t<const Op&, Context&, std::ranges::range_reference_t<Records>>>
auto parallel_map_with(Records&& records, Context& context, const Op& op,
                       const ProcessorCount& processor_count)
    -> std::vector<std::invoke_result_t<const Op&, Context&, std::ranges::range_reference_t<Records>>> {
  using Out = std::invoke_result_t<const Op&, Context&, std::ranges::range_reference_t<Records>>;
  auto* const first = std::ranges::data(records);
  const size_t n = std::ranges::size(records);

  std::vector<Out> results;
  const PassPlan plan = n < kMinParallelRecords ? PassPlan{} : plan_parallel_pass(n, processor_count());
  if (plan.workers == 0) {
    results.reserve(n);
    for (size_t i = 0; i < n; ++i) results.push_back(op(context, first[i]));
    return results;
  }

  // One list for the whole pass, sized up front: each worker moves its
  // results into the places of its own chunk, so nothing is joined or moved
  // again on the calling thread afterwards.
  results.resize(n);
  Out* const out = results.data();
  struct Chunk {
    size_t begin = 0;
    size_t end = 0;
    bool failed = false;
    std::thread thread;
  };
  // Sized once: the workers hold references into it.
  std::vector<Chunk> chunks(plan.workers);
  auto work = [&](Chunk& chunk) {
    auto body = [&] {
      for (size_t i = chunk.begin; i < chunk.end; ++i) out[i] = op(context, first[i]);
    };
    using Body = decltype(body);
    chunk.failed = !parallel_detail::run_trapped([](void* arg) { (*static_cast<Body*>(arg))(); }, &body);
  };

  size_t started = 0;
  bool spawn_failed = false;
  for (; started < plan.workers; ++started) {
    Chunk& chunk = chunks[started];
    chunk.begin = started * plan.chunk_size;
    chunk.end = std::min(chunk.begin + plan.chunk_size, n);
    try {
      chunk.thread = std::thread(work, std::ref(chunk));
    } catch (const std::exception&) {
      spawn_failed = true;
      break;
    }
  }
  if (spawn_failed) {
    for (size_t k = 0; k < started; ++k) chunks[k].thread.join();
    fatal_error(kSpawnFailedText);
  }

  for (size_t k = 0; k < plan.workers; ++k) {
    chunks[k].thread.join();
    if (chunks[k].failed) {
      for (size_t rest = k + 1; rest < plan.workers; ++rest) chunks[rest].thread.join();
      fatal_error(kWorkerPanickedText);
    }
  }
  return results;
}

// Applies `op(context, record)` to every record; result i belongs to record
// i. The processor count is that of the CPUs this process may run on, asked
// anew by every pass that is large enough to be split.
template <class Records, class Context, class Op>
requires std::ranges::contiguous_range<Records> && std::ranges::sized_range<Records>
auto parallel_map(Records&& records, Context& context, const Op& op) {
  return parallel_map_with(std::forward<Records>(records), context, op, &sys::processor_count);
}

}  // namespace tvq
