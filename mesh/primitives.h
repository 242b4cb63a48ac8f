// Box, sphere, cylinder and cone tessellated at a fixed resolution into indexed meshes.
// Shared by both VRML versions; every builder sets the mesh's solid and counter-clockwise bytes.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "mesh/mesh_scene.h"

// The 33 directions of the round shapes on the XZ plane: column k is
// (-sin(2πk/32), -cos(2πk/32)); column 0 points to -Z, 8 to -X, 16 to +Z, 24 to +X, 32 = 0.
struct ColumnDirection {
  float dx, dz;
};
extern const ColumnDirection roundColumns[33];

inline constexpr uint32_t cylinderTop = 1, cylinderBottom = 2, cylinderSide = 4;
inline constexpr uint32_t coneBottom = 1, coneSide = 2;

// `binding` is a material binding code; bindPerPart and bindPerPartIndexed give every part
// its own colour number, any other binding colour 0 for all parts.
bool buildBox(Mesh* mesh, float sizeX, float sizeY, float sizeZ, uint8_t binding, const ColorSource* colours,
              Arena arena, DiagnosticSink* sink);
bool buildSphere(Mesh* mesh, float radius, const ColorSource* colours, Arena arena, DiagnosticSink* sink);
bool buildCylinder(Mesh* mesh, float radius, float halfHeight, uint32_t parts, uint8_t binding,
                   const ColorSource* colours, Arena arena, DiagnosticSink* sink);
bool buildCone(Mesh* mesh, float bottomRadius, float halfHeight, uint32_t parts, uint8_t binding,
               const ColorSource* colours, Arena arena, DiagnosticSink* sink);
