// Reading a VRML 1.0 file ("#VRML V1.0 ascii") into a tree of node records in a parse arena.
// The top level is read like the body of an invisible root node; custom nodes declare their
// fields with a "fields" list; "~" after a field marks it as ignored.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "formats/vrml/vrml1_scene.h"

// Node bodies allowed along one path: the root is depth 0, a node at this depth fails.
inline constexpr uint32_t vrmlV1NestingLimit = 127;
// A fields list of more entries fails.
inline constexpr uint32_t vrmlV1CustomFieldLimit = 255;

// The text starts with the header line, which is skipped. On failure the reason has been
// reported and the arena holds garbage that the caller destroys.
bool parseVrml1(VrmlV1Scene* scene, const uint8_t* textStart, const uint8_t* textEnd, Arena arena,
                DiagnosticSink* sink);
