// The process's parallel policy set for the life of a scope: tests run the parallel paths of
// the readers on small inputs, or keep everything on one thread, and compare the two.
#pragma once
#include <cstdint>
#include "foundation/parallel.h"

namespace test_support {

struct ScopedParallelPolicy {
  ParallelPolicy saved = parallelPolicy();
  explicit ScopedParallelPolicy(const ParallelPolicy& policy) { setParallelPolicy(policy); }
  ~ScopedParallelPolicy() { setParallelPolicy(saved); }
  ScopedParallelPolicy(const ScopedParallelPolicy&) = delete;
  ScopedParallelPolicy& operator=(const ScopedParallelPolicy&) = delete;
};

// Everything in order on the calling thread.
inline constexpr ParallelPolicy inOrderPolicy{UINT64_MAX, uint64_t(1) << 20, 1};
// Ranges of `rangeBytes` on `threads` threads, however small the input.
inline constexpr ParallelPolicy rangesOf(uint64_t rangeBytes, uint32_t threads = 4) {
  return ParallelPolicy{0, rangeBytes, threads};
}

}  // namespace test_support
