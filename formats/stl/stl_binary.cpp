// Binary STL: an 80-byte header, then one or more bodies of a u32 triangle count and
// 50-byte triangle records. The solids point into the mapped file; nothing is copied.
#include "formats/stl/stl_codes.h"
#include "formats/stl/stl_reader.h"
#include "foundation/byte_view.h"
#include "foundation/parallel.h"
#include "formats/common/readers.h"

namespace {
constexpr uint64_t headerBytes = 80;
constexpr uint64_t recordBytes = 50;
constexpr uint64_t solidLimit = 0x80000000u;

bool isDenormal(uint32_t bits) { return (bits & 0x7F800000u) == 0 && (bits & 0x7FFFFFFFu) != 0; }

// Counts the complete bodies before anything is reserved, checking every triangle count
// against the bytes that follow it. `truncatedAt` is the offset behind the count of a body that
// runs past the end (0 when every body fits); the bodies before it are still counted.
bool countBodies(ByteView file, uint64_t* bodies, uint64_t* truncatedAt) {
  uint64_t offset = headerBytes, count = 0;
  *truncatedAt = 0;
  do {
    uint32_t triangles = file.u32le(offset);
    offset += 4;
    if (file.size - offset < recordBytes * triangles) {
      *truncatedAt = offset;
      break;
    }
    if (++count > solidLimit) return false;
    offset += recordBytes * triangles;
  } while (file.size - offset >= 4);
  *bodies = count;
  return true;
}

uint64_t load64(const uint8_t* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}
uint32_t load32(const uint8_t* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
uint16_t load16(const uint8_t* p) {
  uint16_t v;
  __builtin_memcpy(&v, p, 2);
  return v;
}

// What the records of a body tell: whether a normal is not zero (the sign bits aside), and
// the attribute words' low 15 bits ORed and ANDed together.
struct RecordBits {
  bool normals = false;
  uint32_t anyBits = 0, allBits = 0x7FFF;
  bool coloursDecided() const { return (anyBits & 0x7FFF) != 0 && (allBits & 0x7FFF) != 0x7FFF; }
};

// Records [first, stop) of `records`, which holds them all. While no normal has been seen,
// four records a step with their normal words ORed together; then only the attribute words,
// four at a time with their own accumulators (the scan is bound by memory).
void scanRecords(const uint8_t* records, uint64_t first, uint64_t stop, RecordBits* bits) {
  uint64_t i = first;
  uint32_t anyBits = bits->anyBits, allBits = bits->allBits;
  if (!bits->normals) {
    constexpr uint64_t signless64 = 0x7FFFFFFF7FFFFFFFull;
    constexpr uint32_t signless32 = 0x7FFFFFFFu;
    for (; i + 4 <= stop; i += 4) {
      const uint8_t* r = records + i * recordBytes;
      uint64_t wide = load64(r) | load64(r + 50) | load64(r + 100) | load64(r + 150);
      uint32_t narrow = load32(r + 8) | load32(r + 58) | load32(r + 108) | load32(r + 158);
      uint32_t a0 = load16(r + 48), a1 = load16(r + 98), a2 = load16(r + 148), a3 = load16(r + 198);
      anyBits |= a0 | a1 | a2 | a3;
      allBits &= a0 & a1 & a2 & a3;
      if ((wide & signless64) != 0 || (narrow & signless32) != 0) {
        bits->normals = true;
        i += 4;
        break;
      }
    }
    for (; i < stop && !bits->normals; ++i) {
      const uint8_t* r = records + i * recordBytes;
      bits->normals = ((load64(r) & signless64) | (load32(r + 8) & signless32)) != 0;
      uint32_t a = load16(r + 48);
      anyBits |= a;
      allBits &= a;
    }
  }
  uint32_t any1 = 0, any2 = 0, any3 = 0, all1 = 0xFFFF, all2 = 0xFFFF, all3 = 0xFFFF;
  for (; i + 4 <= stop; i += 4) {
    const uint8_t* r = records + i * recordBytes + 48;
    uint32_t a0 = load16(r), a1 = load16(r + 50), a2 = load16(r + 100), a3 = load16(r + 150);
    anyBits |= a0, any1 |= a1, any2 |= a2, any3 |= a3;
    allBits &= a0, all1 &= a1, all2 &= a2, all3 &= a3;
  }
  for (; i < stop; ++i) {
    uint32_t a = load16(records + i * recordBytes + 48);
    anyBits |= a;
    allBits &= a;
  }
  bits->anyBits = (anyBits | any1 | any2 | any3) & 0x7FFF;
  bits->allBits = allBits & all1 & all2 & all3 & 0x7FFF;
}

// A large body is scanned in ranges at once. Each range keeps its own bits and stops early
// once its own records decide both answers (any range that decides them decides them for the
// whole body, as a normal found stays found and a colour seen stays seen); the others then stop
// at their next chunk.
struct BodyRanges {
  const uint8_t* records;
  uint64_t count;
  uint64_t rangeRecords;
  RecordBits* bits;  // one per range
  uint8_t decided;   // atomic: some range decided both answers
};
constexpr uint64_t chunkRecords = 4096;

void scanRange(void* context, uint32_t range) {
  BodyRanges& b = *static_cast<BodyRanges*>(context);
  const uint64_t first = range * b.rangeRecords;
  const uint64_t stop = first + b.rangeRecords < b.count ? first + b.rangeRecords : b.count;
  RecordBits bits;
  for (uint64_t at = first; at < stop && !__atomic_load_n(&b.decided, __ATOMIC_RELAXED); at += chunkRecords) {
    scanRecords(b.records, at, at + chunkRecords < stop ? at + chunkRecords : stop, &bits);
    if (bits.normals && bits.coloursDecided()) __atomic_store_n(&b.decided, uint8_t(1), __ATOMIC_RELAXED);
  }
  b.bits[range] = bits;
}

// The bits of the whole body from ranges at once, with the progress reports of reading it in
// order made as the ranges before them finish; false when that could not be set up.
bool scanInRanges(const uint8_t* records, uint32_t count, uint64_t step, RecordBits* bits, DiagnosticSink* sink) {
  BodyRanges b{records, count, parallelPolicy().rangeBytes / recordBytes + 1, nullptr, 0};
  const uint32_t rangeCount = uint32_t((count + b.rangeRecords - 1) / b.rangeRecords);
  b.bits = static_cast<RecordBits*>(processAllocate(sizeof(RecordBits) * rangeCount));
  ParallelRun* run = b.bits ? parallelStart(rangeCount, parallelThreadsFor(rangeCount), scanRange, &b) : nullptr;
  if (!run) {
    processFree(b.bits);
    return false;
  }
  uint64_t reported = 0;  // reports made, one for every step of records, before that step is read
  for (uint32_t done = 0; done < rangeCount;) {
    done = parallelFinished(run, done);
    uint64_t read = done * b.rangeRecords < count ? done * b.rangeRecords : count;
    for (; reported * step < read; ++reported)
      reportProgress(sink, uint32_t(reported));
  }
  parallelFinish(run);
  for (uint32_t r = 0; r < rangeCount; ++r) {
    bits->normals = bits->normals || b.bits[r].normals;
    bits->anyBits |= b.bits[r].anyBits;
    bits->allBits &= b.bits[r].allBits;
  }
  processFree(b.bits);
  return true;
}

// hasNormals and colourMode of one body, with a progress report every thousandth of it
// (the answers are not consulted: a binary body is read in one go). The attribute words
// carry colours unless their low 15 bits are 0 in every record or 0x7FFF in every record.
void scanBody(const ByteView& body, uint32_t count, StlSolid* solid, DiagnosticSink* sink) {
  // countBodies has checked every body against the file; the records are read in one pass.
  const uint8_t* records = body.checked(0, recordBytes * count);
  if (!records) return;
  const uint64_t step = count / 1000 + 1;
  RecordBits bits;
  const ParallelPolicy policy = parallelPolicy();
  const uint64_t bytes = recordBytes * count;
  bool inRanges = bytes >= policy.minimumBytes && bytes > policy.rangeBytes &&
                  parallelThreadsFor(bytes / policy.rangeBytes + 1) > 1 &&
                  scanInRanges(records, count, step, &bits, sink);
  uint32_t reports = 0;
  for (uint64_t start = 0; !inRanges && start < count; start += step) {
    reportProgress(sink, reports);
    ++reports;
    if (bits.normals && bits.coloursDecided()) continue;  // decided: only the progress reports remain
    scanRecords(records, start, start + step < count ? start + step : count, &bits);
  }
  solid->hasNormals = bits.normals;
  solid->colourMode = count > 0 && bits.coloursDecided();
}
}  // namespace

bool readBinaryStl(StlMesh* mesh, const uint8_t* first, uint64_t size, Arena arena, DiagnosticSink* sink) {
  *mesh = StlMesh{};
  ByteView file(first, size);
  if (size < headerBytes + 4) return fail(sink, stl_code::truncatedTriangleCount, size);
  uint64_t bodies, truncatedAt;
  if (!countBodies(file, &bodies, &truncatedAt)) return false;
  if (truncatedAt) {
    // The bodies before the cut are scanned as usual, so their progress comes before the error.
    uint64_t offset = headerBytes;
    for (uint64_t b = 0; b < bodies; ++b) {
      uint32_t count = file.u32le(offset);
      StlSolid scanned{};
      scanBody(file.slice(offset + 4, recordBytes * count), count, &scanned, sink);
      offset += 4 + recordBytes * count;
    }
    return fail(sink, stl_code::truncatedTriangles, truncatedAt);
  }
  StlSolid* solids = allocateOf<StlSolid>(arena, bodies, sink);
  if (!solids) return false;
  mesh->source = first;
  mesh->solids = solids;
  uint64_t offset = headerBytes;
  for (uint64_t b = 0; b < bodies; ++b) {
    uint32_t count = file.u32le(offset);
    offset += 4;
    StlSolid& solid = solids[b];
    solid = StlSolid{};
    solid.triangleCount = count;
    solid.triangles = reinterpret_cast<const StlTriangle*>(first + offset);
    scanBody(file.slice(offset, recordBytes * count), count, &solid, sink);
    offset += recordBytes * count;
    mesh->solidCount = uint32_t(b + 1);
  }
  return true;
}

bool isBinaryStl(const uint8_t* bytes, uint64_t n, uint64_t fileSize) {
  if (n % 2 != 0 || n < headerBytes + 4) return false;
  ByteView file(bytes, n);
  uint32_t count = file.u32le(headerBytes);
  if (count == 0) return n == headerBytes + 4;
  if (n < headerBytes + 4 + recordBytes * count) return false;
  uint64_t examined = count < 4 ? count : 4;
  uint64_t fitting = fileSize >= headerBytes + 4 ? (fileSize - headerBytes - 4) / recordBytes : 0;
  if (fitting < examined) examined = fitting;
  for (uint64_t i = 0; i < examined; ++i)
    for (uint64_t k = 0; k < 9; ++k)
      if (isDenormal(file.u32le(headerBytes + 4 + i * recordBytes + 12 + 4 * k))) return false;
  return true;
}
