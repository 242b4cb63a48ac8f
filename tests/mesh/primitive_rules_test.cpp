// Every vertex and index of the four primitive shapes against their formulas, computed here
// independently in double precision: positions, normals, texture coordinates and triangles.
#include <array>
#include <cmath>
#include <vector>
#include "mesh/mesh_build.h"
#include "mesh/primitives.h"
#include "tests/mesh/mesh_test_support.h"

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr float tolerance = 2e-6f;

// Column k on the XZ plane and sphere row j as the shapes use them.
double columnX(int k) { return -std::sin(2 * pi * k / 32); }
double columnZ(int k) { return -std::cos(2 * pi * k / 32); }
double rowCos(int j) { return -std::cos(pi * j / 16); }
double rowSin(int j) { return std::sin(pi * j / 16); }

struct Expected {
  double p[3], n[3], st[2];
};

void expectVertices(const Mesh& mesh, const std::vector<Expected>& expected, float scale, const char* what) {
  ASSERT_EQ(mesh.vertexCount, expected.size()) << what;
  for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
    const MeshVertex& v = mesh.vertices[i];
    const Expected& e = expected[i];
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(v.position[k], e.p[k], tolerance * scale) << what << " vertex " << i << " position " << k;
      EXPECT_NEAR(v.normal[k], e.n[k], tolerance) << what << " vertex " << i << " normal " << k;
    }
    // Within a few units of the last place: k/32 and j/16 are exact, the disc coordinates
    // come from the single-precision column table.
    EXPECT_NEAR(v.texCoord[0], e.st[0], 3e-7) << what << " vertex " << i;
    EXPECT_NEAR(v.texCoord[1], e.st[1], 3e-7) << what << " vertex " << i;
    EXPECT_EQ(v.ambient, 0xFFFFFFFFu);
    EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(v.specular, 0x08FFFFFFu);
    EXPECT_EQ(v.emissive, 0xFFFFFFFFu);
  }
}

void expectTriangles(const Mesh& mesh, const std::vector<uint32_t>& expected, const char* what) {
  EXPECT_EQ(indicesOf(mesh), expected) << what;
  EXPECT_EQ(+mesh.solid, 1) << what;
  EXPECT_EQ(+mesh.counterClockwise, 1) << what;
}
}  // namespace

