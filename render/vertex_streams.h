// One common form for the parts of every model kind: each kind's fill routine writes one part's
// vertices and indices through strided output pointers and leaves them advanced for the next.
#pragma once
#include <cstdint>
#include "formats/common/model_record.h"
#include "foundation/diagnostics.h"

#pragma pack(push, 1)
struct VertexStreams {
  float* position;
  int64_t positionStride;
  float* normal;
  int64_t normalStride;
  uint32_t* ambient;
  int64_t ambientStride;
  uint32_t* diffuse;
  int64_t diffuseStride;
  uint32_t* specular;
  int64_t specularStride;
  uint32_t* emissive;
  int64_t emissiveStride;
  float* texCoord;
  int64_t texCoordStride;
  uint32_t* index;      // dense, three per triangle
  uint32_t baseVertex;  // added to every index written
};

struct PartInfo {
  uint64_t vertexCount;
  uint64_t triangleCount;
  uint8_t twoSided;
};

// A run of a part's triangles drawn with one texture and one material, in the order the part's
// fill writes them: one run for a VRML mesh or an STL solid, one per material for a 3DS mesh.
struct PartRun {
  uint32_t triangleCount;
  uint32_t textureIndex;   // 0xFFFFFFFF for none
  uint32_t materialIndex;  // 0xFFFFFFFF for none
};
#pragma pack(pop)

struct GpuVertex;
struct StlSolid;
struct Mesh;
struct Model3ds;

// Points all seven vertex streams into an array of GpuVertex (stride 48) and the index stream
// into `indices`, base 0.
VertexStreams streamsInto(GpuVertex* vertices, uint32_t* indices);

// Parts of a model: VRML meshes, STL solids, 3DS meshes.
uint32_t partCountOf(const ModelRecord* model);
PartInfo partInfoOf(const ModelRecord* model, uint32_t part);

// The runs of a 3DS mesh into `runs` (room for runLimit3ds of the mesh): at least one, 0 only
// when memory ran out.
uint32_t runLimit3ds(const Model3ds& model, uint32_t part);
uint32_t runsOf3dsMesh(const Model3ds& model, uint32_t part, PartRun* runs);

// The fill routines. `convention` is the STL colour convention (1 for ASCII STL).
bool fillStlSolid(const StlSolid* solid, uint8_t convention, VertexStreams* streams);
// Three vertices per face, its faces run by run (partRunsOf), each corner with its face normal
// or, in a smoothing group, the normals of the faces at its position that share a group.
// Fails only when memory runs out (reported to the sink).
bool fill3dsMesh(const Model3ds* model, uint32_t part, VertexStreams* streams, DiagnosticSink* sink = nullptr);
bool fillVrmlMesh(const Mesh* mesh, VertexStreams* streams);
// Dispatches on the kind.
bool fillPart(const ModelRecord* model, uint32_t part, VertexStreams* streams, DiagnosticSink* sink = nullptr);

// RGBA8 white for an STL solid without colours (or convention 0), else the attribute's 5-bit
// fields widened to 8 bits, alpha 0xFF.
uint32_t stlAttributeColour(uint16_t attribute, uint8_t colourMode, uint8_t convention);
