// The model of a thumbnail: VRML 1.0 or 2.0 recognised by the header line, parsed and
// converted by the viewer's readers without a diagnostics sink. A gzip-compressed file (.wrz)
// is inflated first and its content read the same way.
#pragma once
#include <cstdint>

#include "formats/common/kinds.h"
#include "foundation/memory.h"

struct MeshScene;

// The largest content drawn, compressed or inflated: the shell waits seconds for a thumbnail,
// and parsing, converting and drawing a larger scene on the software rasteriser of a modest
// machine takes far longer. The readers' own caps lie far above it.
inline constexpr uint64_t largestThumbnailFile = 32ull << 20;

struct ThumbnailModel {
  ModelKind kind;
  MeshScene* meshes;
  uint64_t contentSize;  // the bytes the readers saw: the file, or what it inflated to
};

// Fails for anything but VRML 1.0 ascii or VRML 2.0 utf8 (plain or in gzip members), for
// content larger than the limit, and for every inflation, parse, expansion or conversion
// failure. The meshes and the inflated text go into `documentArena`; the parse arena is made
// and destroyed inside.
bool loadThumbnailModel(const uint8_t* bytes, uint64_t size, Arena documentArena, ThumbnailModel* out);
