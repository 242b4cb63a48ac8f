// Turns a parsed VRML 1.0 scene into the same MeshScene that VRML 2.0 files become: the tree
// is walked depth first with a property state and a transformation on two stacks (saved and
// restored by separators), and every shape node becomes a Mesh built from the current state.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "mesh/mesh_scene.h"

struct VrmlV1Scene;
struct InlineLoader;

// USE can graft one subtree into many places; these bound what such a file costs. A path
// deeper than the parser's nesting limit fails with "nesting is too deep"; past the node or
// visit limits the conversion fails with "too many children", past the vertex limit with
// "too many triangles".
struct Vrml1Limits {
  uint32_t nodeLimit;    // MeshNode records made
  uint64_t vertexLimit;  // vertices over all meshes
  uint64_t visitLimit;   // scene nodes walked, counting every USE again
};
Vrml1Limits defaultVrml1Limits();

// The MeshScene (code page 0, no backgrounds) is made in `documentArena`. Fails on memory, on a
// stop answer to a consulted diagnostic, on a failing builder, on a binding word outside its
// list, and past the limits.
bool convertVrml1Scene(const VrmlV1Scene* scene, Arena documentArena, MeshScene** result, DiagnosticSink* sink);
// `inlines` (may be null: WWWInline nodes are left out) reads the files that WWWInline nodes
// name; each becomes a group labelled with its URL that holds the included scene, read like the
// children of a Separator.
bool convertVrml1Scene(const VrmlV1Scene* scene, Arena documentArena, MeshScene** result, DiagnosticSink* sink,
                       const Vrml1Limits& limits, InlineLoader* inlines = nullptr);

// The material lists of the current state, read as a ColorSource: material number i takes
// element min(i, count − 1) of every list, or a neutral value from an empty list.
enum : uint32_t { vrml1Ambient, vrml1Diffuse, vrml1Specular, vrml1Emissive, vrml1Shininess, vrml1Transparency };
// Laid out without gaps in natural alignment (the lists are indexed, so the record is not
// declared packed).
struct Vrml1MaterialSource {
  ColorSource head;
  uint32_t counts[6];
  const float* lists[6];  // RGB triples for the four colours, single floats for the last two
};
static_assert(sizeof(Vrml1MaterialSource) == 80);
void vrml1MaterialColourFunction(const ColorSource* source, uint32_t materialNumber, uint32_t words[4]);
