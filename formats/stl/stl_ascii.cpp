// ASCII STL: "solid name", facets of "facet normal" / "outer loop" / three "vertex" lines,
// "endsolid"; several solids may follow each other.
#include "formats/stl/stl_ascii_ranges.h"
#include "formats/stl/stl_codes.h"
#include "formats/stl/stl_reader.h"
#include "formats/stl/stl_text.h"
#include "formats/common/readers.h"

namespace {
constexpr uint64_t shortestFacetBytes = 86;  // the usual layout; compact writers go below it
// Solids after the first start with at most this many slots, so that a file of many small
// solids does not reserve the rest of the file for each of them.
constexpr uint64_t laterReserveLimit = 1024;
constexpr uint32_t solidLimit = 0x80000000u;
constexpr uint64_t detectionWindow = 256;

// Solids and their triangles while the file is read. The first solid reserves slots for the
// facets the rest of the file could hold at the usual facet size, later ones for at most
// laterReserveLimit; a solid that needs more doubles its slots, so facets are never copied
// one by one.
struct AsciiBuilder {
  StlMesh* mesh;
  Arena arena;
  DiagnosticSink* sink;
  uint32_t solidCapacity = 0;
  StlTriangle* slots = nullptr;
  uint64_t slotCount = 0;
  uint64_t used = 0;

  StlSolid& current() { return mesh->solids[mesh->solidCount - 1]; }

  bool beginSolid(uint64_t bytesLeft) {
    if (mesh->solidCount >= solidLimit) return false;
    if (mesh->solidCount == solidCapacity) {
      uint64_t capacity = solidCapacity ? uint64_t(solidCapacity) * 2 : 1;
      if (capacity > solidLimit) capacity = solidLimit;
      void* grown = mesh->solids ? reallocateArray(arena, mesh->solids, capacity, sizeof(StlSolid), sink)
                                 : allocateArray(arena, capacity, sizeof(StlSolid), sink);
      if (!grown) return false;
      mesh->solids = static_cast<StlSolid*>(grown);
      solidCapacity = uint32_t(capacity);
    }
    // The slots are reserved with the first facet, so that an empty solid costs its record only.
    slotCount = bytesLeft / shortestFacetBytes;
    if (mesh->solidCount > 0 && slotCount > laterReserveLimit) slotCount = laterReserveLimit;
    if (slotCount == 0) slotCount = 1;
    slots = nullptr;
    used = 0;
    StlSolid& solid = mesh->solids[mesh->solidCount++];
    solid = StlSolid{};
    return true;
  }

  bool addTriangle(const StlTriangle& triangle) {
    if (!slots) {
      slots = static_cast<StlTriangle*>(allocateArray(arena, slotCount, sizeof(StlTriangle), sink));
      if (!slots) return false;
      current().triangles = slots;
    } else if (used == slotCount) {
      void* grown = reallocateArray(arena, slots, slotCount * 2, sizeof(StlTriangle), sink);
      if (!grown) return false;
      slots = static_cast<StlTriangle*>(grown);
      slotCount *= 2;
      current().triangles = slots;
    }
    slots[used++] = triangle;
    return true;
  }

  // Room for every facet that `bytes` more text could hold, for the facets read in ranges,
  // which write their slots themselves; null when it cannot be had.
  StlTriangle* reserveSlots(uint64_t bytes) {
    uint64_t needed = used + bytes / shortestFacetBytes + 1;
    if (!slots) {
      if (slotCount < needed) slotCount = needed;
      slots = static_cast<StlTriangle*>(allocateArray(arena, slotCount, sizeof(StlTriangle), sink));
      if (!slots) return nullptr;
      current().triangles = slots;
    } else if (slotCount < needed) {
      void* grown = reallocateArray(arena, slots, needed, sizeof(StlTriangle), sink);
      if (!grown) return nullptr;
      slots = static_cast<StlTriangle*>(grown);
      slotCount = needed;
      current().triangles = slots;
    }
    return slots;
  }

