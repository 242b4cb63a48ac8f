// The growing MeshScene of one conversion: node, mesh, material, texture and background lists
// in the output arena, the current node and visibility, and the limits on the total output.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "mesh/mesh_scene.h"

// A file can reach one subtree from many places (USE inside USE), and every place makes new
// nodes; these bounds keep such a file from exhausting memory or time.
inline constexpr uint32_t maxSceneNodes = 1u << 21;
inline constexpr uint64_t maxSceneVertices = 1ull << 26;
inline constexpr uint64_t maxSceneIndices = 0xFFFFFFFFull;  // the renderer's 32-bit index buffer
inline constexpr uint32_t conformanceChildLimit = 500;

struct SceneBuilder {
  Arena arena;
  DiagnosticSink* sink;
  MeshNode* root;
  MeshNode* current;
  uint8_t visible;  // inherited by every node made while it holds
  GrowArray nodes;        // MeshNode*
  GrowArray textures;     // MeshTexture
  GrowArray materials;    // MeshMaterial
  GrowArray meshes;       // Mesh
  GrowArray backgrounds;  // MeshBackground
  uint64_t totalVertices;
  uint64_t totalIndices;
  uint32_t nodeLimit;    // maxSceneNodes unless a test lowers it
  uint64_t vertexLimit;  // maxSceneVertices likewise
};

void sceneBuilderStart(SceneBuilder* builder, Arena arena, DiagnosticSink* sink);

// A new group node under `parent` (none for the root) with the builder's visibility, appended
// to the node list and to the parent's children. Reports the 501st child of a parent once;
// fails on memory, on a stop answer, or past the node limit (tooManyNodes, an error).
MeshNode* addMeshNode(SceneBuilder* builder, MeshNode* parent, MeshString name);

uint32_t meshCount(const SceneBuilder* builder);
uint32_t textureCount(const SceneBuilder* builder);
uint32_t materialCount(const SceneBuilder* builder);
// Records live in growable arrays: a pointer stays valid only until the next append.
Mesh* meshAt(SceneBuilder* builder, uint32_t index);
MeshBackground* backgroundAt(SceneBuilder* builder, uint32_t index);

// Appends and returns the index, or meshNoIndex when memory runs out.
uint32_t appendMesh(SceneBuilder* builder, const Mesh& mesh);
uint32_t appendMaterial(SceneBuilder* builder, const MeshMaterial& material);
uint32_t appendTexture(SceneBuilder* builder, const MeshTexture& texture);
uint32_t appendBackground(SceneBuilder* builder, const MeshBackground& background);
uint32_t addUnlitMaterial(SceneBuilder* builder);
// An empty mesh: no texture or material, solid, counter-clockwise.
Mesh emptyMesh();

// Adds a filled mesh's vertices and indices to the scene totals; fails with tooManyTriangles
// past the vertex limit or maxSceneIndices.
bool countMeshOutput(SceneBuilder* builder, uint32_t meshIndex);

// Whether a mesh of this size still fits the totals; reports tooManyTriangles when it does not.
// Called before a large mesh is allocated (countMeshOutput adds it once it is built).
bool meshOutputFits(SceneBuilder* builder, uint64_t vertices, uint64_t indices);
// Vertices a mesh may still have (also bounded by the indices left).
uint64_t vertexBudget(const SceneBuilder* builder);

// Shrinks every list into `scene` (codePage as given); the arrays of the builder are emptied.
bool sceneBuilderFinish(SceneBuilder* builder, uint32_t codePage, MeshScene* scene);

// Appends `child` to a node's children (the packed record's growable array).
bool appendChild(MeshNode* parent, MeshNode* child, Arena arena, DiagnosticSink* sink);
uint32_t childCount(const MeshNode* node);
MeshNode* childAt(const MeshNode* node, uint32_t index);
