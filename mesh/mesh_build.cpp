/*
 * Turns colours, triangle counts and transform fields into the packed records of a mesh scene. A
 * builder first sizes a mesh from an arena, then gets four colour words per vertex by calling
 * through a colour source, which is white or reads an RGB array. Normals come last: they are
 * summed over an indexed mesh whose positions and indices are already filled in. Separately,
 * rotations pass from radians through a 32-bit binary angle to matrix rows, which are combined
 * with scale and centre and copied into a node. Points are row vectors throughout, so the leftmost
 * matrix acts first.
 */
#include "mesh/mesh_build.h"

#include <cmath>
#include <initializer_list>
#include "foundation/numeric.h"
#include "mesh/mesh_codes.h"

uint8_t colourByte(float component) {
  float scaled = component * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // also NaN
  if (scaled >= 255.0f) return 255;
  // Here the value lies strictly between 0 and 255, so the cast cannot overflow. A component of
  // 0.5 gives 127.5, which ties to the even 128.
  return static_cast<uint8_t>(std::nearbyint(scaled));  // ties to even in the default mode
}

uint32_t colourWord(float red, float green, float blue) {
  // Red takes the lowest byte, as the vertex layout expects: (1, 0.5, 0) gives 0xFF0080FF.
  return uint32_t(colourByte(red)) | uint32_t(colourByte(green)) << 8 |
         uint32_t(colourByte(blue)) << 16 | 0xFF000000u;
}

void colourPattern(uint32_t word, bool lit, uint32_t words[4]) {
  words[0] = lit ? word : whiteWord;
  words[1] = lit ? word : whiteWord;
  words[2] = neutralSpecularWord;
  words[3] = lit ? whiteWord : word;
}

void whiteColourFunction(const ColorSource*, uint32_t, uint32_t words[4]) {
  words[0] = whiteWord;
  words[1] = whiteWord;
  words[2] = neutralSpecularWord;
  words[3] = whiteWord;
}

void arrayColourFunction(const ColorSource* source, uint32_t colourNumber, uint32_t words[4]) {
  // The cast holds only for a source embedded as the head of an ArrayColorSource; head is the
  // first field, so both share one address.
  const ArrayColorSource* array = reinterpret_cast<const ArrayColorSource*>(source);
  uint32_t count = array->colourCount;
  uint32_t word = whiteWord;
  if (count) {
    // Numbers past the end repeat the last colour: with 4 colours, number 9 reads the triple at
    // float 9. The 64-bit product keeps a large number from wrapping.
    const float* rgb = array->colours + 3 * uint64_t(colourNumber < count ? colourNumber : count - 1);
    word = colourWord(rgb[0], rgb[1], rgb[2]);
  }
  colourPattern(word, array->lit != 0, words);
}

const ColorSource whiteColourSource = {whiteColourFunction};

ArrayColorSource makeArrayColourSource(bool lit, const float* colours, uint32_t colourCount) {
  ArrayColorSource source;
  source.head.colourFunction = arrayColourFunction;
  source.lit = lit ? 1 : 0;
  // A null array counts as no colours, so arrayColourFunction answers white without reading the
  // pointer. The array is not copied and must outlive the source.
  source.colourCount = colours ? colourCount : 0;
  source.colours = colours;
  return source;
}

bool allocateMesh(Mesh* mesh, Arena arena, uint64_t vertexCount, uint64_t triangleCount,
                  DiagnosticSink* sink) {
  // Cleared first and filled only after both allocations succeed, so a failure leaves an empty
  // mesh rather than a count without its array.
  mesh->vertices = nullptr;
  mesh->indices = nullptr;
  mesh->vertexCount = 0;
  mesh->indexCount = 0;
  if (triangleCount == 0) return true;
  // Dividing the limit avoids overflow in the test: 1431655765 triangles are the most allowed, and
  // their 4294967295 indices just fit the 32-bit count.
  if (triangleCount > 0xFFFFFFFFu / 3 || vertexCount > 0xFFFFFFFFu)
    return fail(sink, meshcode::tooManyTriangles);
  MeshVertex* vertices = allocateOf<MeshVertex>(arena, vertexCount, sink);
  if (!vertices) return false;
  uint32_t* indices = allocateOf<uint32_t>(arena, 3 * triangleCount, sink);
  if (!indices) return false;
  mesh->vertices = vertices;
  mesh->indices = indices;
  mesh->vertexCount = static_cast<uint32_t>(vertexCount);
  mesh->indexCount = static_cast<uint32_t>(3 * triangleCount);
  return true;
}

