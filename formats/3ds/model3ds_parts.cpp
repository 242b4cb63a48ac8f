/*
 * Answers label, size and bounds queries straight from the finished model, caching nothing, so
 * each total or box walks the meshes again.
 */
#include "formats/3ds/model3ds_parts.h"

bool model3dsNodeLabel(const Model3ds& model, uint64_t node, CodedText* label) {
  // Checked before the subtraction below: node 0 would wrap around, and on false the label stays
  // unwritten.
  if (node == 0 || node > model.meshCount) return false;
  const Name3ds& name = model.meshes[node - 1].name;
  *label = CodedText{name.bytes, name.length, model3dsCodePage};
  return true;
}

uint64_t model3dsVertexTotal(const Model3ds& model) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < model.meshCount; ++i) total += model.meshes[i].vertexCount;
  return total;
}

uint64_t model3dsTriangleTotal(const Model3ds& model) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < model.meshCount; ++i) total += model.meshes[i].faceCount;
  return total;
}

void model3dsBounds(const Model3ds& model, float minimum[3], float maximum[3]) {
  const float infinity = __builtin_inff();
  for (int k = 0; k < 3; ++k) {
    minimum[k] = infinity;
    maximum[k] = -infinity;
  }
  for (uint32_t i = 0; i < model.meshCount; ++i) {
    const Mesh3ds& mesh = model.meshes[i];
    // With no faces this runs zero times, so null arrays are not touched.
    for (uint64_t j = 0; j < 3 * uint64_t(mesh.faceCount); ++j) {
      // finishMesh has already rejected any index at or past vertexCount.
      const float* p = mesh.vertices + 3 * uint64_t(mesh.faces[j]);
      for (int k = 0; k < 3; ++k) {
        // Two separate tests, because the first point must set both ends; a NaN coordinate fails
        // both and leaves the box unchanged.
        if (p[k] < minimum[k]) minimum[k] = p[k];
        if (p[k] > maximum[k]) maximum[k] = p[k];
      }
    }
  }
}
