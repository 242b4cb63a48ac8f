// Turns a parsed and expanded VRML 2.0 scene into a MeshScene in the document arena.
#pragma once
#include "foundation/diagnostics.h"
#include "foundation/memory.h"

struct VrmlScene;
struct MeshScene;

// Fails without a message until the conversion exists.
bool convertVrml2Scene(const VrmlScene* scene, Arena documentArena, const uint8_t* fileStart,
                       MeshScene** result, DiagnosticSink* sink);