// The box is checked by what its faces must be rather than against a copy of the table that
// builds them: six quads, one per axis direction, each on the outward side of the box, with
// both triangles counter-clockwise seen from outside, and texture coordinates 0 to 1 that are
// upright (not mirrored) seen from outside.
TEST(PrimitiveRules, BoxFacesAreOutwardCounterClockwiseQuadsWithUprightTextures) {
  ArenaHolder a;
  Mesh box{};
  const double half[3] = {1, 2, 3};
  ASSERT_TRUE(buildBox(&box, 2, 4, 6, bindOverall, &whiteColourSource, a.arena, nullptr));
  ASSERT_EQ(box.vertexCount, 24u);
  ASSERT_EQ(box.indexCount, 36u);
  EXPECT_EQ(+box.solid, 1);
  EXPECT_EQ(+box.counterClockwise, 1);
  using V = std::array<double, 3>;
  auto position = [&box](uint32_t i) { return V{box.vertices[i].position[0], box.vertices[i].position[1], box.vertices[i].position[2]}; };
  auto minus = [](V p, V q) { return V{p[0] - q[0], p[1] - q[1], p[2] - q[2]}; };
  auto cross = [](V p, V q) { return V{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]}; };
  auto dot = [](V p, V q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
  uint32_t directions = 0;  // bit 2 × axis + (1 when positive)
  for (uint32_t f = 0; f < 6; ++f) {
    const MeshVertex* v = box.vertices + 4 * f;
    const V n{v[0].normal[0], v[0].normal[1], v[0].normal[2]};
    int axis = n[0] != 0 ? 0 : n[1] != 0 ? 1 : 2;
    EXPECT_EQ(std::abs(n[axis]), 1.0) << "face " << f;
    EXPECT_EQ(std::abs(n[0]) + std::abs(n[1]) + std::abs(n[2]), 1.0) << "face " << f;
    directions |= 1u << (2 * axis + (n[axis] > 0));
    // Corners of the box on the side the normal points to, each with the face's normal.
    for (uint32_t c = 0; c < 4; ++c) {
      V p = position(4 * f + c);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(std::abs(p[k]), half[k]) << "face " << f << " corner " << c;
      EXPECT_EQ(dot(p, n), half[axis]) << "face " << f << " corner " << c;
      EXPECT_EQ((V{v[c].normal[0], v[c].normal[1], v[c].normal[2]}), n) << "face " << f << " corner " << c;
    }
    // Two triangles of the face's own corners, counter-clockwise seen from outside, covering it.
    double area = 0;
    for (uint32_t t = 0; t < 2; ++t) {
      const uint32_t* tri = box.indices + 6 * f + 3 * t;
      for (int k = 0; k < 3; ++k) ASSERT_EQ(tri[k] / 4, f) << "face " << f;
      V normal = cross(minus(position(tri[1]), position(tri[0])), minus(position(tri[2]), position(tri[0])));
      EXPECT_GT(dot(normal, n), 0) << "face " << f << " triangle " << t;
      area += dot(normal, n) / 2;
    }
    EXPECT_EQ(area, 4 * half[(axis + 1) % 3] * half[(axis + 2) % 3]) << "face " << f;
    // The texture coordinates are the four corners of 0 to 1, s then t spanning the face's edges.
    int at[2][2] = {{-1, -1}, {-1, -1}};  // the corner of (s, t)
    for (int c = 0; c < 4; ++c) {
      float s = v[c].texCoord[0], t = v[c].texCoord[1];
      ASSERT_TRUE((s == 0 || s == 1) && (t == 0 || t == 1)) << "face " << f << " corner " << c;
      at[int(s)][int(t)] = c;
    }
    for (int s = 0; s < 2; ++s)
      for (int t = 0; t < 2; ++t) ASSERT_GE(at[s][t], 0) << "face " << f << " st " << s << t;
    V origin = position(4 * f + at[0][0]);
    V sEdge = minus(position(4 * f + at[1][0]), origin), tEdge = minus(position(4 * f + at[0][1]), origin);
    EXPECT_EQ(minus(minus(position(4 * f + at[1][1]), origin), sEdge), tEdge) << "face " << f;
    EXPECT_GT(dot(cross(sEdge, tEdge), n), 0) << "face " << f << ": the texture is mirrored";
    // Upright: t runs up the sides, and on the top and bottom towards the side that turns up
    // when that face is turned to a viewer in front (back for the top, front for the bottom).
    V up = axis != 1 ? V{0, 1, 0} : n[1] > 0 ? V{0, 0, -1} : V{0, 0, 1};
    EXPECT_GT(dot(tEdge, up), 0) << "face " << f;
  }
  EXPECT_EQ(directions, 0x3Fu);  // one face for each of the six directions
}

TEST(PrimitiveRules, SphereColumnsOfSeventeenRows) {
  ArenaHolder a;
  Mesh sphere{};
  ASSERT_TRUE(buildSphere(&sphere, 2.5f, &whiteColourSource, a.arena, nullptr));
  std::vector<Expected> vertices;
  for (int k = 0; k <= 32; ++k)
    for (int j = 0; j <= 16; ++j) {
      double n[3] = {rowSin(j) * columnX(k), rowCos(j), rowSin(j) * columnZ(k)};
      vertices.push_back({{2.5 * n[0], 2.5 * n[1], 2.5 * n[2]}, {n[0], n[1], n[2]}, {k / 32.0, j / 16.0}});
    }
  std::vector<uint32_t> triangles;
  for (uint32_t k = 0; k < 32; ++k)
    for (uint32_t j = 0; j < 16; ++j) {
      uint32_t v = 17 * k + j;
      for (uint32_t i : {v, v + 17, v + 18, v, v + 18, v + 1}) triangles.push_back(i);
    }
  expectVertices(sphere, vertices, 2.5f, "sphere");
  expectTriangles(sphere, triangles, "sphere");
}

