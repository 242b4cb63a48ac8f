// What the renderer, the viewer's tree and the probe count and show of an STL model:
// one part per solid, one tree node for the file plus one per solid, three vertices per
// triangle, and the bounds of the corners as stored (every part has the identity matrix).
#pragma once
#include <cstdint>
#include "foundation/coded_text.h"
#include "formats/stl/stl_model.h"

struct StlCounts {
  uint32_t parts;      // solids
  uint64_t nodes;      // parts + 1: node 0 is the file, node i is solid i - 1
  uint64_t triangles;  // all solids together
  uint64_t vertices;   // 3 per triangle: the drawn triangles share no vertices
};
StlCounts countStlModel(const StlModel* model);

struct StlBounds {
  float minimum[3];
  float maximum[3];
};
// False when the model has no triangle; NaN coordinates are left out.
bool stlBounds(const StlModel* model, StlBounds* bounds);

// The name tree node `node` shows (1 to the solid count): the solid's name, to be made a label
// with treeLabelFromBytes. Node 0, the file, shows the file's name, which only the caller knows.
CodedText stlNodeName(const StlModel* model, uint64_t node);
