// The platform layer's own threads and monitor: a pool of workers that hand results back.
#include <gtest/gtest.h>
#include <cstdint>
#include "foundation/platform.h"

namespace {
// Workers take numbers from a shared queue under the monitor and add them up; the owner waits
// until every number has been taken and added.
struct Pool {
  PlatformMonitor* monitor;
  uint32_t next = 0;
  uint32_t last = 0;
  uint64_t sum = 0;
  uint32_t finishedWorkers = 0;
};

void addNumbers(void* context) {
  Pool* pool = static_cast<Pool*>(context);
  platformMonitorEnter(pool->monitor);
  while (pool->next < pool->last) {
    uint32_t taken = ++pool->next;
    platformMonitorLeave(pool->monitor);
    uint64_t value = taken;  // the work itself runs outside the lock
    platformMonitorEnter(pool->monitor);
    pool->sum += value;
  }
  ++pool->finishedWorkers;
  platformMonitorWakeAll(pool->monitor);
  platformMonitorLeave(pool->monitor);
}
}  // namespace

TEST(PlatformThreads, WorkersShareAQueueUnderTheMonitor) {
  Pool pool;
  pool.monitor = platformMonitorCreate();
  ASSERT_NE(pool.monitor, nullptr);
  pool.last = 100000;
  constexpr uint32_t workers = 8;
  PlatformThread threads[workers];
  for (PlatformThread& thread : threads) {
    thread = platformThreadStart(addNumbers, &pool);
    ASSERT_NE(thread, nullptr);
  }
  platformMonitorEnter(pool.monitor);
  while (pool.finishedWorkers < workers) platformMonitorWait(pool.monitor, platformWaitForever);
  platformMonitorLeave(pool.monitor);
  for (PlatformThread thread : threads) platformThreadJoin(thread);
  EXPECT_EQ(pool.sum, uint64_t(pool.last) * (pool.last + 1) / 2);
  platformMonitorDestroy(pool.monitor);
}

TEST(PlatformThreads, TimedWaitReturnsWithoutAWakeUp) {
  PlatformMonitor* monitor = platformMonitorCreate();
  ASSERT_NE(monitor, nullptr);
  platformMonitorEnter(monitor);
  platformMonitorWait(monitor, 20);  // nobody wakes it: it must come back by itself
  platformMonitorLeave(monitor);
  platformMonitorDestroy(monitor);
}

TEST(PlatformThreads, AtLeastOneProcessor) {
  EXPECT_GE(platformProcessorCount(), 1u);
  EXPECT_LE(platformProcessorCount(), 4096u);
}
