// The facets of a large ASCII solid read in ranges at once. The text is split at facet
// boundaries; every range is read without a sink into its place among the solid's triangle
// slots; the ranges are then taken in order and each is kept only while it meets the one
// before it exactly, so that what is kept is what reading in order gives. The first thing a
// range cannot settle (the solid's end, an error or a warning, a facet beyond its room) is
// left to the reader in order, which goes on from there with the state handed back.
#pragma once
#include <cstdint>
#include "foundation/byte_view.h"
#include "foundation/diagnostics.h"
#include "formats/stl/stl_model.h"

// Where the facet loop of a solid stands.
struct FacetLoopState {
  uint64_t offset;         // the text from here on is still to be read
  uint64_t progressValue;  // the next progress report's value
  uint64_t threshold;      // the offset at which the next report is due (after a facet ends there or later)
  uint64_t used;           // triangles in the solid's slots
  bool hasNormals;
};

// Whether the text from `offset` on is long enough, and its solid long enough, to gain from
// ranges under the process's parallel policy.
bool worthReadingInRanges(ByteView file, uint64_t offset);
// Reads facets from state->offset on in ranges into `slots` (room for slotCount triangles) and
// moves the state on; `step` is the distance between progress reports. The progress of the
// facets kept is reported to the sink as reading in order reports it; false when the sink
// answered stop.
bool readFacetsInRanges(ByteView file, uint64_t step, StlTriangle* slots, uint64_t slotCount, FacetLoopState* state,
                        DiagnosticSink* sink);
// Facets read in ranges and kept, since the process started (for tests that must see the
// ranges at work, not only their agreement with reading in order).
uint64_t facetsKeptFromRanges();
