#include "formats/stl/stl_ascii_ranges.h"

#include "formats/stl/stl_text.h"
#include "foundation/memory.h"
#include "foundation/parallel.h"

namespace {
uint64_t keptFacets = 0;  // atomic
constexpr uint64_t maximumRanges = 1u << 16;
constexpr uint64_t slotUnknown = ~uint64_t(0);  // the range before has not counted its facets yet
constexpr uint64_t slotSkipped = slotUnknown - 1;

// Sixteen bytes at a time, in the vector registers every x86-64 processor has.
using Lanes = uint8_t __attribute__((vector_size(16)));
constexpr Lanes lanesOf(uint8_t c) { return Lanes{c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c}; }
inline Lanes loadLanes(const uint8_t* p) {
  Lanes v;
  __builtin_memcpy(&v, p, 16);
  return v;
}
inline bool anyLane(Lanes v) {
  uint64_t w[2];
  __builtin_memcpy(w, &v, 16);
  return (w[0] | w[1]) != 0;
}

// A solid's facets are keywords and numbers without a letter "s", while "solid", "endsolid"
// and "end solid" all have one: the first "s" ahead marks where the facets can end. Counts the
// "x" of every "vertex" (three to a facet) in [from, to) before that "s"; returns where the "s"
// is, or `to`.
uint64_t scanFacetText(const uint8_t* d, uint64_t from, uint64_t to, uint64_t* xCount) {
  const Lanes letterS = lanesOf('s'), letterX = lanesOf('x');
  uint64_t count = 0, i = from;
  bool solidAhead = false;
  while (!solidAhead && to - i >= 16) {
    Lanes sums = {};  // at most 255 blocks, so that no lane overflows
    for (int block = 0; block < 255 && to - i >= 16; ++block, i += 16) {
      Lanes v = loadLanes(d + i);
      if (anyLane(Lanes(v == letterS))) {
        solidAhead = true;
        break;
      }
      sums -= Lanes(v == letterX);
    }
    for (int lane = 0; lane < 16; ++lane) count += sums[lane];
  }
  for (; i < to && d[i] != 's'; ++i) count += d[i] == 'x';
  *xCount = count;
  return i;
}

// The first "facet normal" at or after `from` that starts a word, or `end`.
uint64_t facetStartFrom(ByteView file, uint64_t from, uint64_t end) {
  const uint8_t* d = file.data;
  for (uint64_t i = from; i < end; ++i)
    if (d[i] == 'f' && i > 0 && isStlWhitespace(d[i - 1]) && bytesAt(file, i, "facet normal")) return i;
  return end;
}

// What one range read, under the assumption that reading in order reaches its start in the
// facet loop with the progress reports keeping up with the text (checked when it is taken).
struct RangeResult {
  uint64_t start;
  uint64_t stop;      // its bound, or the first thing it could not read
  bool reachedBound;  // stopped exactly at the next range's start
  bool skipped;
  bool hasNormals;
  uint64_t slot;      // where its first triangle went
  uint64_t triangles;
  uint64_t entryValue, entryThreshold, exitValue, exitThreshold;
};

struct FacetRanges {
  ByteView file;
  uint64_t regionStart, regionEnd, rangeBytes;
  uint32_t rangeCount;
  StlTriangle* slots;
  uint64_t slotCount;
  FacetLoopState entry;
  uint64_t step;
  uint32_t limit;     // ranges past it are not read (atomic): the solid ends in it
  uint8_t stopped;    // nothing more is read (atomic)
  uint64_t* slotAfter;  // per range, the slot after its last triangle (atomic)
  RangeResult* results;

