// Ranges run at once on the pool and the caller: each exactly once, handed back in order, and
// none taken once the run is finished early.
#include <gtest/gtest.h>
#include <atomic>
#include <vector>
#include "foundation/parallel.h"
#include "foundation/platform.h"
#include "tests/support/parallel_policy.h"

namespace {
struct Counting {
  std::vector<std::atomic<uint32_t>> runs;
  std::atomic<uint32_t> total{0};
  std::atomic<uint32_t> checksum{0};
  explicit Counting(uint32_t ranges) : runs(ranges) {}
  static void body(void* context, uint32_t range) {
    Counting* self = static_cast<Counting*>(context);
    // A little work, more for some ranges, so that they finish out of order.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < (range % 7) * 2000; ++i) sum = sum * 31 + i;
    self->checksum.fetch_add(sum);
    self->runs[range].fetch_add(1);
    self->total.fetch_add(1);
  }
};

TEST(Parallel, EveryRangeRunsOnceAndFinishesInOrder) {
  for (uint32_t threads : {1u, 2u, 8u}) {
    constexpr uint32_t ranges = 500;
    Counting counting(ranges);
    ParallelRun* run = parallelStart(ranges, threads, Counting::body, &counting);
    ASSERT_NE(run, nullptr);
    uint32_t known = 0;
    while (known < ranges) {
      uint32_t finished = parallelFinished(run, known);
      ASSERT_GT(finished, known);
      for (uint32_t r = known; r < finished; ++r) ASSERT_EQ(counting.runs[r].load(), 1u) << r;
      known = finished;
    }
    parallelFinish(run);
    EXPECT_EQ(counting.total.load(), ranges) << threads << " threads";
  }
}

// Finishing early: the ranges taken before run to their end, the others never start, and
// nothing runs after parallelFinish has returned.
TEST(Parallel, FinishingEarlyTakesNoMoreRanges) {
  constexpr uint32_t ranges = 2000;
  Counting counting(ranges);
  ParallelRun* run = parallelStart(ranges, 6, Counting::body, &counting);
  ASSERT_NE(run, nullptr);
  uint32_t finished = parallelFinished(run, 0);
  EXPECT_GE(finished, 1u);
  parallelFinish(run);
  uint32_t total = counting.total.load();
  for (uint32_t r = 0; r < ranges; ++r) EXPECT_LE(counting.runs[r].load(), 1u);
  // Ranges are taken in increasing order: those that ran are the first ones.
  uint32_t ran = 0;
  while (ran < ranges && counting.runs[ran].load() == 1) ++ran;
  EXPECT_EQ(ran, total);
  for (int i = 0; i < 20; ++i) platformSpinPause();
  EXPECT_EQ(counting.total.load(), total);
}

TEST(Parallel, ThreadsFollowThePolicy) {
  {
    test_support::ScopedParallelPolicy scope(test_support::rangesOf(100, 3));
    EXPECT_EQ(parallelThreadsFor(1), 1u);
    EXPECT_EQ(parallelThreadsFor(2), 2u);
    EXPECT_EQ(parallelThreadsFor(1000), 3u);
    EXPECT_EQ(parallelPolicy().rangeBytes, 100u);
  }
  test_support::ScopedParallelPolicy scope(ParallelPolicy{0, 100, 0});
  EXPECT_EQ(parallelThreadsFor(100000), platformProcessorCount() < 100000 ? platformProcessorCount() : 100000);
}

// Short work items share the pool and all of them run, however many are queued at once.
TEST(Parallel, PoolRunsEveryShortWorkItem) {
  constexpr uint32_t items = 200;
  static std::atomic<uint32_t> done{0};  // outlives the test, should an item be late
  for (uint32_t i = 0; i < items; ++i)
    ASSERT_TRUE(platformQueueWork([](void* c) { static_cast<std::atomic<uint32_t>*>(c)->fetch_add(1); }, &done, false));
  for (int spins = 0; done.load() < items && spins < 2000000; ++spins) platformSpinPause();
  EXPECT_EQ(done.load(), items);
}
}  // namespace
