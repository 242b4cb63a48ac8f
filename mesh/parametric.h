// Extrusion and ElevationGrid: the checks of their fields against each other, then the
// builders of their indexed meshes with accumulated normals.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "mesh/mesh_scene.h"

// A count of -1 means the field is absent (its default applies); any other count has its
// elements behind the pointer.
struct ExtrusionInput {
  const float* crossSection;  // (x, z) pairs
  int64_t crossSectionCount;
  const float* spine;  // (x, y, z)
  int64_t spineCount;
  const float* orientation;  // axis x, y, z, angle in radians
  int64_t orientationCount;
  const float* scale;  // (sx, sz)
  int64_t scaleCount;
  float creaseAngle;  // not used by the builder: the Shape step makes the normals follow it
  bool creaseAngleGiven;
  bool beginCap;
  bool endCap;
};

// Applies defaults and limits with their diagnostics. Returns false when the conversion must
// stop (a stop answer); *build is false when the node is ignored and its mesh stays empty.
bool checkExtrusion(ExtrusionInput* input, DiagnosticSink* sink, bool* build);
// Fills the mesh made by the Shape (whose solid and counter-clockwise bytes are already set).
bool buildExtrusion(Mesh* mesh, const ExtrusionInput& input, Arena arena, DiagnosticSink* sink);
// The face of each triangle of the built Extrusion, for made normals: a side quad's two
// triangles are one face, a cap's fan another; `out` has one entry per triangle.
void extrusionFaces(const ExtrusionInput& input, uint32_t* out);

struct ElevationGridInput {
  int32_t xDimension;
  int32_t zDimension;
  float xSpacing;
  float zSpacing;
  const float* heights;
  int64_t heightCount;
  bool hasColourNode;  // a Color node in `color`
  const float* colours;  // RGB triples of its `color`
  int64_t colourCount;
  bool colourPerVertex;
  bool hasNormalNode;
  const float* normals;
  int64_t normalCount;
  bool normalPerVertex;
  bool hasTexCoordNode;
  const float* texCoords;
  int64_t texCoordCount;
  float creaseAngle;
  bool creaseAngleGiven;
  bool lit;
  // Set by checkElevationGrid: binding codes (colours bindOverall, bindPerFace or bindPerVertex;
  // normals 0 for computed, bindPerFace or bindPerVertex) and whether texture coordinates are given.
  uint8_t colourBinding;
  uint8_t normalBinding;
  bool useTexCoords;
};

bool checkElevationGrid(ElevationGridInput* input, DiagnosticSink* sink, bool* build);
bool buildElevationGrid(Mesh* mesh, const ElevationGridInput& input, Arena arena, DiagnosticSink* sink);
// Likewise: a quad's two triangles are one face.
void elevationGridFaces(const ElevationGridInput& input, uint32_t* out);

// In [0, π] and a number; otherwise reports creaseAngleOutOfRange (true: go on).
bool checkCreaseAngle(float* creaseAngle, DiagnosticSink* sink);
