/*
 * Tests parallel_map_with, which applies an operation to each record with a shared context and
 * returns the results in record order. When plan_parallel_pass allows it, the records are split
 * into contiguous chunks over worker threads. Otherwise the calling thread does all the work.
 * parallel_map is the same but uses the machine's processor count. A fatal_error or an exception
 * in a worker ends the process with code 101, but only after the other workers finish.
 */
#include "run/parallel_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tvq::PassPlan;

TEST(ParallelMap, PlanOfAPass) {
  struct Case {
    size_t records;
    size_t processors;
    PassPlan plan;
  };
  // A plan is {workers, chunk size}. Fewer than 256 records or fewer than two processors gives {0,
  // 0}. The worker count is capped at 4. The chunk size is the record count divided by the worker
  // count, rounded up. For example, 257 records on 3 processors gives ceil(85.67) = 86, and 1001
  // on 8 gives 4 workers with chunks of ceil(250.25) = 251.
  const Case cases[] = {
      {0, 8, {0, 0}},    {255, 8, {0, 0}},   {256, 1, {0, 0}},   {256, 2, {2, 128}},  {256, 3, {3, 86}},
      {256, 4, {4, 64}}, {257, 4, {4, 65}},  {257, 8, {4, 65}},  {1001, 8, {4, 251}}, {100000, 0, {0, 0}},
      {257, 3, {3, 86}}, {257, 2, {2, 129}}, {256, 64, {4, 64}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tvq::plan_parallel_pass(c.records, c.processors), c.plan)
        << c.records << " on " << c.processors;
}

// Which thread handled each record, and how often the processor count was asked.
struct Trace {
  std::vector<std::thread::id> thread_of;
  std::vector<int> calls;
};

// Lengths of the runs of consecutive records that one thread handled.
std::vector<size_t> chunk_lengths(const std::vector<std::thread::id>& thread_of) {
  std::vector<size_t> lengths;
  for (size_t i = 0; i < thread_of.size(); ++i) {
    // A new run starts whenever the thread changes, so ids A A B give {2, 1}.
    if (i == 0 || thread_of[i] != thread_of[i - 1]) lengths.push_back(0);
    ++lengths.back();
  }
  return lengths;
}

TEST(ParallelMap, ChunksAndResultOrder) {
  struct Case {
    size_t records;
    size_t processors;
    std::vector<size_t> chunks;  // empty: the calling thread does the work
  };
  // The last chunk takes what is left. For example, 257 on 4 gives 65 three times, then 257 − 195
  // = 62.
  const std::vector<Case> cases = {
      {0, 8, {}},
      {255, 1, {}},
      {255, 2, {}},
      {255, 3, {}},
      {255, 4, {}},
      {255, 8, {}},
      {256, 1, {}},
      {256, 2, {128, 128}},
      {256, 3, {86, 86, 84}},
      {256, 4, {64, 64, 64, 64}},
      {256, 8, {64, 64, 64, 64}},
      {257, 1, {}},
      {257, 2, {129, 128}},
      {257, 3, {86, 86, 85}},
      {257, 4, {65, 65, 65, 62}},
      {257, 8, {65, 65, 65, 62}},
      {1001, 8, {251, 251, 251, 248}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records on " + std::to_string(c.processors) + " processors");
    std::vector<int> records(c.records);
    std::iota(records.begin(), records.end(), 0);
    Trace trace{std::vector<std::thread::id>(c.records), {}};
    int asked = 0;
    auto op = [](Trace& t, const int& record) {
      // Chunks that start later finish first, so joining must restore the order.
      if (record % 64 == 0 && record < 128) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      t.thread_of[static_cast<size_t>(record)] = std::this_thread::get_id();
      return std::to_string(record);
    };
    std::vector<std::string> results = tvq::parallel_map_with(records, trace, op, [&] {
      ++asked;
      return c.processors;
    });

    ASSERT_EQ(results.size(), c.records);
    for (size_t i = 0; i < results.size(); ++i) ASSERT_EQ(results[i], std::to_string(i));
    // The processor count is asked for only when there are at least 256 records, and then just
    // once.
    EXPECT_EQ(asked, c.records < 256 ? 0 : 1);
    if (c.records == 0) continue;
    if (c.chunks.empty()) {
      EXPECT_EQ(chunk_lengths(trace.thread_of), std::vector<size_t>{c.records});
      EXPECT_EQ(trace.thread_of[0], std::this_thread::get_id());
    } else {
      EXPECT_EQ(chunk_lengths(trace.thread_of), c.chunks);
      // After a split, the calling thread handles none of the records itself.
      for (std::thread::id id : trace.thread_of) EXPECT_NE(id, std::this_thread::get_id());
    }
  }
}

TEST(ParallelMap, WorkersChangeTheRecordsOfTheirOwnChunk) {
  std::vector<int> records(1000, 1);
  const int context = 5;
  // The record is taken by non-const reference, so each worker can change the records in its own
  // chunk, and the caller's vector shows the changes.
  auto op = [](const int& add, int& record) {
    record += add;
    return record;
  };
  std::vector<int> results = tvq::parallel_map_with(records, context, op, [] { return size_t{4}; });
  EXPECT_EQ(results, std::vector<int>(1000, 6));
  EXPECT_EQ(records, std::vector<int>(1000, 6));
}

TEST(ParallelMap, UsesTheMachinesProcessorCount) {
  std::vector<int> records(300);
  std::iota(records.begin(), records.end(), 0);
  int unused = 0;
  std::vector<int> results = tvq::parallel_map(records, unused, [](int&, const int& r) { return r * 2; });
  ASSERT_EQ(results.size(), 300u);
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], static_cast<int>(2 * i));
}

