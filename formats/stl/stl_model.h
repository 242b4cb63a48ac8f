// The STL model as the renderer and the viewer read it: solids of triangles, plus what the
// exporting program tells about units, up axis and colours. Records are byte-packed.
#pragma once
#include <cstdint>
#include "foundation/coded_text.h"

#pragma pack(push, 1)
// Identical to a binary STL file record, so binary solids point straight into the file.
struct StlTriangle {
  float normal[3];
  float corners[3][3];
  uint16_t attribute;  // binary files only
};

struct StlSolid {
  uint8_t colourMode;  // 1 when the attribute words carry colours
  uint8_t hasNormals;  // 1 when at least one facet normal has a non-zero component
  uint32_t triangleCount;
  const StlTriangle* triangles;
  const uint8_t* name;  // ASCII solids: the name in the mapped file
  uint32_t nameLength;  // 0 for binary solids
  uint32_t zero;
};

struct StlMesh {
  const uint8_t* source;  // binary: the mapped file the triangles point into; ASCII: null
  StlSolid* solids;
  uint32_t solidCount;
};

namespace stl_up {
inline constexpr uint32_t unknown = 0, y = 1, z = 2;
}
namespace stl_colour {
inline constexpr uint8_t none = 0, unknown = 1, redLow = 2, redHigh = 3;  // red in bits 0-4 / 10-14
}

struct StlMetadata {
  uint32_t upAxis;         // stl_up
  float unitScale;         // metres per file unit; NaN while unknown
  uint8_t colourConvention;  // stl_colour
  uint8_t defaultColour[4];  // red, green, blue, alpha named in the header; zero when none
  CodedText description;     // part name or path from the header
};

struct StlModel {
  StlMesh mesh;
  StlMetadata metadata;
};
#pragma pack(pop)

static_assert(sizeof(StlTriangle) == 50);
static_assert(sizeof(StlSolid) == 30);
static_assert(sizeof(StlMesh) == 20);
static_assert(sizeof(StlMetadata) == 29);
