/*
 * Fills indexed meshes with box, sphere, cylinder and cone geometry at fixed vertex counts. A
 * builder first has allocateMesh size both arrays for exactly the counts it will write, then runs
 * a vertex cursor and an index cursor through them and ends with finish. The colour of a part is
 * looked up once and copied into its vertices. The round shapes take their directions from one
 * compile-time table of 33 columns whose last repeats the first, so the seam can carry two texture
 * coordinates.
 */
#include "mesh/primitives.h"

#include <cmath>
#include "mesh/mesh_build.h"

namespace {

// sin(2πi/32) for i = 0 … 8, single precision; the other octants follow by symmetry, so the
// axis directions are exact.
constexpr float quarterSines[9] = {0.0f,        0.195090324f, 0.382683426f, 0.555570245f, 0.707106769f,
                                   0.831469595f, 0.923879504f, 0.980785251f, 1.0f};

// Folds a non-negative k into the stored quarter wave by symmetry. k = 20 lies in the third
// quarter and gives -quarterSines[4], about -0.707; k = 40 wraps to 8 and gives 1.
constexpr float sineOfColumn(int k) {
  k %= 32;
  if (k <= 8) return quarterSines[k];
  if (k <= 16) return quarterSines[16 - k];
  if (k <= 24) return -quarterSines[k - 16];
  return -quarterSines[32 - k];
}

struct ColumnTable {
  ColumnDirection columns[33];
};
constexpr ColumnTable makeColumns() {
  ColumnTable table{};
  for (int k = 0; k <= 32; ++k) {
    // 0 - v rather than -v keeps the zero entries positive.
    table.columns[k].dx = 0.0f - sineOfColumn(k);
    // Cosine is the sine a quarter turn, or 8 columns, ahead. At k = 32 the argument 40 wraps to
    // 8, so column 32 equals column 0 exactly and the seam closes without a gap.
    table.columns[k].dz = 0.0f - sineOfColumn(k + 8);
  }
  return table;
}
constexpr ColumnTable columnTable = makeColumns();

struct PartColour {
  uint32_t words[4];
};

// Bindings other than the two per-part ones read colour 0 whatever the part number is, so callers
// can pass their part number unconditionally.
PartColour partColour(const ColorSource* colours, uint8_t binding, uint32_t part) {
  PartColour colour;
  bool perPart = binding == bindPerPart || binding == bindPerPartIndexed;
  colourWordsOf(colours, perPart ? part : 0, colour.words);
  return colour;
}

void setVertex(MeshVertex* v, float px, float py, float pz, float nx, float ny, float nz, float s, float t,
               const PartColour& colour) {
  v->position[0] = px;
  v->position[1] = py;
  v->position[2] = pz;
  v->normal[0] = nx;
  v->normal[1] = ny;
  v->normal[2] = nz;
  v->ambient = colour.words[0];
  v->diffuse = colour.words[1];
  v->specular = colour.words[2];
  v->emissive = colour.words[3];
  v->texCoord[0] = s;
  v->texCoord[1] = t;
}

inline void setTriangle(uint32_t*& out, uint32_t a, uint32_t b, uint32_t c) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out += 3;
}

// A round cap of 33 rim points at height y, facing up or down, as a fan of `fanTriangles`
// triangles from the first rim point.
void addCap(MeshVertex*& v, uint32_t*& out, uint32_t base, float r, float y, bool up, uint32_t fanTriangles,
            const PartColour& colour) {
  float ny = up ? 1.0f : -1.0f, tz = up ? -0.5f : 0.5f;
  for (uint32_t k = 0; k <= 32; ++k) {
    ColumnDirection d = roundColumns[k];
    setVertex(v++, r * d.dx, y, r * d.dz, 0, ny, 0, 0.5f + 0.5f * d.dx, 0.5f + tz * d.dz, colour);
  }
  // Thirty triangles cover the 32-sided cap. A 31st ends on rim point 32, which repeats point 0,
  // and has no area; more than 31 would index past the cap. The downward fan swaps two corners to
  // stay counter-clockwise from outside.
  for (uint32_t k = 1; k <= fanTriangles; ++k) {
    if (up) setTriangle(out, base, base + k, base + k + 1);
    else setTriangle(out, base, base + k + 1, base + k);
  }
}