// Records 0..399 on four workers: chunks of 100. The worker of the second
// chunk hits a fatal error while the first is still busy and the last is
// still running; the pass must wait for both before ending the process.
void pass_with_a_fatal_error_in_chunk(int failing_record) {
  std::vector<int> records(400);
  std::iota(records.begin(), records.end(), 0);
  int unused = 0;
  // Record 0 delays the first chunk and record 399 delays the last one, so the failure in another
  // chunk happens while both are still busy.
  auto op = [failing_record](int&, const int& record) {
    if (record == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (record == failing_record) tvq::fatal_error("broken invariant");
    if (record == 399) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::fprintf(stderr, "last worker done\n");
    }
    return record;
  };
  std::vector<int> results = tvq::parallel_map_with(records, unused, op, [] { return size_t{4}; });
  std::fprintf(stderr, "report written\n");
  // Reaching this exit would print "report written", which in_order rejects.
  std::exit(0);
}

// The texts appear in this order, and the report never does.
bool in_order(const std::string& err) {
  size_t message = err.find("broken invariant\n");
  size_t last = err.find("last worker done\n");
  size_t panicked = err.find("file worker panicked\n");
  return message != std::string::npos && last != std::string::npos && panicked != std::string::npos &&
         message < last && last < panicked && err.find("report written") == std::string::npos;
}

TEST(ParallelMapDeathTest, FatalErrorInAWorkerEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Record 150 lies in the second chunk (100 to 199). Record 0 fails in the first chunk after its
  // 100 ms sleep, while the last chunk is still sleeping.
  EXPECT_EXIT(pass_with_a_fatal_error_in_chunk(150), testing::ExitedWithCode(101), testing::Truly(in_order));
  EXPECT_EXIT(pass_with_a_fatal_error_in_chunk(0), testing::ExitedWithCode(101), testing::Truly(in_order));
}

TEST(ParallelMapDeathTest, ExceptionInAWorkerIsAFatalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto pass = [] {
    std::vector<int> records(300);
    int unused = 0;
    auto op = [](int&, const int& record) {
      if (record == 0) throw std::runtime_error("unexpected failure");
      return 0;
    };
    (void)tvq::parallel_map_with(records, unused, op, [] { return size_t{2}; });
    std::exit(0);
  };
  // The exception's message must come before "file worker panicked", with any output allowed in
  // between.
  EXPECT_EXIT(pass(), testing::ExitedWithCode(101), "unexpected failure\n(.|\n)*file worker panicked\n");
}

}  // namespace
