#include "foundation/parallel.h"

#include <atomic>
#include "foundation/memory.h"
#include "foundation/platform.h"

namespace {
std::atomic<uint64_t> policyMinimumBytes{defaultParallelPolicy.minimumBytes};
std::atomic<uint64_t> policyRangeBytes{defaultParallelPolicy.rangeBytes};
std::atomic<uint32_t> policyThreads{defaultParallelPolicy.threads};
}  // namespace

ParallelPolicy parallelPolicy() {
  return ParallelPolicy{policyMinimumBytes.load(std::memory_order_relaxed), policyRangeBytes.load(std::memory_order_relaxed),
                        policyThreads.load(std::memory_order_relaxed)};
}

void setParallelPolicy(const ParallelPolicy& policy) {
  policyMinimumBytes.store(policy.minimumBytes, std::memory_order_relaxed);
  policyRangeBytes.store(policy.rangeBytes ? policy.rangeBytes : 1, std::memory_order_relaxed);
  policyThreads.store(policy.threads, std::memory_order_relaxed);
}

uint32_t parallelThreadsFor(uint64_t ranges) {
  uint32_t threads = policyThreads.load(std::memory_order_relaxed);
  if (threads == 0) threads = platformProcessorCount();
  return ranges < threads ? uint32_t(ranges ? ranges : 1) : threads;
}

// Shared by the caller and the queued workers; the last one to let go frees it, so that a
// worker the pool starts late finds it still there (and nothing left to do).
struct ParallelRun {
  PlatformMonitor* monitor;
  ParallelRangeBody body;
  void* context;
  uint32_t rangeCount;
  // Under the monitor:
  uint32_t next;        // the next range to take
  uint32_t takeLimit;   // ranges from here on are no longer taken
  uint32_t running;     // taken and not finished
  uint32_t finishedPrefix;
  uint32_t holders;     // the caller and the queued workers not yet done with the run
  uint8_t* finished;    // one flag per range
};

namespace {
void letGo(ParallelRun* run) {
  platformMonitorEnter(run->monitor);
  bool last = --run->holders == 0;
  platformMonitorLeave(run->monitor);
  if (!last) return;
  platformMonitorDestroy(run->monitor);
  processFree(run->finished);
  processFree(run);
}

// With the monitor held: takes the next range, if one is left to take.
bool take(ParallelRun* run, uint32_t* range) {
  if (run->next >= run->takeLimit) return false;
  *range = run->next++;
  ++run->running;
  return true;
}

// Runs a taken range outside the monitor and records it as finished; returns with the monitor held.
void runTaken(ParallelRun* run, uint32_t range) {
  platformMonitorLeave(run->monitor);
  run->body(run->context, range);
  platformMonitorEnter(run->monitor);
  run->finished[range] = 1;
  while (run->finishedPrefix < run->rangeCount && run->finished[run->finishedPrefix]) ++run->finishedPrefix;
  --run->running;
  platformMonitorWakeAll(run->monitor);
}

void runWorker(void* context) {
  ParallelRun* run = static_cast<ParallelRun*>(context);
  platformMonitorEnter(run->monitor);
  uint32_t range;
  while (take(run, &range)) runTaken(run, range);
  platformMonitorLeave(run->monitor);
  letGo(run);
}
}  // namespace

ParallelRun* parallelStart(uint32_t rangeCount, uint32_t threads, ParallelRangeBody body, void* context) {
  ParallelRun* run = static_cast<ParallelRun*>(processAllocate(sizeof(ParallelRun)));
  if (!run) return nullptr;
  run->finished = static_cast<uint8_t*>(processAllocateZeroed(rangeCount ? rangeCount : 1));
  run->monitor = platformMonitorCreate();
  if (!run->finished || !run->monitor) {
    if (run->monitor) platformMonitorDestroy(run->monitor);
    processFree(run->finished);
    processFree(run);
    return nullptr;
  }
  run->body = body;
  run->context = context;
  run->rangeCount = rangeCount;
  run->next = 0;
  run->takeLimit = rangeCount;
  run->running = 0;
  run->finishedPrefix = 0;
  run->holders = 1;
  for (uint32_t i = 1; i < threads && i < rangeCount; ++i) {
    platformMonitorEnter(run->monitor);
    ++run->holders;
    platformMonitorLeave(run->monitor);
    if (!platformQueueWork(runWorker, run, false)) {
      platformMonitorEnter(run->monitor);
      --run->holders;
      platformMonitorLeave(run->monitor);
      break;  // the caller and the workers queued so far run every range
    }
  }
  return run;
}

uint32_t parallelFinished(ParallelRun* run, uint32_t known) {
  platformMonitorEnter(run->monitor);
  for (;;) {
    uint32_t prefix = run->finishedPrefix;
    if (prefix > known || prefix == run->rangeCount) {
      platformMonitorLeave(run->monitor);
      return prefix;
    }
    uint32_t range;
    if (take(run, &range)) runTaken(run, range);
    else platformMonitorWait(run->monitor, platformWaitForever);
  }
}

void parallelFinish(ParallelRun* run) {
  platformMonitorEnter(run->monitor);
  run->takeLimit = run->next;
  while (run->running > 0) platformMonitorWait(run->monitor, platformWaitForever);
  platformMonitorLeave(run->monitor);
  letGo(run);
}
