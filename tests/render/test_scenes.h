// Small hand-made models for the renderer's tests: VRML mesh scenes built node by node, and
// STL solids of a few triangles.
#pragma once
#include <cstring>
#include <deque>
#include <vector>

#include "formats/stl/stl_model.h"
#include "formats/common/model_record.h"
#include "mesh/mesh_scene.h"

inline constexpr float identityTransform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

struct TestMeshScene {
  std::deque<MeshNode> nodes;
  std::deque<std::vector<MeshNode*>> children;
  std::vector<MeshNode*> nodeList;
  std::deque<std::vector<MeshVertex>> vertices;
  std::deque<std::vector<uint32_t>> indices;
  std::vector<Mesh> meshes;
  std::vector<MeshMaterial> materials;
  std::vector<MeshTexture> textures;
  std::vector<MeshBackground> backgrounds;
  MeshScene scene{};
  ModelRecord record{};

  // Nodes must be added in pre-order (a parent before its children, subtrees contiguous).
  uint32_t addNode(int32_t parent, uint32_t kind, uint32_t meshIndex = meshNoIndex, uint32_t billboardMode = 0,
                   const float* transform = identityTransform) {
    MeshNode n{};
    n.kind = kind;
    n.visible = 1;
    n.index = uint32_t(nodes.size());
    n.meshIndex = meshIndex;
    n.billboardMode = billboardMode;
    std::memcpy(n.transform, transform, 48);
    nodes.push_back(n);
    children.emplace_back();
    MeshNode* node = &nodes.back();
    if (parent >= 0) {
      node->parent = &nodes[parent];
      children[parent].push_back(node);
    }
    return node->index;
  }

  // A mesh of the given vertices; indices empty = consecutive triangles.
  uint32_t addMesh(std::vector<MeshVertex> v, std::vector<uint32_t> i, uint8_t solid = 1, uint8_t ccw = 1,
                   uint32_t texture = meshNoIndex, uint32_t material = meshNoIndex) {
    vertices.push_back(std::move(v));
    indices.push_back(std::move(i));
    Mesh m{};
    m.vertices = vertices.back().data();
    m.vertexCount = uint32_t(vertices.back().size());
    m.indices = indices.back().empty() ? nullptr : indices.back().data();
    m.indexCount = uint32_t(indices.back().size());
    m.textureIndex = texture;
    m.materialIndex = material;
    m.solid = solid;
    m.counterClockwise = ccw;
    meshes.push_back(m);
    return uint32_t(meshes.size() - 1);
  }

  ModelRecord* finish() {
    nodeList.clear();
    for (size_t i = 0; i < nodes.size(); ++i) {
      MeshNode& n = nodes[i];
      n.children.data = reinterpret_cast<uint8_t*>(children[i].data());
      n.children.usedBytes = n.children.capacityBytes = children[i].size() * 8;
      nodeList.push_back(&n);
    }
    scene.nodes = nodeList.data();
    scene.nodeCount = uint32_t(nodeList.size());
    scene.meshes = meshes.data();
    scene.meshCount = uint32_t(meshes.size());
    scene.materials = materials.data();
    scene.materialCount = uint32_t(materials.size());
    scene.textures = textures.data();
    scene.textureCount = uint32_t(textures.size());
    scene.backgrounds = backgrounds.data();
    scene.backgroundCount = uint32_t(backgrounds.size());
    scene.codePage = 65001;
    record.kind = model_kind::vrml2;
    record.scene = &scene;
    return &record;
  }
};

inline MeshVertex meshVertex(float x, float y, float z, const float normal[3], uint32_t ambient, uint32_t diffuse,
                             uint32_t specular, uint32_t emissive, float s = 0, float t = 0) {
  MeshVertex v{};
  v.position[0] = x, v.position[1] = y, v.position[2] = z;
  std::memcpy(v.normal, normal, 12);
  v.ambient = ambient, v.diffuse = diffuse, v.specular = specular, v.emissive = emissive;
  v.texCoord[0] = s, v.texCoord[1] = t;
  return v;
}