bool allocateTriangleList(Mesh* mesh, Arena arena, uint64_t triangleCount, DiagnosticSink* sink) {
  mesh->vertices = nullptr;
  mesh->indices = nullptr;
  mesh->vertexCount = 0;
  mesh->indexCount = 0;
  if (triangleCount == 0) return true;
  // This one test also bounds the vertices, since each triangle owns three.
  if (triangleCount > 0xFFFFFFFFu / 3) return fail(sink, meshcode::tooManyTriangles);
  MeshVertex* vertices = allocateOf<MeshVertex>(arena, 3 * triangleCount, sink);
  if (!vertices) return false;
  mesh->vertices = vertices;
  mesh->vertexCount = static_cast<uint32_t>(3 * triangleCount);
  return true;
}

float lengthOf(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

static Vec3 positionOf(const MeshVertex& vertex) {
  return {vertex.position[0], vertex.position[1], vertex.position[2]};
}

void accumulateNormals(Mesh* mesh) {
  MeshVertex* vertices = mesh->vertices;
  uint32_t vertexCount = mesh->vertexCount;
  for (uint32_t t = 0; t + 2 < mesh->indexCount; t += 3) {
    uint32_t i0 = mesh->indices[t], i1 = mesh->indices[t + 1], i2 = mesh->indices[t + 2];
    // One index out of range drops the whole triangle before a position is read.
    if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
    Vec3 p2 = positionOf(vertices[i2]);
    // Points towards the side from which the corners run counter-clockwise: (0,0,0), (1,0,0),
    // (0,1,0) gives (0,0,1).
    Vec3 n = cross(positionOf(vertices[i0]) - p2, positionOf(vertices[i1]) - p2);
    // A collapsed triangle has a zero cross product; skipping it avoids a division by zero that
    // would spoil the sums of its corners.
    if (!isUsableVector(n.x, n.y, n.z)) continue;
    float length = lengthOf(n);
    // Made unit length before adding, so a large triangle weighs no more than a small one.
    n = {n.x / length, n.y / length, n.z / length};
    for (uint32_t i : {i0, i1, i2}) {
      vertices[i].normal[0] += n.x;
      vertices[i].normal[1] += n.y;
      vertices[i].normal[2] += n.z;
    }
  }
  for (uint32_t i = 0; i < vertexCount; ++i) {
    MeshVertex& vertex = vertices[i];
    Vec3 n = {vertex.normal[0], vertex.normal[1], vertex.normal[2]};
    // A vertex without a usable triangle, or whose normals cancel out, keeps its sum as it is.
    if (!isUsableVector(n.x, n.y, n.z)) continue;
    float length = lengthOf(n);
    vertex.normal[0] = n.x / length;
    vertex.normal[1] = n.y / length;
    vertex.normal[2] = n.z / length;
  }
}

AffineTransform identityTransform() {
  return AffineTransform{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
}

Vec3 transformPoint(const AffineTransform& m, Vec3 p) {
  return {p.x * m.rows[0][0] + p.y * m.rows[1][0] + p.z * m.rows[2][0] + m.translation[0],
          p.x * m.rows[0][1] + p.y * m.rows[1][1] + p.z * m.rows[2][1] + m.translation[1],
          p.x * m.rows[0][2] + p.y * m.rows[1][2] + p.z * m.rows[2][2] + m.translation[2]};
}

void multiplyRows(const float a[3][3], const float b[3][3], float out[3][3]) {
  // Collected apart from the output, so `out` may be the same array as `a` or `b`.
  float result[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) result[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = result[i][j];
}

uint32_t binaryAngleOfRadians(float radians) {
  // A full turn is 2^32 units, so π/2 becomes 2^30.
  float units = radians * binaryUnitsPerRadian;
  // A float of magnitude 2^55 or more is a multiple of 2^32: its low 32 bits are zero.
  if (!(std::fabs(units) < 36028797018963968.0f)) return 0;
  // The magnitude is below 2^55 here, so the conversion fits. Going through unsigned wraps
  // negative angles to the same direction: −2^30 becomes 0xC0000000, three quarters of a turn.
  int64_t whole = static_cast<int64_t>(std::nearbyint(static_cast<double>(units)));
  return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

void rotationRows(float x, float y, float z, float radians, float rows[3][3]) {
  rotationRowsOfBinaryAngle(x, y, z, binaryAngleOfRadians(radians), rows);
}

// The axis must already have unit length, as nothing here normalises it. About z with cosine 0 and
// sine 1, row 0 is (0, 1, 0), so the x axis turns to the y axis.
void rotationRowsOfBinaryAngle(float x, float y, float z, uint32_t angle, float rows[3][3]) {
  CosSin cs = binarySinCos(angle);
  float c = cs.cosine, s = cs.sine, t = 1.0f - c;
  rows[0][0] = t * x * x + c;
  rows[0][1] = t * x * y + s * z;
  rows[0][2] = t * x * z - s * y;
  rows[1][0] = t * x * y - s * z;
  rows[1][1] = t * y * y + c;
  rows[1][2] = t * y * z + s * x;
  rows[2][0] = t * x * z + s * y;
  rows[2][1] = t * y * z - s * x;
  rows[2][2] = t * z * z + c;
}

// A point p maps to (p − centre)·Qᵀ·S·Q·R + centre + translation, where Q is the scale orientation
// and R the rotation.
AffineTransform composeTransform(const float* translation, const float* rotation, const float* scale,
                                 const float* scaleOrientation, const float* center) {
  AffineTransform result = identityTransform();
  float r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (rotation) rotationRows(rotation[0], rotation[1], rotation[2], rotation[3], r);
  float q[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (scaleOrientation)
    rotationRows(scaleOrientation[0], scaleOrientation[1], scaleOrientation[2], scaleOrientation[3], q);
  float s[3] = {1, 1, 1};
  if (scale) s[0] = scale[0], s[1] = scale[1], s[2] = scale[2];
  // Qᵀ · S: column j of Qᵀ scaled by s[j].
  float qts[3][3];
  // Reading q[j][i] transposes Q, which for a rotation is its inverse.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) qts[i][j] = q[j][i] * s[j];
  float qtsq[3][3];
  multiplyRows(qts, q, qtsq);
  multiplyRows(qtsq, r, result.rows);
  Vec3 c = center ? Vec3{center[0], center[1], center[2]} : Vec3{0, 0, 0};
  Vec3 t = translation ? Vec3{translation[0], translation[1], translation[2]} : Vec3{0, 0, 0};
  // The translation is still zero in this copy, so transformPoint applies the matrix alone. With
  // centre (1,0,0), scale 2 and no rotation or translation, the result is (−2,0,0) + (1,0,0) =
  // (−1,0,0), which keeps the centre in place.
  AffineTransform linear = result;
  Vec3 moved = transformPoint(linear, Vec3{-c.x, -c.y, -c.z}) + c + t;
  result.translation[0] = moved.x;
  result.translation[1] = moved.y;
  result.translation[2] = moved.z;
  return result;
}

void setNodeTransform(MeshNode* node, const AffineTransform& m) {
  // Elements 0 to 2 also hold the axis of a billboardAxis node, so this call overwrites an axis
  // stored earlier.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) node->transform[3 * r + c] = m.rows[r][c];
  for (int c = 0; c < 3; ++c) node->transform[9 + c] = m.translation[c];
}