  bool unwanted(uint32_t range) const {
    return __atomic_load_n(&stopped, __ATOMIC_RELAXED) || range > __atomic_load_n(&limit, __ATOMIC_RELAXED);
  }
  uint64_t boundAt(uint32_t range) const {
    if (range == 0) return regionStart;
    if (range >= rangeCount) return regionEnd;
    return facetStartFrom(file, regionStart + range * rangeBytes, regionEnd);
  }
};

// The progress state after every facet that ends before `at`, when reports kept up.
void progressBefore(const FacetRanges& r, uint64_t at, uint64_t* value, uint64_t* threshold) {
  const uint8_t* d = r.file.data;
  uint64_t lastEnd = at;
  while (lastEnd > r.regionStart && isStlWhitespace(d[lastEnd - 1])) --lastEnd;
  uint64_t passed = lastEnd >= r.entry.threshold ? (lastEnd - r.entry.threshold) / r.step + 1 : 0;
  *value = r.entry.progressValue + passed;
  *threshold = r.entry.threshold + passed * r.step;
}

void readRange(void* context, uint32_t range) {
  FacetRanges& r = *static_cast<FacetRanges*>(context);
  RangeResult& out = r.results[range];
  out = RangeResult{};
  if (r.unwanted(range)) {
    out.skipped = true;
    __atomic_store_n(&r.slotAfter[range], slotSkipped, __ATOMIC_RELEASE);
    return;
  }
  const uint64_t start = r.boundAt(range), bound = r.boundAt(range + 1);
  uint64_t xCount;
  if (scanFacetText(r.file.data, start, bound, &xCount) < bound) {
    uint32_t seen = __atomic_load_n(&r.limit, __ATOMIC_RELAXED);
    while (range < seen && !__atomic_compare_exchange_n(&r.limit, &seen, range, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
  }
  // The slots of this range follow those the ranges before it counted.
  uint64_t slot = r.entry.used;
  if (range > 0) {
    while ((slot = __atomic_load_n(&r.slotAfter[range - 1], __ATOMIC_ACQUIRE)) == slotUnknown) platformSpinPause();
  }
  const uint64_t expected = xCount / 3;
  __atomic_store_n(&r.slotAfter[range], slot == slotSkipped ? slotSkipped : slot + expected, __ATOMIC_RELEASE);
  if (slot == slotSkipped) {
    out.skipped = true;
    return;
  }
  const uint64_t room = slot < r.slotCount ? (r.slotCount - slot < expected ? r.slotCount - slot : expected) : 0;

  uint64_t value = r.entry.progressValue, threshold = r.entry.threshold;
  if (range > 0) progressBefore(r, start, &value, &threshold);
  out.start = start;
  out.slot = slot;
  out.entryValue = value;
  out.entryThreshold = threshold;
  ByteCursor cursor{r.file, start};
  uint64_t n = 0;
  bool normals = false;
  for (;;) {
    skipWhitespace(cursor);
    const uint64_t token = cursor.offset;
    if (token >= bound) {
      out.reachedBound = token == bound;
      break;
    }
    StlTriangle triangle{};
    bool nonZeroNormal = false;
    if (n == room || r.unwanted(range) || !matchKeyword(cursor, "facet normal") ||
        readFacetBody(cursor, &triangle, &nonZeroNormal, nullptr) != FacetRead::complete) {
      cursor.offset = token;
      break;
    }
    r.slots[slot + n++] = triangle;
    normals = normals || nonZeroNormal;
    if (cursor.offset >= threshold) {
      value += 1;
      threshold += r.step;
    }
  }
  out.stop = cursor.offset;
  out.triangles = n;
  out.hasNormals = normals;
  out.exitValue = value;
  out.exitThreshold = threshold;
}
}  // namespace

uint64_t facetsKeptFromRanges() { return __atomic_load_n(&keptFacets, __ATOMIC_RELAXED); }

bool worthReadingInRanges(ByteView file, uint64_t offset) {
  ParallelPolicy policy = parallelPolicy();
  uint64_t left = file.size - offset;
  if (offset > file.size || left < policy.minimumBytes || left < 2) return false;
  if (parallelThreadsFor(left / policy.rangeBytes + 1) < 2) return false;
  // A solid that ends before the minimum is read in order.
  uint64_t xCount;
  return scanFacetText(file.data, offset, offset + policy.minimumBytes, &xCount) == offset + policy.minimumBytes;
}

bool readFacetsInRanges(ByteView file, uint64_t step, StlTriangle* slots, uint64_t slotCount, FacetLoopState* state,
                        DiagnosticSink* sink) {
  FacetRanges r{};
  r.file = file;
  r.regionStart = state->offset;
  r.regionEnd = file.size;
  r.rangeBytes = parallelPolicy().rangeBytes;
  const uint64_t bytes = r.regionEnd - r.regionStart;
  if (bytes / r.rangeBytes >= maximumRanges) r.rangeBytes = bytes / maximumRanges + 1;
  r.rangeCount = uint32_t((bytes + r.rangeBytes - 1) / r.rangeBytes);
  r.slots = slots;
  r.slotCount = slotCount;
  r.entry = *state;
  r.step = step;
  r.limit = r.rangeCount;
  r.slotAfter = static_cast<uint64_t*>(processAllocate(sizeof(uint64_t) * r.rangeCount));
  r.results = static_cast<RangeResult*>(processAllocate(sizeof(RangeResult) * r.rangeCount));
  ParallelRun* run = nullptr;
  if (r.slotAfter && r.results) {
    for (uint32_t i = 0; i < r.rangeCount; ++i) r.slotAfter[i] = slotUnknown;
    run = parallelStart(r.rangeCount, parallelThreadsFor(r.rangeCount), readRange, &r);
  }
  bool goOn = true;
  if (run) {
    // Take the ranges in order while each continues exactly where reading in order stands.
    FacetLoopState at = *state;
    uint32_t taken = 0, finished = 0;
    bool more = true;
    while (more && taken < r.rangeCount) {
      finished = parallelFinished(run, taken);
      for (; more && taken < finished; ++taken) {
        const RangeResult& got = r.results[taken];
        if (got.skipped || got.start != at.offset || got.slot != at.used || got.entryValue != at.progressValue ||
            got.entryThreshold != at.threshold) {
          more = false;
          break;
        }
        for (uint64_t v = at.progressValue; v < got.exitValue && goOn; ++v)
          goOn = reportProgress(sink, uint32_t(v));
        if (!goOn) {
          more = false;
          break;
        }
        at.offset = got.stop;
        at.used += got.triangles;
        at.hasNormals = at.hasNormals || got.hasNormals;
        at.progressValue = got.exitValue;
        at.threshold = got.exitThreshold;
        more = got.reachedBound;
      }
    }
    __atomic_store_n(&r.stopped, uint8_t(1), __ATOMIC_RELAXED);
    parallelFinish(run);
    __atomic_fetch_add(&keptFacets, at.used - state->used, __ATOMIC_RELAXED);
    *state = at;
  }
  processFree(r.slotAfter);
  processFree(r.results);
  return goOn;
}
