/*
 * Gathers the nodes and records of one conversion and hands them over as a MeshScene.
 * sceneBuilderStart must come first, since it clears the arrays and totals, and sceneBuilderFinish
 * last. Nodes are allocated one by one and listed as pointers, while meshes, materials, textures
 * and backgrounds are stored by value and known by their position, with meshNoIndex for failure.
 * Running totals of vertices and indices hold the output within its limits.
 */
#include "mesh/scene_builder.h"

#include "mesh/mesh_codes.h"

void sceneBuilderStart(SceneBuilder* builder, Arena arena, DiagnosticSink* sink) {
  *builder = SceneBuilder{};
  builder->arena = arena;
  builder->sink = sink;
  builder->visible = 1;
  // A caller with limits of its own sets them after this call, as convertVrml1Scene does.
  builder->nodeLimit = maxSceneNodes;
  builder->vertexLimit = maxSceneVertices;
}

uint32_t childCount(const MeshNode* node) { return static_cast<uint32_t>(node->children.usedBytes / 8); }

MeshNode* childAt(const MeshNode* node, uint32_t index) {
  if (index >= childCount(node)) return nullptr;
  MeshNode* child;
  // Children are 8-byte pointers in a byte array; copying the bytes out makes no demand on their
  // alignment.
  byteCopy(&child, node->children.data + 8 * uint64_t(index), 8);
  return child;
}

bool appendChild(MeshNode* parent, MeshNode* child, Arena arena, DiagnosticSink* sink) {
  GrowArray children = parent->children;  // the packed record's copy is not aligned
  bool appended = growArrayAppend(&children, &child, 8, arena, sink);
  // Stored back before the result is returned, so the parent holds whatever growArrayAppend left
  // even when it failed.
  parent->children = children;
  return appended;
}

MeshNode* addMeshNode(SceneBuilder* builder, MeshNode* parent, MeshString name) {
  uint64_t count = builder->nodes.usedBytes / 8;
  if (count >= builder->nodeLimit) {
    fail(builder->sink, meshcode::tooManyNodes);  // an error: the conversion ends here
    return nullptr;
  }
  // Equality rather than >= gives a single report: the count is 500 only while the 501st child is
  // being added.
  if (parent && childCount(parent) == conformanceChildLimit && !warn(builder->sink, meshcode::tooManyChildren))
    return nullptr;
  MeshNode* node = allocateOf<MeshNode>(builder->arena, 1, builder->sink);
  if (!node) return nullptr;
  *node = MeshNode{};
  node->kind = meshNodeGroup;
  node->visible = builder->visible;
  // The index is the place the node takes in the list below, so nothing may be appended between
  // the count and that append.
  node->index = static_cast<uint32_t>(count);
  node->meshIndex = meshNoIndex;
  node->billboardMode = billboardNone;
  node->transform[0] = node->transform[4] = node->transform[8] = 1.0f;
  node->name = name;
  node->parent = parent;
  GrowArray nodes = builder->nodes;
  bool listed = growArrayAppend(&nodes, &node, 8, builder->arena, builder->sink);
  builder->nodes = nodes;
  if (!listed) return nullptr;
  if (parent && !appendChild(parent, node, builder->arena, builder->sink)) return nullptr;
  return node;
}

uint32_t meshCount(const SceneBuilder* b) { return static_cast<uint32_t>(b->meshes.usedBytes / sizeof(Mesh)); }
uint32_t textureCount(const SceneBuilder* b) {
  return static_cast<uint32_t>(b->textures.usedBytes / sizeof(MeshTexture));
}
uint32_t materialCount(const SceneBuilder* b) {
  return static_cast<uint32_t>(b->materials.usedBytes / sizeof(MeshMaterial));
}

Mesh* meshAt(SceneBuilder* b, uint32_t index) {
  // appendRecord keeps indices below meshNoIndex, so looking up meshNoIndex gives null.
  if (index >= meshCount(b)) return nullptr;
  return reinterpret_cast<Mesh*>(b->meshes.data + sizeof(Mesh) * uint64_t(index));
}

MeshBackground* backgroundAt(SceneBuilder* b, uint32_t index) {
  if (uint64_t(index) >= b->backgrounds.usedBytes / sizeof(MeshBackground)) return nullptr;
  return reinterpret_cast<MeshBackground*>(b->backgrounds.data + sizeof(MeshBackground) * uint64_t(index));
}