// Replaces the solid and ordering bytes the mesh came with, so hints that convertShape copied from
// the state do not reach these shapes.
void finish(Mesh* mesh) {
  mesh->solid = 1;
  mesh->counterClockwise = 1;
}

// Corner signs of the six box faces in the order front, back, left, right, top, bottom.
struct BoxFace {
  float normal[3];
  int8_t corners[4][3];
};
// The position in this table is the part number given to partColour, so reordering faces moves
// per-part colours. Corners run counter-clockwise from outside, starting where boxTexCoords has
// (0, 0).
constexpr BoxFace boxFaces[6] = {
    {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
    {{0, 0, -1}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
    {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
    {{1, 0, 0}, {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}},
    {{0, 1, 0}, {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},
    {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
};
constexpr float boxTexCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

}  // namespace

const ColumnDirection roundColumns[33] = {
#define C(k) columnTable.columns[k]
    C(0),  C(1),  C(2),  C(3),  C(4),  C(5),  C(6),  C(7),  C(8),  C(9),  C(10),
    C(11), C(12), C(13), C(14), C(15), C(16), C(17), C(18), C(19), C(20), C(21),
    C(22), C(23), C(24), C(25), C(26), C(27), C(28), C(29), C(30), C(31), C(32),
#undef C
};

bool buildBox(Mesh* mesh, float sizeX, float sizeY, float sizeZ, uint8_t binding, const ColorSource* colours,
              Arena arena, DiagnosticSink* sink) {
  // Four vertices for each of six faces, not eight shared corners, because normal, colour and
  // texture coordinate can differ by face.
  if (!allocateMesh(mesh, arena, 24, 12, sink)) return false;
  float half[3] = {sizeX / 2, sizeY / 2, sizeZ / 2};
  MeshVertex* v = mesh->vertices;
  uint32_t* out = mesh->indices;
  for (uint32_t f = 0; f < 6; ++f) {
    const BoxFace& face = boxFaces[f];
    PartColour colour = partColour(colours, binding, f);
    for (int c = 0; c < 4; ++c)
      setVertex(v++, face.corners[c][0] * half[0], face.corners[c][1] * half[1], face.corners[c][2] * half[2],
                face.normal[0], face.normal[1], face.normal[2], boxTexCoords[c][0], boxTexCoords[c][1], colour);
    setTriangle(out, 4 * f, 4 * f + 1, 4 * f + 2);
    setTriangle(out, 4 * f, 4 * f + 2, 4 * f + 3);
  }
  finish(mesh);
  return true;
}

bool buildSphere(Mesh* mesh, float radius, const ColorSource* colours, Arena arena, DiagnosticSink* sink) {
  if (!allocateMesh(mesh, arena, 33 * 17, 1024, sink)) return false;
  PartColour colour = partColour(colours, bindOverall, 0);
  MeshVertex* v = mesh->vertices;
  float s = 0.0f;
  for (uint32_t k = 0; k <= 32; ++k, s += 1.0f / 32) {
    float t = 0.0f;
    for (uint32_t j = 0; j <= 16; ++j, t += 1.0f / 16) {
      // Row j: (cos, sin) = (-cos(πj/16), sin(πj/16)), the angle of column j.
      float rowCos = columnTable.columns[j].dz, rowSin = 0.0f - columnTable.columns[j].dx;
      // Row 0 is the pole at -Y, row 8 the equator and row 16 the pole at +Y. The unit direction
      // serves as the normal and, times the radius, as the position.
      float nx = rowSin * roundColumns[k].dx, ny = rowCos, nz = rowSin * roundColumns[k].dz;
      setVertex(v++, radius * nx, radius * ny, radius * nz, nx, ny, nz, s, t, colour);
    }
  }
  uint32_t* out = mesh->indices;
  for (uint32_t k = 0; k < 32; ++k)
    for (uint32_t j = 0; j < 16; ++j) {
      // Vertices lie column by column, so i + 17 is the same row in the next column. Next to
      // either pole one triangle of each pair has no area; it is kept so that the grid has its
      // full 32 * 16 * 2 = 1024 triangles.
      uint32_t i = 17 * k + j;
      setTriangle(out, i, i + 17, i + 18);
      setTriangle(out, i, i + 18, i + 1);
    }
  finish(mesh);
  return true;
}

bool buildCylinder(Mesh* mesh, float radius, float halfHeight, uint32_t parts, uint8_t binding,
                   const ColorSource* colours, Arena arena, DiagnosticSink* sink) {
  bool side = parts & cylinderSide, top = parts & cylinderTop, bottom = parts & cylinderBottom;
  uint32_t vertices = (side ? 66 : 0) + (top ? 33 : 0) + (bottom ? 33 : 0);
  uint32_t triangles = (side ? 64 : 0) + (top ? 31 : 0) + (bottom ? 31 : 0);
  if (!allocateMesh(mesh, arena, vertices, triangles, sink)) return false;
  MeshVertex* v = mesh->vertices;
  uint32_t* out = mesh->indices;
  uint32_t base = 0;
  float r = radius, h = halfHeight;
  if (side) {
    PartColour colour = partColour(colours, binding, 0);
    float s = 0.0f;
    for (uint32_t k = 0; k <= 32; ++k, s += 1.0f / 32) {
      ColumnDirection d = roundColumns[k];
      setVertex(v++, r * d.dx, h, r * d.dz, d.dx, 0, d.dz, s, 1, colour);
      setVertex(v++, r * d.dx, -h, r * d.dz, d.dx, 0, d.dz, s, 0, colour);
    }
    for (uint32_t k = 0; k < 32; ++k) {
      uint32_t t = base + 2 * k;
      setTriangle(out, t, t + 3, t + 2);
      setTriangle(out, t, t + 1, t + 3);
    }
    base += 66;
  }
  if (top) {
    // Part numbers are fixed, side 0, top 1, bottom 2, even when a part is left out; only base
    // depends on what was written before.
    addCap(v, out, base, r, h, true, 31, partColour(colours, binding, 1));
    base += 33;
  }
  if (bottom) addCap(v, out, base, r, -h, false, 31, partColour(colours, binding, 2));
  finish(mesh);
  return true;
}

bool buildCone(Mesh* mesh, float bottomRadius, float halfHeight, uint32_t parts, uint8_t binding,
               const ColorSource* colours, Arena arena, DiagnosticSink* sink) {
  bool side = parts & coneSide, bottom = parts & coneBottom;
  uint32_t vertices = (side ? 66 : 0) + (bottom ? 33 : 0);
  uint32_t triangles = (side ? 32 : 0) + (bottom ? 30 : 0);
  if (!allocateMesh(mesh, arena, vertices, triangles, sink)) return false;
  MeshVertex* v = mesh->vertices;
  uint32_t* out = mesh->indices;
  uint32_t base = 0;
  float r = bottomRadius, h = halfHeight;
  if (side) {
    PartColour colour = partColour(colours, binding, 0);
    // The full height is 2h, so the slope comes from the right triangle with sides 2h and r. For h
    // = 1 and r = 1.5 the slant is 2.5 and the normal leans out by 0.8 and up by 0.6.
    float slant = std::sqrt(4 * h * h + r * r);
    float a = 2 * h / slant, c = r / slant;
    float s = 1.0f;
    for (uint32_t k = 0; k <= 32; ++k, s -= 1.0f / 32) {
      ColumnDirection d = roundColumns[k];
      setVertex(v++, r * d.dx, -h, r * d.dz, a * d.dx, c, a * d.dz, s, 0, colour);
      setVertex(v++, 0, h, 0, 0, 0, 0, s, 1, colour);
    }
    for (uint32_t k = 0; k < 32; ++k) {
      uint32_t t = base + 2 * k;
      setTriangle(out, t, t + 2, t + 1);
    }
    base += 66;
  }
  if (bottom) addCap(v, out, base, r, -h, false, 30, partColour(colours, binding, 1));
  finish(mesh);
  return true;
}
