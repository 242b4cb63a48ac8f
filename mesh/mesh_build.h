// What every geometry builder shares: attribute binding codes, colour words and colour sources,
// exact mesh allocation, normal accumulation, rotations and the VRML transform composition.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "mesh/mesh_scene.h"
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

// Attribute bindings, numbered like the VRML 1.0 binding keywords.
enum : uint8_t {
  bindDefault = 0,
  bindOverall = 1,
  bindPerPart = 2,
  bindPerPartIndexed = 3,
  bindPerFace = 4,
  bindPerFaceIndexed = 5,
  bindPerVertex = 6,
  bindPerVertexIndexed = 7,
};

inline constexpr uint32_t whiteWord = 0xFFFFFFFFu;
inline constexpr uint32_t neutralSpecularWord = 0x08FFFFFFu;

// Each component × 255, rounded to nearest (ties to even), clamped to 0..255; alpha 255.
uint8_t colourByte(float component);
uint32_t colourWord(float red, float green, float blue);
// The four words of a vertex coloured `word`: lit puts it in ambient and diffuse, unlit in emissive.
void colourPattern(uint32_t word, bool lit, uint32_t words[4]);

// White whatever the number; the source of every primitive in VRML 2.0.
void whiteColourFunction(const ColorSource* source, uint32_t colourNumber, uint32_t words[4]);
// Reads an ArrayColorSource: colour min(number, count − 1), white when there are none.
void arrayColourFunction(const ColorSource* source, uint32_t colourNumber, uint32_t words[4]);
extern const ColorSource whiteColourSource;
ArrayColorSource makeArrayColourSource(bool lit, const float* colours, uint32_t colourCount);

// Sizes a mesh exactly. Triangle count 0 leaves it empty and succeeds; more than 0xFFFFFFFF
// vertices or indices reports tooManyTriangles and fails.
bool allocateMesh(Mesh* mesh, Arena arena, uint64_t vertexCount, uint64_t triangleCount,
                  DiagnosticSink* sink);
// The same for a plain triangle list (index count 0): three vertices per triangle.
bool allocateTriangleList(Mesh* mesh, Arena arena, uint64_t triangleCount, DiagnosticSink* sink);

// For an indexed mesh whose normals start at zero: the unit normals of the triangles that meet
// at a vertex are summed, then every usable sum is made unit length.
void accumulateNormals(Mesh* mesh);

struct Vec3 {
  float x, y, z;
};
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float lengthOf(Vec3 v);
// The usable-vector test of foundation/numeric.h on a squared length already computed as
// x·x + y·y + z·z in single precision.
inline bool usableSquaredLength(float squared) {
  return squared >= 6.612156e-39f && squared <= 3.4028233e38f;  // bits 0x00480000 and 0x7F7FFFFE
}
// v / |v| when v passes the usable-vector test, else (0, 0, 0). Inline: face sets call it once
// per triangle, and a call would pass the vector through memory.
inline Vec3 unitOrZero(Vec3 v) {
  float squared = v.x * v.x + v.y * v.y + v.z * v.z;
  if (!usableSquaredLength(squared)) return {0.0f, 0.0f, 0.0f};
  float length = __builtin_sqrtf(squared);
#if defined(__SSE2__)
  // One packed division: each lane is the same correctly rounded quotient as a single one.
  __m128 q = _mm_div_ps(_mm_setr_ps(v.x, v.y, v.z, 0.0f), _mm_set1_ps(length));
  return {_mm_cvtss_f32(q), _mm_cvtss_f32(_mm_shuffle_ps(q, q, 1)), _mm_cvtss_f32(_mm_shuffle_ps(q, q, 2))};
#else
  return {v.x / length, v.y / length, v.z / length};
#endif
}

// A 3×3 matrix of three rows and a translation: p maps to p·rows + translation.
struct AffineTransform {
  float rows[3][3];
  float translation[3];
};
AffineTransform identityTransform();
Vec3 transformPoint(const AffineTransform& transform, Vec3 p);
// a · b with row matrices (a point p maps to (p·a)·b).
void multiplyRows(const float a[3][3], const float b[3][3], float out[3][3]);

// Radians to a binary angle: radians × 683565248 in single precision, rounded to nearest
// (ties to even), low 32 bits. Values whose low 32 bits are zero (and NaN) give 0, so no angle,
// however large, reaches an out-of-range conversion.
uint32_t binaryAngleOfRadians(float radians);
// The rotation about a unit axis (x, y, z) by an angle in radians, as rows.
void rotationRows(float x, float y, float z, float radians, float rows[3][3]);
void rotationRowsOfBinaryAngle(float x, float y, float z, uint32_t angle, float rows[3][3]);

// Scale about the centre in the scale orientation, then rotate about the centre, then
// translate. Every argument may be null (translation 0, rotations identity, scale 1, centre 0);
// rotations are axis x, y, z and angle in radians.
AffineTransform composeTransform(const float* translation, const float* rotation, const float* scale,
                                 const float* scaleOrientation, const float* center);
// Writes a transform into a node's record (the nine rows, then the translation).
void setNodeTransform(MeshNode* node, const AffineTransform& transform);
