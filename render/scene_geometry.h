// The CPU side of a GPU scene: every part's vertices and indices in one pair of arrays, one
// range per part, the node tree flattened into world matrices and instance rows, billboards,
// backgrounds and bounds. The Windows half (render_scene_win32.cpp) turns it into buffers.
#pragma once
#include <cstdint>
#include "foundation/memory.h"
#include "formats/common/model_record.h"
#include "render/gpu_types.h"
#include "render/vertex_streams.h"

inline constexpr uint32_t noPart = 0xFFFFFFFFu;
inline constexpr uint32_t noTextureOrMaterial = 0xFFFFFFFFu;

#pragma pack(push, 1)
struct PartRange {
  uint32_t firstIndex;     // position in the shared index array
  uint32_t triangleCount;
  uint8_t twoSided;
  uint32_t textureIndex;   // noTextureOrMaterial for none
  uint32_t materialIndex;
  uint32_t firstRun;       // the part's runs in SceneGeometry::runs, in index order
  uint32_t runCount;
};

// A run of a part's triangles drawn with one texture and material (one draw).
struct DrawRun {
  uint32_t part;
  uint32_t firstIndex;
  uint32_t triangleCount;
  uint32_t textureIndex;   // noTextureOrMaterial for none
  uint32_t materialIndex;
  uint8_t vertexColours;   // 1: the vertex colours replace the material's diffuse colour
};

struct NodeInstance {
  uint32_t partIndex;      // noPart: the node draws nothing
  float world[4][3];       // row-vector form
};

struct BillboardEntry {
  uint32_t mode;           // 2 turn about the axis, other non-zero values face the viewer
  float axis[3];
  uint32_t nodeIndex;
  uint32_t subtreeSize;    // the node and every node below it (consecutive indices)
};

struct BackgroundEntry {
  float colour[4];         // the single sky colour in linear light with alpha 1, or all zero
  uint32_t firstListIndex;
  uint32_t listCount;
};
#pragma pack(pop)

struct SceneGeometry {
  uint32_t partCount;
  uint32_t nodeCount;
  PartRange* parts;            // scene arena
  DrawRun* runs;               // scene arena
  uint32_t runCount;
  NodeInstance* nodes;         // scene arena
  BillboardEntry* billboards;  // scene arena
  uint32_t billboardCount;
  BackgroundEntry* backgrounds;  // scene arena
  uint32_t backgroundCount;
  uint32_t* backgroundParts;     // scene arena
  uint32_t backgroundPartCount;
  float boundsMin[3];
  float boundsMax[3];
  // Process heap; needed only until the GPU buffers are made (freeSceneUploadArrays).
  GpuVertex* vertices;         // zero-filled before the fills
  uint32_t vertexCount;
  uint32_t* indices;
  uint32_t indexCount;
  InstanceRows* instances;     // one per node
};

// Builds everything but the textures and materials; tables go into `sceneArena`.
// Reports "out of memory" and fails when an array cannot be allocated or a count overflows.
bool buildSceneGeometry(const ModelRecord* model, Arena sceneArena, SceneGeometry* out, DiagnosticSink* sink);
void freeSceneUploadArrays(SceneGeometry* geometry);

// The nodes a model's scene has: the MeshNode count for VRML, the part count + 1 otherwise.
uint32_t sceneNodeCountOf(const ModelRecord* model);
// One visibility byte per node as a newly loaded model shows it: every STL and 3DS node,
// and a VRML node unless it is hidden by a Switch choice or an LOD level.
void initialNodeVisibility(const ModelRecord* model, uint8_t* visibility);

// Instance rows of a world matrix: the rows, and the first three divided by their squared length.
void instanceRowsOf(const float world[4][3], InstanceRows* out);
// a × b for affine row-vector matrices (a applied first).
void multiplyAffine(const float a[4][3], const float b[4][3], float out[4][3]);

// Texture and material index of a part, by model kind; noTextureOrMaterial for none. A 3DS
// mesh's runs may each have their own (partRunsOf).
uint32_t partTextureIndex(const ModelRecord* model, uint32_t part);
uint32_t partMaterialIndex(const ModelRecord* model, uint32_t part);
// The runs of a part in the order its fill writes them: room for partRunLimit; their count,
// 0 only when memory ran out.
uint32_t partRunLimit(const ModelRecord* model, uint32_t part);
uint32_t partRunsOf(const ModelRecord* model, uint32_t part, PartRun* runs);
// Whether a VRML mesh's vertex colours replace its material's diffuse colour.
bool partHasVertexColours(const ModelRecord* model, uint32_t part);
