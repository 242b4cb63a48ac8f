// How a 3DS model appears as parts, nodes, labels and textures: the rules that the renderer,
// the viewer's panes and the probe share.
#pragma once
#include <cstdint>
#include "formats/3ds/model3ds.h"
#include "foundation/coded_text.h"

// A 3DS file does not say which code page its names use; 0 lets the text's user choose one
// from the bytes (UTF-8, Windows-1251 or the ANSI code page).
inline constexpr uint32_t model3dsCodePage = 0;

struct PartInfo3ds {
  uint64_t vertexCount;
  uint64_t triangleCount;
  uint8_t twoSided;  // always 0
};

// One part per mesh; node 0 is the root (no part, no label), node i is mesh i − 1.
inline uint32_t model3dsPartCount(const Model3ds& model) { return model.meshCount; }
inline uint64_t model3dsNodeCount(const Model3ds& model) { return uint64_t(model.meshCount) + 1; }
// The renderer's rules (part, texture and material of a mesh) are inline, so that a program
// that renders without reading 3DS files links none of the reader.
inline PartInfo3ds model3dsPartInfo(const Model3ds& model, uint32_t part) {
  const Mesh3ds& mesh = model.meshes[part];
  return PartInfo3ds{mesh.vertexCount, mesh.faceCount, 0};
}

// The mesh's name for nodes 1 … meshCount; false for the root, which has no label.
bool model3dsNodeLabel(const Model3ds& model, uint64_t node, CodedText* label);

// One texture index per material: its texture map file name (empty when it has none).
inline uint32_t model3dsTextureCount(const Model3ds& model) { return model.materialCount; }
inline CodedText model3dsTextureReference(const Model3ds& model, uint32_t texture) {
  const Name3ds& name = model.materials[texture].textureFileName;
  return CodedText{name.bytes, name.length, model3dsCodePage};
}

// The texture and the material of a part are both its mesh's material index; −1 for none.
inline int32_t model3dsPartMaterial(const Model3ds& model, uint32_t part) {
  int32_t index = model.meshes[part].materialIndex;
  return index >= 0 && uint32_t(index) < model.materialCount ? index : -1;
}

// The material every face of a part takes: that of the last face material group that lists it,
// −1 (the default material) for a face in no group or in one that names no material. `out` has
// one entry per face.
inline void model3dsFaceMaterials(const Model3ds& model, uint32_t part, int32_t* out) {
  const Mesh3ds& mesh = model.meshes[part];
  for (uint32_t f = 0; f < mesh.faceCount; ++f) out[f] = -1;
  for (uint32_t g = 0; g < mesh.groupCount; ++g) {
    const FaceGroup3ds& group = mesh.groups[g];
    const int32_t material = group.materialIndex >= 0 && uint32_t(group.materialIndex) < model.materialCount
                                 ? group.materialIndex
                                 : -1;
    for (uint32_t i = 0; i < group.faceCount; ++i)
      if (group.faces[i] < mesh.faceCount) out[group.faces[i]] = material;
  }
}

// Sums over all parts.
uint64_t model3dsVertexTotal(const Model3ds& model);
uint64_t model3dsTriangleTotal(const Model3ds& model);

// The box around every vertex that a face refers to, with every node at the identity;
// minimum +∞ and maximum −∞ when the model has no triangles.
void model3dsBounds(const Model3ds& model, float minimum[3], float maximum[3]);
