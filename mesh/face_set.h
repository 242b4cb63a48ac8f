// Indexed face sets (of either VRML version) to a plain triangle list: every polygon becomes a
// fan from its first corner, every corner a vertex of its own, with normals, colours and
// texture coordinates picked by the bindings and normals made when none are usable: flat, or
// smooth across the edges that the crease angle allows.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "mesh/mesh_scene.h"

#pragma pack(push, 1)
struct FaceSetInput {
  uint32_t pointCount;
  uint32_t coordIndexCount;
  const float* points;  // 3 floats per point
  const int32_t* coordIndex;
  const float* normals;  // 3 floats per normal
  uint32_t normalCount;
  const int32_t* normalIndex;  // may be null
  uint32_t normalIndexCount;
  const int32_t* colourIndex;  // may be null
  uint32_t colourIndexCount;
  uint8_t normalBinding;  // binding codes of mesh_build.h
  uint8_t colourBinding;
  const float* texCoords;  // 2 floats per coordinate
  uint32_t texCoordCount;
  const int32_t* texCoordIndex;  // may be null
  uint32_t texCoordIndexCount;
  uint8_t texCoordBinding;  // bindOverall, bindPerVertex or bindPerVertexIndexed
  // Made normals are shared by the triangles at a corner position whose face normals differ by
  // at most this angle (radians); 0 keeps every triangle flat. Given normals are used as they are.
  float creaseAngle;
};
#pragma pack(pop)

// A texture coordinate (s, t) becomes s·a + t·b + c.
struct TexCoordTransform {
  float a[2];
  float b[2];
  float c[2];
};
inline constexpr TexCoordTransform identityTexCoordTransform = {{1, 0}, {0, 1}, {0, 0}};

// Fills `mesh` (empty on entry) with a triangle list (index count 0) and the two bytes as given.
// Fails when memory runs out, when the mesh would exceed 2^32 − 1 vertices, or when the sink
// answers stop to a collapsed polygon. The input record may be rewritten.
bool buildFaceSet(FaceSetInput* input, Mesh* mesh, const ColorSource* colours, uint8_t counterClockwise,
                  uint8_t solid, const TexCoordTransform& texCoordTransform, Arena arena,
                  DiagnosticSink* sink);
// The same, refusing (tooManyTriangles) a face set of more than `vertexBudget` corners before
// anything is allocated for it.
bool buildFaceSetWithin(FaceSetInput* input, Mesh* mesh, const ColorSource* colours, uint8_t counterClockwise,
                        uint8_t solid, const TexCoordTransform& texCoordTransform, Arena arena,
                        DiagnosticSink* sink, uint64_t vertexBudget);
