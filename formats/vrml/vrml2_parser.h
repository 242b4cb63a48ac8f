// Reading a VRML 2.0 file ("#VRML V2.0 utf8") into a scene graph held in a parse arena,
// and the expansion that replaces prototype instances by plain nodes before conversion.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "formats/vrml/vrml2_scene.h"

// On failure the reason has been reported (except for a missing header) and the arena
// holds garbage that the caller destroys.
bool parseVrml2(VrmlScene* scene, const uint8_t* textStart, const uint8_t* textEnd, Arena arena,
                DiagnosticSink* sink);

// Expands every root slot in file order, stopping at the first failure, then drops the roots
// that became null (EXTERNPROTO instances). Afterwards no reachable node is a prototype
// instance or holds an IS reference, and no path holds more than vrmlNestingLimit nodes.
// The nodes that copies may add are bounded in proportion to the text (textBytes); past
// that the expansion fails with "out of memory".
bool expandVrml2Scene(VrmlScene* scene, uint64_t textBytes, DiagnosticSink* sink);
