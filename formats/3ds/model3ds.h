// The 3D Studio model as the renderer and the viewer read it: named meshes and their materials,
// kept in an arena of the model's own. Records are byte-packed; names point into the mapped file.
#pragma once
#include <cstdint>
#include "foundation/byte_view.h"
#include "foundation/diagnostics.h"
#include "foundation/memory.h"

#pragma pack(push, 1)
// Bytes of a name in the file, without its terminating zero byte.
struct Name3ds {
  const uint8_t* bytes;
  uint32_t length;
  uint32_t zero;
};

// The faces of one face material group (chunk 0x4130): they take its material.
struct FaceGroup3ds {
  int32_t materialIndex;  // into Model3ds::materials, −1 when the group names no material read before it
  uint32_t faceCount;
  uint16_t* faces;        // face numbers as written; numbers past the face count name no face
};

// One named object (chunk 0x4000). Lights and cameras keep a record with no vertices or faces.
struct Mesh3ds {
  Name3ds name;
  float localAxis[4][3];  // rows X axis, Y axis, Z axis, origin (chunk 0x4160)
  uint16_t vertexCount;
  uint16_t faceCount;
  float* vertices;            // vertexCount × (x, y, z), or null
  float* textureCoordinates;  // vertexCount × (u, v), or null
  uint16_t* faces;            // faceCount × three vertex indices, or null
  int32_t materialIndex;      // the last group that names a known material, −1 for none
  uint32_t* smoothingGroups;  // faceCount masks (chunk 0x4150), or null
  FaceGroup3ds* groups;       // of the last face list, in file order, or null
  uint32_t groupCount;
};

// One material block (chunk 0xAFFF).
struct Material3ds {
  Name3ds name;
  Name3ds textureFileName;  // the last map file name of the material
  float ambient[3];
  float diffuse[3];
  float specular[3];
  float shininess;     // not stored in the file: 16
  float transparency;  // chunk 0xA050 as a fraction (0 … 1); 0 without it
};

struct Model3ds {
  uint32_t materialCount;
  uint32_t meshCount;
  float masterScale;  // 1 when the file gives none
  Material3ds* materials;
  Mesh3ds* meshes;
};
#pragma pack(pop)

static_assert(sizeof(Name3ds) == 16);
static_assert(sizeof(FaceGroup3ds) == 16);
static_assert(sizeof(Mesh3ds) == 116);
static_assert(sizeof(Material3ds) == 76);
static_assert(sizeof(Model3ds) == 28);

// Why a read failed. The reader reports nothing but allocation failures to the sink;
// the reason is for tests and tools.
enum class Fault3ds : uint8_t {
  none,
  chunkHeaderCut,       // fewer than 6 bytes left for a chunk header
  chunkLength,          // a length below 6 or past the end of the parent
  chunkShorterThanData, // a known chunk shorter than its fixed data
  listLength,           // vertex, vertex-flag or texture-coordinate list length ≠ its count
  faceListShort,        // a face list too short for its count
  textureCoordinateCount,  // texture coordinates ≠ vertices (when read, and when the object ends)
  faceIndex,            // a face names a vertex the object does not have
  unterminatedName,     // no zero byte before the end of the chunk
  groupShort,           // a face material group too short for its count
  secondMasterScale,
  masterScaleNotFinite,
  meshVersion,          // a mesh version other than 3
  colourNaN,
  outOfMemory,          // reported to the sink as diag::outOfMemory
};

// Reads a whole 3DS file into `model`, allocating in `arena`. On failure `model` is left as it
// was and the arena holds what was allocated so far; `fault` (may be null) says why.
bool read3dsModel(Model3ds* model, ByteView file, Arena arena, DiagnosticSink* sink,
                  Fault3ds* fault = nullptr);