// The index is the number of records before the append; size must be the same on each call for one
// array.
static uint32_t appendRecord(SceneBuilder* b, GrowArray* array, const void* record, uint64_t size) {
  uint64_t index = array->usedBytes / size;
  if (index >= meshNoIndex) return meshNoIndex;
  if (!growArrayAppend(array, record, size, b->arena, b->sink)) return meshNoIndex;
  return static_cast<uint32_t>(index);
}

uint32_t appendMesh(SceneBuilder* b, const Mesh& mesh) { return appendRecord(b, &b->meshes, &mesh, sizeof mesh); }
uint32_t appendMaterial(SceneBuilder* b, const MeshMaterial& material) {
  return appendRecord(b, &b->materials, &material, sizeof material);
}
uint32_t appendTexture(SceneBuilder* b, const MeshTexture& texture) {
  return appendRecord(b, &b->textures, &texture, sizeof texture);
}
uint32_t appendBackground(SceneBuilder* b, const MeshBackground& background) {
  return appendRecord(b, &b->backgrounds, &background, sizeof background);
}

uint32_t addUnlitMaterial(SceneBuilder* b) {
  MeshMaterial material{};
  material.kind = meshMaterialUnlit;
  return appendMaterial(b, material);
}

Mesh emptyMesh() {
  Mesh mesh{};
  mesh.textureIndex = meshNoIndex;
  mesh.materialIndex = meshNoIndex;
  mesh.solid = 1;
  mesh.counterClockwise = 1;
  return mesh;
}

bool countMeshOutput(SceneBuilder* b, uint32_t meshIndex) {
  const Mesh* mesh = meshAt(b, meshIndex);
  if (!mesh) return true;
  // A mesh without indices is counted as vertex triples: 10 vertices count as 9 indices.
  uint64_t indices = mesh->indexCount ? mesh->indexCount : mesh->vertexCount / 3 * 3;
  // The totals grow before the test, so after a failure they can lie past the limits; left then
  // gives 0 instead of wrapping.
  b->totalVertices += mesh->vertexCount;
  b->totalIndices += indices;
  if (b->totalVertices > b->vertexLimit || b->totalIndices > maxSceneIndices)
    return fail(b->sink, meshcode::tooManyTriangles);
  return true;
}

static uint64_t left(uint64_t limit, uint64_t used) { return used < limit ? limit - used : 0; }

bool meshOutputFits(SceneBuilder* b, uint64_t vertices, uint64_t indices) {
  // Comparing with what is left, not adding to the totals, keeps a huge request from overflowing
  // the sum.
  if (vertices > left(b->vertexLimit, b->totalVertices) || indices > left(maxSceneIndices, b->totalIndices))
    return fail(b->sink, meshcode::tooManyTriangles);
  return true;
}

// An unindexed mesh uses about one index per vertex, so the scarcer of the two decides: 100
// vertices and 60 indices left give 60.
uint64_t vertexBudget(const SceneBuilder* b) {
  uint64_t vertices = left(b->vertexLimit, b->totalVertices), indices = left(maxSceneIndices, b->totalIndices);
  return vertices < indices ? vertices : indices;
}

bool sceneBuilderFinish(SceneBuilder* b, uint32_t codePage, MeshScene* scene) {
  *scene = MeshScene{};
  scene->arena = b->arena;
  // data and count are reused for the five lists, so each pair must be read before the next call.
  // A failure leaves scene partly filled.
  void* data;
  uint32_t count;
  if (!growArrayFinish(&b->nodes, 8, &data, &count, b->arena, b->sink)) return false;
  scene->nodes = static_cast<MeshNode**>(data);
  scene->nodeCount = count;
  if (!growArrayFinish(&b->textures, sizeof(MeshTexture), &data, &count, b->arena, b->sink)) return false;
  scene->textures = static_cast<MeshTexture*>(data);
  scene->textureCount = count;
  if (!growArrayFinish(&b->materials, sizeof(MeshMaterial), &data, &count, b->arena, b->sink)) return false;
  scene->materials = static_cast<MeshMaterial*>(data);
  scene->materialCount = count;
  if (!growArrayFinish(&b->meshes, sizeof(Mesh), &data, &count, b->arena, b->sink)) return false;
  scene->meshes = static_cast<Mesh*>(data);
  scene->meshCount = count;
  if (!growArrayFinish(&b->backgrounds, sizeof(MeshBackground), &data, &count, b->arena, b->sink)) return false;
  scene->backgrounds = static_cast<MeshBackground*>(data);
  scene->backgroundCount = count;
  scene->codePage = codePage;
  return true;
}
