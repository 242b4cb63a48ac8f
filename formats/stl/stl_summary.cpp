/*
 * Derives the counts, bounds and node names of an STL model from its solids, leaving the model
 * unchanged and keeping no state between calls. Node numbers follow the order of the solids, so
 * the counting and the naming must keep the same offset of one.
 */
#include "formats/stl/stl_summary.h"

StlCounts countStlModel(const StlModel* model) {
  StlCounts counts{};
  const StlMesh& mesh = model->mesh;
  counts.parts = mesh.solidCount;
  counts.nodes = uint64_t(mesh.solidCount) + 1;
  for (uint32_t i = 0; i < mesh.solidCount; ++i) counts.triangles += mesh.solids[i].triangleCount;
  counts.vertices = counts.triangles * 3;
  return counts;
}

bool stlBounds(const StlModel* model, StlBounds* bounds) {
  bool any = false;
  StlBounds b{};
  const StlMesh& mesh = model->mesh;
  for (uint32_t s = 0; s < mesh.solidCount; ++s) {
    const StlSolid& solid = mesh.solids[s];
    for (uint32_t t = 0; t < solid.triangleCount; ++t) {
      const StlTriangle& triangle = solid.triangles[t];
      for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) {
          float v = triangle.corners[c][k];
          // NaN is the one value unequal to itself. Skipping it here also means that a model with
          // only NaN corners returns false with zero bounds.
          if (v != v) continue;
          // Replaces the zeros only once a usable coordinate exists, so infinities never reach a
          // caller that got false.
          if (!any) b.minimum[0] = b.minimum[1] = b.minimum[2] = __builtin_inff(),
                    b.maximum[0] = b.maximum[1] = b.maximum[2] = -__builtin_inff();
          any = true;
          if (v < b.minimum[k]) b.minimum[k] = v;
          if (v > b.maximum[k]) b.maximum[k] = v;
        }
      }
    }
  }
  *bounds = b;
  return any;
}

CodedText stlNodeName(const StlModel* model, uint64_t node) {
  const StlMesh& mesh = model->mesh;
  if (node == 0 || node > mesh.solidCount) return CodedText{nullptr, 0, 0};
  const StlSolid& solid = mesh.solids[node - 1];
  return CodedText{solid.name, solid.nameLength, 0};
}
