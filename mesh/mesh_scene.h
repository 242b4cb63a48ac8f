// The triangle scene that VRML 1.0 and 2.0 files are converted into: a tree of nodes with
// transforms and visibility, flat lists of meshes, materials, textures and backgrounds.
// The renderer and the document panes read nothing else. Every record is packed (fields follow
// each other without gaps, in this order); read fields by name, never through the address of a
// field of a packed record.
#pragma once
#include <cstdint>
#include "foundation/memory.h"

inline constexpr uint32_t meshNoIndex = 0xFFFFFFFFu;

// A view of file text (never owns memory, never zero-terminated).
#pragma pack(push, 1)
struct MeshString {
  const char* bytes;
  uint64_t length;
};

// Also the GPU vertex layout: 48 bytes.
struct MeshVertex {
  float position[3];
  float normal[3];
  uint32_t ambient;   // RGBA8, red in the lowest byte
  uint32_t diffuse;
  uint32_t specular;
  uint32_t emissive;
  float texCoord[2];  // s, t
};

struct Mesh {
  MeshVertex* vertices;
  uint32_t vertexCount;
  uint32_t* indices;         // three per triangle
  uint32_t indexCount;       // 0: the vertices themselves form consecutive triangles
  uint32_t textureIndex;     // meshNoIndex for none
  uint32_t materialIndex;
  uint8_t solid;             // 1: only front faces need be drawn
  uint8_t counterClockwise;  // 0: the renderer swaps the second and third index of every triangle
  // 1: a lit mesh whose vertex colours (a VRML 2.0 Color node) replace the material's diffuse
  // colour and the ambient colour made from it; the material keeps the rest.
  uint8_t vertexColours;
};

enum : uint32_t { meshNodeGroup = 0, meshNodeShape = 1, meshNodeLevelOfDetail = 2 };
enum : uint32_t { billboardNone = 0, billboardFaceViewer = 1, billboardAxis = 2 };

struct MeshNode {
  uint32_t kind;           // meshNodeGroup, meshNodeShape, meshNodeLevelOfDetail
  uint8_t visible;         // 0 under a Switch choice or LOD level that is not shown
  uint32_t index;          // position in MeshScene::nodes
  uint32_t meshIndex;      // shapes: into MeshScene::meshes; otherwise meshNoIndex
  uint32_t billboardMode;  // billboardAxis: the axis is in transform[0..2]
  // Rows 0-2 of a 3x3 matrix, then the translation: parent = x·row0 + y·row1 + z·row2 + t.
  float transform[12];
  GrowArray children;      // MeshNode pointers, 8 bytes each
  MeshString name;         // DEF name
  MeshString title;
  MeshString info;
  MeshNode* parent;        // null for the root
};

enum : uint8_t { meshMaterialGiven = 0, meshMaterialUnlit = 1 };

struct MeshMaterial {
  uint8_t kind;  // meshMaterialGiven or meshMaterialUnlit
  float ambient[3];
  float diffuse[3];
  float emissive[3];
  float specular[3];
  float shininess;
  float transparency;
  // VRML 2.0: the ambient colour is this times the diffuse colour, and so also of the vertex
  // colours that replace the diffuse colour.
  float ambientIntensity;
};

enum : uint8_t { meshTextureImageFile = 0 };

struct MeshTexture {
  uint8_t kind;     // meshTextureImageFile
  uint8_t repeatS;  // 1 repeat, 0 clamp
  uint8_t repeatT;
  MeshString url;   // undecoded; empty when the node has none
};

// Mesh order within a background: sky sphere, ground hemisphere, then the panorama faces
// back, bottom, front, left, right, top, each present only when made.
struct MeshBackground {
  MeshString name;
  uint8_t uniformSky;  // 1: no sky mesh, the sky is skyColor
  uint8_t meshCount;   // used entries of meshes (0..8)
  float skyColor[3];
  uint32_t meshes[8];
};

struct MeshScene {
  Arena arena;
  MeshNode** nodes;  // pre-order; element 0 is the root
  MeshTexture* textures;
  MeshMaterial* materials;
  Mesh* meshes;
  MeshBackground* backgrounds;
  uint32_t nodeCount;
  uint32_t textureCount;
  uint32_t materialCount;
  uint32_t meshCount;
  uint32_t backgroundCount;
  uint32_t codePage;  // 65001 for VRML 2.0, 0 (the ANSI code page) for VRML 1.0
};

// How a geometry builder obtains the four colour words (ambient, diffuse, specular, emissive)
// of a vertex: it calls the function, which reads the data that follows it in the source.
struct ColorSource;
using ColorFunction = void (*)(const ColorSource* source, uint32_t colourNumber, uint32_t words[4]);
struct ColorSource {
  ColorFunction colourFunction;
};

// The VRML 2.0 data form: a Color node's colours and whether the Shape is lit.
struct ArrayColorSource {
  ColorSource head;
  uint8_t lit;           // 1 when the Shape's Appearance has a Material
  uint32_t colourCount;
  const float* colours;  // RGB triples
};
#pragma pack(pop)

static_assert(sizeof(MeshString) == 16);
static_assert(sizeof(MeshVertex) == 48);
static_assert(sizeof(Mesh) == 35);
static_assert(sizeof(MeshNode) == 145);
static_assert(sizeof(MeshMaterial) == 61);
static_assert(sizeof(MeshTexture) == 19);
static_assert(sizeof(MeshBackground) == 62);
static_assert(sizeof(MeshScene) == 72);
static_assert(sizeof(ArrayColorSource) == 21);

inline void colourWordsOf(const ColorSource* source, uint32_t colourNumber, uint32_t words[4]) {
  source->colourFunction(source, colourNumber, words);
}