  bool finishSolid() {
    if (used >= 0x100000000ull) return false;  // a triangle count must fit 32 bits
    StlSolid& solid = current();
    solid.triangleCount = uint32_t(used);
    // Shrinking cannot matter for correctness: on failure the larger block stays.
    if (slots)
      if (void* shrunk = reallocateArray(arena, slots, used, sizeof(StlTriangle), nullptr))
        solid.triangles = static_cast<StlTriangle*>(shrunk);
    slots = nullptr;
    return true;
  }

  void finishSolids() {
    if (mesh->solids && mesh->solidCount < solidCapacity)
      if (void* shrunk = reallocateArray(arena, mesh->solids, mesh->solidCount, sizeof(StlSolid), nullptr))
        mesh->solids = static_cast<StlSolid*>(shrunk);
  }
};

void skipByteOrderMark(ByteCursor& cursor) {
  const ByteView& v = cursor.view;
  if (v.has(0, 3) && v.u8(0) == 0xEF && v.u8(1) == 0xBB && v.u8(2) == 0xBF) cursor.offset = 3;
}

// The rest of the line after "endsolid": the name may repeat the solid's name.
void skipRestOfLine(ByteCursor& cursor) {
  const uint8_t* d = cursor.view.data;
  uint64_t i = cursor.offset, n = cursor.view.size;
  while (i < n && !isStlLineBreak(d[i])) ++i;
  cursor.offset = i < n ? i + 1 : n;
}

bool endsolidRepeatsName(const ByteCursor& cursor, const StlSolid& solid) {
  const ByteView& v = cursor.view;
  uint64_t at = cursor.offset;
  if (!v.has(at, uint64_t(solid.nameLength) + 1) || v.u8(at) != ' ') return false;
  return byteCompare(v.data + at + 1, solid.name, solid.nameLength) == 0;
}

enum class FacetEnd { solidDone, fileDone, failed };

class AsciiReader {
 public:
  AsciiReader(StlMesh* mesh, ByteView file, Arena arena, DiagnosticSink* sink)
      : builder_{mesh, arena, sink}, cursor_{file, 0}, sink_(sink) {}

  bool read() {
    skipByteOrderMark(cursor_);
    skipWhitespace(cursor_);
    while (cursor_.left() > 0) {
      if (!matchKeyword(cursor_, "solid")) return fail(sink_, stl_code::expectedSolid, cursor_.offset);
      skipBlanksAndTabs(cursor_);
      if (!builder_.beginSolid(cursor_.left())) return false;
      readName();
      FacetEnd end = readFacets();
      if (end == FacetEnd::failed) return false;
      if (!builder_.finishSolid()) return false;
      if (end == FacetEnd::fileDone) break;
      skipWhitespace(cursor_);
    }
    builder_.finishSolids();
    return true;
  }

 private:
  void readName() {
    StlSolid& solid = builder_.current();
    const uint8_t* d = cursor_.view.data;
    uint64_t start = cursor_.offset, i = start, n = cursor_.view.size;
    while (i < n && !isStlLineBreak(d[i])) ++i;
    solid.name = d + start;
    solid.nameLength = uint32_t(i - start < 0xFFFFFFFFu ? i - start : 0xFFFFFFFFu);
    cursor_.offset = i;
  }

  // An end of file where more was expected: warn, and keep what was complete.
  FacetEnd endOfFile() { return warn(sink_, stl_code::unexpectedEnd) ? FacetEnd::fileDone : FacetEnd::failed; }

