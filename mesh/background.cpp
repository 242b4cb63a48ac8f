/*
 * Builds the meshes of one background around the origin: a full sphere for a graded sky, an open
 * bowl for the ground, and textured squares. The record is appended first, then the one material
 * the meshes share. Each mesh leaves its index in a local list, which goes into the record with
 * the sky colour only at the end. A failed step, or a warning answered with stop, ends the
 * conversion at once.
 */
#include "mesh/background.h"

#include "foundation/numeric.h"
#include "mesh/mesh_build.h"
#include "mesh/mesh_codes.h"
#include "mesh/primitives.h"

namespace {

constexpr uint32_t maxRings = 1000;  // rings of colour between the poles, the poles included
constexpr float skyAngleLimit = 3.1415927f;
constexpr float groundAngleLimit = 1.5707964f;

// A circle on the unit sphere: the cosine is its height y, the sine its radius around the y axis,
// so a pole has sine 0.
struct Ring {
  float cosine, sine;
  uint32_t colour;
};

uint32_t colourAt(const float* colours, uint32_t i) {
  return colourWord(colours[3 * uint64_t(i)], colours[3 * uint64_t(i) + 1], colours[3 * uint64_t(i) + 2]);
}

struct Square {
  float corners[4][3];
  float normal[3];
};
// In panorama order: back, bottom, front, left, right, top.
constexpr Square panoramaSquares[6] = {
    {{{1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}}, {0, 0, 1}},
    {{{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}}, {0, 1, 0}},
    {{{-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}}, {0, 0, -1}},
    {{{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}}, {1, 0, 0}},
    {{{1, -1, 1}, {1, 1, 1}, {1, 1, -1}, {1, -1, -1}}, {-1, 0, 0}},
    {{{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}}, {0, -1, 0}},
};
constexpr float squareTexCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

void setWords(MeshVertex* v, uint32_t emissive) {
  v->ambient = whiteWord;
  v->diffuse = whiteWord;
  v->specular = neutralSpecularWord;
  v->emissive = emissive;
}

bool sphereOfRings(SceneBuilder* b, const Ring* rings, uint32_t ringCount, uint8_t counterClockwise,
                   uint32_t material, uint32_t* meshIndex) {
  Mesh mesh = emptyMesh();
  mesh.materialIndex = material;
  mesh.counterClockwise = counterClockwise;
  uint64_t r = ringCount;
  // The limit is tested before memory is taken, and in indices where allocateMesh takes triangles:
  // 3 rings give 99 vertices, 128 triangles and 384 indices. At least 2 rings are expected, since
  // r - 1 would wrap at 0.
  if (!meshOutputFits(b, 33 * r, 3 * 64 * (r - 1))) return false;
  if (!allocateMesh(&mesh, b->arena, 33 * r, 64 * (r - 1), b->sink)) return false;
  MeshVertex* v = mesh.vertices;
  // Columns are the outer loop, so column k starts at vertex k * ringCount, which the index loop
  // below relies on.
  for (uint32_t k = 0; k <= 32; ++k)
    for (uint32_t i = 0; i < ringCount; ++i, ++v) {
      float x = rings[i].sine * roundColumns[k].dx, y = rings[i].cosine, z = rings[i].sine * roundColumns[k].dz;
      v->position[0] = v->normal[0] = x;
      v->position[1] = v->normal[1] = y;
      v->position[2] = v->normal[2] = z;
      setWords(v, rings[i].colour);
      v->texCoord[0] = float(k) / 32;
      v->texCoord[1] = float(i) / 16;
    }
  uint32_t* out = mesh.indices;
  for (uint32_t k = 0; k < 32; ++k)
    for (uint32_t i = 0; i + 1 < ringCount; ++i) {
      // With 3 rings, k = 1 and i = 1 give a = 4 and the triangles 4, 7, 8 and 4, 8, 5. At a pole
      // one of the two has no area but is still written, which keeps to the triangle count
      // allocated above.
      uint32_t a = k * ringCount + i, R = ringCount;
      out[0] = a, out[1] = a + R, out[2] = a + R + 1;
      out[3] = a, out[4] = a + R + 1, out[5] = a + 1;
      out += 6;
    }
  *meshIndex = appendMesh(b, mesh);
  return *meshIndex != meshNoIndex && countMeshOutput(b, *meshIndex);
}

bool panoramaSquare(SceneBuilder* b, uint32_t face, MeshString url, uint32_t material, uint32_t* meshIndex) {
  MeshTexture texture{meshTextureImageFile, 0, 0, url};
  Mesh mesh = emptyMesh();
  mesh.materialIndex = material;
  mesh.textureIndex = appendTexture(b, texture);
  if (mesh.textureIndex == meshNoIndex) return false;
  if (!allocateMesh(&mesh, b->arena, 4, 2, b->sink)) return false;
  const Square& square = panoramaSquares[face];
  for (int c = 0; c < 4; ++c) {
    MeshVertex* v = &mesh.vertices[c];
    for (int k = 0; k < 3; ++k) v->position[k] = square.corners[c][k], v->normal[k] = square.normal[k];
    setWords(v, whiteWord);
    v->texCoord[0] = squareTexCoords[c][0];
    v->texCoord[1] = squareTexCoords[c][1];
  }
  constexpr uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) mesh.indices[i] = triangles[i];
  *meshIndex = appendMesh(b, mesh);
  return *meshIndex != meshNoIndex && countMeshOutput(b, *meshIndex);
}