// The square (±h, ±h, z) with texture coordinates 0..1, counter-clockwise seen from +z
// (clockwise with `reversed`), as four vertices and six indices.
inline void squareGeometry(float h, float z, const float normal[3], uint32_t ambient, uint32_t diffuse,
                           uint32_t specular, uint32_t emissive, bool reversed, std::vector<MeshVertex>* v,
                           std::vector<uint32_t>* i) {
  *v = {meshVertex(-h, -h, z, normal, ambient, diffuse, specular, emissive, 0, 0),
        meshVertex(h, -h, z, normal, ambient, diffuse, specular, emissive, 1, 0),
        meshVertex(h, h, z, normal, ambient, diffuse, specular, emissive, 1, 1),
        meshVertex(-h, h, z, normal, ambient, diffuse, specular, emissive, 0, 1)};
  *i = reversed ? std::vector<uint32_t>{0, 2, 1, 0, 3, 2} : std::vector<uint32_t>{0, 1, 2, 0, 2, 3};
}

// The square of squareGeometry as the next mesh of s (counter-clockwise faces); returns its index.
inline uint32_t addSquareMesh(TestMeshScene* s, float h, float z, const float normal[3], uint32_t ambient,
                              uint32_t diffuse, uint32_t specular, uint32_t emissive, bool reversed = false,
                              uint8_t solid = 1, uint32_t texture = meshNoIndex, uint32_t material = meshNoIndex) {
  std::vector<MeshVertex> v;
  std::vector<uint32_t> i;
  squareGeometry(h, z, normal, ambient, diffuse, specular, emissive, reversed, &v, &i);
  return s->addMesh(v, i, solid, 1, texture, material);
}

// The root group over one shape: the square of half-size 1 at z = 0 as mesh 0.
inline ModelRecord* squareShapeScene(TestMeshScene* s, const float normal[3], uint32_t ambient, uint32_t diffuse,
                                     uint32_t specular, uint32_t emissive, bool reversed = false, uint8_t solid = 1,
                                     uint32_t texture = meshNoIndex, uint32_t material = meshNoIndex) {
  addSquareMesh(s, 1, 0, normal, ambient, diffuse, specular, emissive, reversed, solid, texture, material);
  s->addNode(-1, meshNodeGroup);
  s->addNode(0, meshNodeShape, 0);
  return s->finish();
}

struct TestStl {
  std::vector<StlTriangle> triangles;
  std::vector<StlSolid> solids;
  StlModel model{};
  ModelRecord record{};
  // The squares of the tests are drawn as they stand; a Z-up file is turned (scene_geometry.cpp).
  uint32_t upAxis = stl_up::y;

  static StlTriangle triangle(const float n[3], const float a[3], const float b[3], const float c[3],
                              uint16_t attribute = 0) {
    StlTriangle t{};
    std::memcpy(t.normal, n, 12);
    std::memcpy(t.corners[0], a, 12);
    std::memcpy(t.corners[1], b, 12);
    std::memcpy(t.corners[2], c, 12);
    t.attribute = attribute;
    return t;
  }
  // One solid per call of addSolid, over the triangles added since the previous one.
  void addSolid(uint8_t colourMode, uint8_t hasNormals, size_t firstTriangle) {
    StlSolid s{};
    s.colourMode = colourMode;
    s.hasNormals = hasNormals;
    s.triangleCount = uint32_t(triangles.size() - firstTriangle);
    s.triangles = reinterpret_cast<const StlTriangle*>(firstTriangle);  // fixed up in finish
    solids.push_back(s);
  }
  ModelRecord* finish(ModelKind kind, uint8_t convention) {
    for (StlSolid& s : solids) s.triangles = triangles.data() + reinterpret_cast<uintptr_t>(s.triangles);
    model.mesh.solids = solids.data();
    model.mesh.solidCount = uint32_t(solids.size());
    model.metadata.colourConvention = convention;
    model.metadata.upAxis = upAxis;
    record.kind = kind;
    record.stl = &model;
    return &record;
  }
};

// The square (±h, ±h, 0) as two STL triangles with the stored normal n.
inline void addStlSquare(TestStl* stl, float h, const float n[3], uint16_t attribute = 0) {
  const float a[3] = {-h, -h, 0}, b[3] = {h, -h, 0}, c[3] = {h, h, 0}, d[3] = {-h, h, 0};
  stl->triangles.push_back(TestStl::triangle(n, a, b, c, attribute));
  stl->triangles.push_back(TestStl::triangle(n, a, c, d, attribute));
}
