// Turns a parsed and expanded VRML 2.0 scene into a MeshScene in the document arena.
#pragma once
#include "foundation/diagnostics.h"
#include "foundation/memory.h"

struct VrmlScene;
struct MeshScene;
struct InlineLoader;

// Fails (with the reason reported) on memory, on a mesh or scene too large, or on a stop
// answer; partial output stays in the arena. The scene's nodes keep the indices of the records
// made for them (their conversion cache), so a scene is converted once. fileStart is unused.
// `inlines` (may be null: Inline nodes are left out) reads the files that Inline nodes name;
// each becomes a group labelled with its URL, holding the included file's scene.
bool convertVrml2Scene(const VrmlScene* scene, Arena documentArena, const uint8_t* fileStart,
                       MeshScene** result, DiagnosticSink* sink, InlineLoader* inlines = nullptr);
