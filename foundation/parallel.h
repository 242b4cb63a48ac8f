// Work split into ranges that run at once: on workers of the platform's thread pool and on the
// calling thread, which takes the finished ranges back in their order. Readers use it only for
// inputs large enough to gain, and check each range's result against what reading the input
// in one go would have given.
#pragma once
#include <cstdint>

// When and how finely readers split their work. One policy holds for the whole process; tests
// lower the sizes so that small inputs take the parallel paths.
struct ParallelPolicy {
  uint64_t minimumBytes;  // inputs (or outputs) smaller than this are handled by one thread
  uint64_t rangeBytes;    // the nominal size of one range
  uint32_t threads;       // threads at most, the caller's included; 0: one per processor
};
inline constexpr ParallelPolicy defaultParallelPolicy{uint64_t(4) << 20, uint64_t(1) << 20, 0};
ParallelPolicy parallelPolicy();
void setParallelPolicy(const ParallelPolicy& policy);
// The threads a run of `ranges` ranges would use under the policy (1: run them in order alone).
uint32_t parallelThreadsFor(uint64_t ranges);

struct ParallelRun;
using ParallelRangeBody = void (*)(void* context, uint32_t range);

// Starts running body(context, r) once for every r below `rangeCount`, on up to `threads`
// threads: threads − 1 pool workers, and the caller while it waits in parallelFinished. Ranges
// are taken in increasing order, each by one thread that runs it to its end. Null when nothing
// could be set up; the caller then runs the ranges itself.
ParallelRun* parallelStart(uint32_t rangeCount, uint32_t threads, ParallelRangeBody body, void* context);
// How many leading ranges have finished, waiting until that is more than `known` (or every
// range has finished); meanwhile the caller runs ranges that nobody has taken yet. What a
// finished range wrote is visible to the caller when this returns.
uint32_t parallelFinished(ParallelRun* run, uint32_t known);
// No range is taken any more; waits for those running, then lets go of the run. The context is
// not touched after this returns.
void parallelFinish(ParallelRun* run);
