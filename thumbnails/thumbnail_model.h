// The model of a thumbnail: VRML 1.0 or 2.0 recognised by the header line, parsed and
// converted by the viewer's readers without a diagnostics sink.
#pragma once
#include <cstdint>

#include "foundation/memory.h"
#include "formats/common/kinds.h"

struct MeshScene;

// The largest file drawn: the shell waits seconds for a thumbnail, and parsing, converting and
// drawing a larger scene on the software rasteriser of a modest machine takes far longer. The
// readers' own caps lie far above it.
inline constexpr uint64_t largestThumbnailFile = 32ull << 20;

// Fails for anything but VRML 1.0 ascii or VRML 2.0 utf8, for a file larger than the limit, and
// for every parse, expansion or conversion failure. The meshes go into `documentArena`; the
// parse arena is made and destroyed inside.
bool loadThumbnailModel(const uint8_t* bytes, uint64_t size, Arena documentArena, ModelKind* kind,
                        MeshScene** meshes);