// Fills rings 1 … last − 1 from the angles; an angle out of order or range is reported and used.
bool ringsFromAngles(Ring* rings, uint32_t last, const float* angles, const float* colours, uint32_t colourCount,
                     float limit, bool ground, DiagnosticCode invalid, DiagnosticSink* sink) {
  // The highest angle accepted so far. A rejected angle leaves it alone: after 1.0, both 0.5 and
  // 0.8 are reported. NaN fails the comparison and is reported too.
  float accepted = 0.0f;
  for (uint32_t i = 1; i < last; ++i) {
    float angle = angles[i - 1];
    if (angle >= accepted && angle <= limit) accepted = angle;
    else if (!warn(sink, invalid)) return false;
    CosSin cs = binarySinCos(binaryAngleOfRadians(angle));
    // Ground angles count from the nadir, so the height is negated: angle 0 lies at y = -1. Ring i
    // takes angle i - 1 but colour i, as colour 0 belongs to the pole.
    rings[i] = {ground ? 0.0f - cs.cosine : cs.cosine, cs.sine, i < colourCount ? colourAt(colours, i) : whiteWord};
  }
  return true;
}

}  // namespace

bool convertBackgroundInput(SceneBuilder* b, const BackgroundInput& in) {
  MeshBackground record{};
  record.name = in.name;
  uint32_t backgroundIndex = appendBackground(b, record);
  if (backgroundIndex == meshNoIndex) return false;
  uint32_t material = addUnlitMaterial(b);
  if (material == meshNoIndex) return false;
  // Room for one sky, one ground and six squares.
  uint32_t meshes[8];
  uint32_t made = 0;
  bool uniform = true;
  float skyColour[3] = {0, 0, 0};
  uint32_t c = in.skyColours ? in.skyColourCount : 0, a = in.skyAngles ? in.skyAngleCount : 0;
  // One colour, or several without angles, paints the whole sky; without colours it stays black.
  if (c >= 1 && (c == 1 || a == 0))
    for (int k = 0; k < 3; ++k) skyColour[k] = in.skyColours[k];
  if (c > 1 && a >= 1) {
    uniform = false;
    // n is both the number of colours wanted and the index of the nadir ring: 2 angles want 3
    // colours and make 4 rings. From 1000 angles on, n is 1000 and only the first 999 angles are
    // used.
    uint32_t n = a + 1;
    if (a >= maxRings) {
      if (!warn(b->sink, meshcode::skyAngleTooLong)) return false;
      n = maxRings;
    }
    if (c < n && !warn(b->sink, meshcode::skyColourTooShort)) return false;
    if (c > n && !warn(b->sink, meshcode::skyColourTooLong)) return false;
    Ring* rings = allocateOf<Ring>(b->arena, n + 1, b->sink);
    if (!rings) return false;
    rings[0] = {1.0f, 0.0f, colourAt(in.skyColours, 0)};
    rings[n] = {-1.0f, 0.0f, colourAt(in.skyColours, c - 1)};
    bool built = ringsFromAngles(rings, n, in.skyAngles, in.skyColours, c, skyAngleLimit, false,
                                 meshcode::skyAngleInvalid, b->sink) &&
                 sphereOfRings(b, rings, n + 1, 1, material, &meshes[made++]);
    // Freed before the result is tested, so a failed build releases the rings too.
    platformHeapFree(b->arena, rings);
    if (!built) return false;
  }
  uint32_t g = in.groundAngles ? in.groundAngleCount : 0, d = in.groundColours ? in.groundColourCount : 0;
  if (g > 0) {
    // The ground has no closing pole: 2 angles make 3 rings, and the surface ends at the last
    // angle.
    uint32_t m = g + 1;
    if (g >= maxRings) {
      if (!warn(b->sink, meshcode::groundAngleTooLong)) return false;
      m = maxRings;
    }
    if (d < m && !warn(b->sink, meshcode::groundColourTooShort)) return false;
    if (d > m && !warn(b->sink, meshcode::groundColourTooLong)) return false;
    Ring* rings = allocateOf<Ring>(b->arena, m, b->sink);
    if (!rings) return false;
    rings[0] = {-1.0f, 0.0f, d > 0 ? colourAt(in.groundColours, 0) : whiteWord};
    // Ground rings run upward where the sky's run downward, which reverses the winding of the same
    // index pattern; passing 0 instead of 1 as the counter-clockwise flag makes up for it.
    bool built = ringsFromAngles(rings, m, in.groundAngles, in.groundColours, d, groundAngleLimit, true,
                                 meshcode::groundAngleInvalid, b->sink) &&
                 sphereOfRings(b, rings, m, 0, material, &meshes[made++]);
    platformHeapFree(b->arena, rings);
    if (!built) return false;
  }
  for (uint32_t face = 0; face < 6; ++face)
    if (in.hasUrl[face] && !panoramaSquare(b, face, in.urls[face], material, &meshes[made++])) return false;

  MeshBackground* background = backgroundAt(b, backgroundIndex);
  background->uniformSky = uniform ? 1 : 0;
  background->meshCount = static_cast<uint8_t>(made);
  for (int k = 0; k < 3; ++k) background->skyColor[k] = skyColour[k];
  for (uint32_t i = 0; i < made; ++i) background->meshes[i] = meshes[i];
  return true;
}
