// Ranges on the system thread pool, under Wine: every range runs once on workers other than
// the caller's thread, and a large ASCII STL read in ranges is the one read in order.
#include <windows.h>
#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "formats/stl/stl_reader.h"
#include "foundation/memory.h"
#include "foundation/parallel.h"

namespace {
// One slot for each range, sized once in the constructor because atomics can be neither copied nor
// moved. The slots are atomic since pool workers write them while the run is going on.
struct Seen {
  std::vector<std::atomic<uint32_t>> runs;
  std::vector<std::atomic<DWORD>> thread;
  explicit Seen(uint32_t ranges) : runs(ranges), thread(ranges) {}
  static void body(void* context, uint32_t range) {
    Seen* self = static_cast<Seen*>(context);
    self->thread[range].store(GetCurrentThreadId());
    Sleep(range % 3 == 0 ? 1 : 0);  // long enough for the pool to bring in more workers
    // Adding instead of storing makes a range that ran twice show up as 2.
    self->runs[range].fetch_add(1);
  }
};

TEST(ParallelWin32, RangesRunOnceOnThePoolWorkers) {
  constexpr uint32_t ranges = 300;
  Seen seen(ranges);
  // The run works on the address of seen, so seen has to outlive parallelFinish.
  ParallelRun* run = parallelStart(ranges, 6, Seen::body, &seen);
  ASSERT_NE(run, nullptr);
  // Each call hands back the last known count and takes the new one, until all 300 ranges are
  // done.
  for (uint32_t done = 0; done < ranges;) done = parallelFinished(run, done);
  parallelFinish(run);
  uint32_t elsewhere = 0;
  for (uint32_t r = 0; r < ranges; ++r) {
    EXPECT_EQ(seen.runs[r].load(), 1u) << r;
    elsewhere += seen.thread[r].load() != GetCurrentThreadId();
  }
  EXPECT_GT(elsewhere, 0u);
}

std::string asciiSolid(uint32_t facets) {
  std::string text = "solid generated\n";
  char facet[400];
  for (uint32_t i = 0; i < facets; ++i) {
    // The facets lie on a grid of 1000 to a row: facet 1001 starts at x = 0.5, y = 0.25.
    float x = float(i % 1000) * 0.5f, y = float(i / 1000) * 0.25f;
    int n = std::snprintf(facet, sizeof facet,
                          " facet normal 0 0 1\n  outer loop\n   vertex %g %g 0\n   vertex %g %g 0\n   vertex %g %g 1e-3\n"
                          "  endloop\n endfacet\n",
                          x, y, x + 1, y, x, y + 1);
    text.append(facet, size_t(n));
  }
  return text + "endsolid generated\n";
}

struct Calls {
  std::vector<std::pair<uint32_t, uint64_t>> seen;
  // The argument is kept as a plain number. Both reads are given the same text, so an argument
  // pointing into it has the same value in both lists.
  static uint64_t callback(void* context, uint32_t code, uint64_t argument, const char16_t*) {
    static_cast<Calls*>(context)->seen.push_back({code, argument});
    return 1;
  }
};

// The policy is global to the process, so the earlier one is put back before returning. The result
// holds the solid count and the raw triangle bytes, copied before the arena is destroyed, so
// comparing two results compares every bit of the coordinates.
std::string readWith(const std::string& text, const ParallelPolicy& policy, Calls* calls) {
  ParallelPolicy saved = parallelPolicy();
  setParallelPolicy(policy);
  Arena arena = arenaCreate();
  DiagnosticSink sink{calls, Calls::callback};
  StlMesh mesh{};
  bool ok = readAsciiStl(&mesh, reinterpret_cast<const uint8_t*>(text.data()), text.size(), arena, &sink);
  std::string out = ok ? "ok " + std::to_string(mesh.solidCount) : "failed";
  for (uint32_t s = 0; ok && s < mesh.solidCount; ++s)
    out.append(reinterpret_cast<const char*>(mesh.solids[s].triangles), mesh.solids[s].triangleCount * sizeof(StlTriangle));
  arenaDestroy(arena);
  setParallelPolicy(saved);
  return out;
}

TEST(ParallelWin32, AsciiStlInRangesReadsAsInOrder) {
  const std::string text = asciiSolid(20000);
  Calls inOrderCalls, rangesCalls;
  const std::string inOrder = readWith(text, ParallelPolicy{UINT64_MAX, 1u << 20, 1}, &inOrderCalls);
  EXPECT_EQ(readWith(text, ParallelPolicy{0, 16384, 6}, &rangesCalls), inOrder);
  EXPECT_EQ(rangesCalls.seen, inOrderCalls.seen);
  // Guards the comparison above against passing on two empty lists.
  EXPECT_GT(inOrderCalls.seen.size(), 900u);
}
}  // namespace