  FacetEnd readFacets() {
    const uint64_t size = cursor_.view.size;
    const uint64_t step = size / 1000 + 1;
    uint64_t progress = 1000 - cursor_.left() / step;
    uint64_t threshold = cursor_.offset;
    StlSolid& solid = builder_.current();
    if (worthReadingInRanges(cursor_.view, cursor_.offset)) {
      StlTriangle* slots = builder_.reserveSlots(cursor_.left());
      if (!slots) return FacetEnd::failed;
      FacetLoopState state{cursor_.offset, progress, threshold, builder_.used, false};
      if (!readFacetsInRanges(cursor_.view, step, slots, builder_.slotCount, &state, sink_)) return FacetEnd::failed;
      cursor_.offset = state.offset;
      progress = state.progressValue;
      threshold = state.threshold;
      builder_.used = state.used;
      if (state.hasNormals) solid.hasNormals = 1;
    }
    for (;;) {
      skipWhitespace(cursor_);
      if (cursor_.left() == 0) return endOfFile();
      if (matchKeyword(cursor_, "facet normal")) {
        StlTriangle triangle{};
        bool nonZeroNormal = false;
        FacetRead read = readFacetBody(cursor_, &triangle, &nonZeroNormal, sink_);
        if (nonZeroNormal) solid.hasNormals = 1;
        if (read == FacetRead::failed) return FacetEnd::failed;
        if (read == FacetRead::endOfFile) return FacetEnd::fileDone;
        if (!builder_.addTriangle(triangle)) return FacetEnd::failed;
        if (cursor_.offset >= threshold) {
          if (!reportProgress(sink_, uint32_t(progress))) return FacetEnd::failed;
          progress += 1;
          threshold += step;
        }
      } else if (matchKeyword(cursor_, "endsolid")) {
        if (solid.nameLength > 0 && !endsolidRepeatsName(cursor_, solid) &&
            !warn(sink_, stl_code::missingEndsolidName, cursor_.offset))
          return FacetEnd::failed;
        skipRestOfLine(cursor_);
        return FacetEnd::solidDone;
      } else if (matchKeyword(cursor_, "end solid") || startsNextSolid()) {
        if (!warn(sink_, stl_code::endSolidWithBlank, cursor_.offset)) return FacetEnd::failed;
        return FacetEnd::solidDone;
      } else {
        fail(sink_, stl_code::expectedFacetOrEndsolid, cursor_.offset);
        return FacetEnd::failed;
      }
    }
  }

  // "solid" without "endsolid" before it: the next solid starts here.
  bool startsNextSolid() const {
    return bytesAt(cursor_.view, cursor_.offset, "solid");
  }

  AsciiBuilder builder_;
  ByteCursor cursor_;
  DiagnosticSink* sink_;
};
}  // namespace

bool readAsciiStl(StlMesh* mesh, const uint8_t* first, uint64_t size, Arena arena, DiagnosticSink* sink) {
  *mesh = StlMesh{};
  AsciiReader reader(mesh, ByteView(first, size), arena, sink);
  if (reader.read()) return true;
  freeStlMesh(mesh, arena);
  return false;
}

void freeStlMesh(StlMesh* mesh, Heap heap) {
  if (mesh->solids) {
    if (!mesh->source)
      for (uint32_t i = 0; i < mesh->solidCount; ++i)
        platformHeapFree(heap, const_cast<StlTriangle*>(mesh->solids[i].triangles));
    platformHeapFree(heap, mesh->solids);
  }
  *mesh = StlMesh{};
}

bool isAsciiStl(const uint8_t* bytes, uint64_t n, uint64_t) {
  ByteCursor cursor{ByteView(bytes, n), 0};
  skipByteOrderMark(cursor);
  for (int i = 0; i < 4 && cursor.left() > 0 && isStlWhitespace(bytes[cursor.offset]); ++i) ++cursor.offset;
  uint64_t at = cursor.offset;
  if (!cursor.view.has(at, 6) || byteCompare(bytes + at, "solid", 5) != 0) return false;
  uint8_t after = bytes[at + 5];
  if (after != ' ' && after != '\t' && after != '\r' && after != '\n') return false;
  uint64_t end = n < detectionWindow ? n : detectionWindow;
  for (uint64_t i = at + 5; i < end; ++i)
    if (bytes[i] < 32 && !isStlWhitespace(bytes[i])) return false;
  return true;
}