namespace {
void expectedCylinderSide(std::vector<Expected>& v, std::vector<uint32_t>& t, double r, double h) {
  uint32_t b = uint32_t(v.size());
  for (int k = 0; k <= 32; ++k) {
    v.push_back({{r * columnX(k), h, r * columnZ(k)}, {columnX(k), 0, columnZ(k)}, {k / 32.0, 1}});
    v.push_back({{r * columnX(k), -h, r * columnZ(k)}, {columnX(k), 0, columnZ(k)}, {k / 32.0, 0}});
  }
  for (uint32_t k = 0; k < 32; ++k) {
    uint32_t i = b + 2 * k;
    for (uint32_t x : {i, i + 3, i + 2, i, i + 1, i + 3}) t.push_back(x);
  }
}
void disc(std::vector<Expected>& v, std::vector<uint32_t>& t, double r, double y, bool up, uint32_t lastK) {
  uint32_t b = uint32_t(v.size());
  for (int k = 0; k <= 32; ++k)
    v.push_back({{r * columnX(k), y, r * columnZ(k)},
                 {0, up ? 1.0 : -1.0, 0},
                 {0.5 + 0.5 * columnX(k), up ? 0.5 - 0.5 * columnZ(k) : 0.5 + 0.5 * columnZ(k)}});
  for (uint32_t k = 1; k <= lastK; ++k) {
    if (up) for (uint32_t x : {b, b + k, b + k + 1}) t.push_back(x);
    else for (uint32_t x : {b, b + k + 1, b + k}) t.push_back(x);
  }
}
}  // namespace

TEST(PrimitiveRules, CylinderSideTopBottom) {
  ArenaHolder a;
  for (uint32_t parts = 0; parts < 8; ++parts) {
    Mesh m{};
    ASSERT_TRUE(buildCylinder(&m, 1.5f, 0.75f, parts, bindOverall, &whiteColourSource, a.arena, nullptr));
    std::vector<Expected> v;
    std::vector<uint32_t> t;
    if (parts & cylinderSide) expectedCylinderSide(v, t, 1.5, 0.75);
    if (parts & cylinderTop) disc(v, t, 1.5, 0.75, true, 31);
    if (parts & cylinderBottom) disc(v, t, 1.5, -0.75, false, 31);
    std::string what = "cylinder parts " + std::to_string(parts);
    expectVertices(m, v, 1.5f, what.c_str());
    expectTriangles(m, t, what.c_str());
  }
}

TEST(PrimitiveRules, ConeSideAndBottom) {
  ArenaHolder a;
  const double r = 2, h = 1.5;
  const double slant = std::sqrt(4 * h * h + r * r), across = 2 * h / slant, up = r / slant;
  for (uint32_t parts = 0; parts < 4; ++parts) {
    Mesh m{};
    ASSERT_TRUE(buildCone(&m, float(r), float(h), parts, bindOverall, &whiteColourSource, a.arena, nullptr));
    std::vector<Expected> v;
    std::vector<uint32_t> t;
    if (parts & coneSide) {
      for (int k = 0; k <= 32; ++k) {
        v.push_back({{r * columnX(k), -h, r * columnZ(k)}, {across * columnX(k), up, across * columnZ(k)},
                     {1 - k / 32.0, 0}});
        v.push_back({{0, h, 0}, {0, 0, 0}, {1 - k / 32.0, 1}});
      }
      for (uint32_t k = 0; k < 32; ++k)
        for (uint32_t x : {2 * k, 2 * k + 2, 2 * k + 1}) t.push_back(x);
    }
    if (parts & coneBottom) disc(v, t, r, -h, false, 30);
    std::string what = "cone parts " + std::to_string(parts);
    expectVertices(m, v, float(r), what.c_str());
    expectTriangles(m, t, what.c_str());
  }
}
