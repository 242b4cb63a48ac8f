// Every vertex and index of the four primitive shapes against their formulas, computed here
// independently in double precision: positions, normals, texture coordinates and triangles.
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

TEST(PrimitiveRules, BoxFacesInOrder) {
  ArenaHolder a;
  Mesh box{};
  ASSERT_TRUE(buildBox(&box, 2, 4, 6, bindOverall, &whiteColourSource, a.arena, nullptr));
  struct Face {
    double normal[3];
    int corners[4][3];
  } faces[6] = {
      {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
      {{0, 0, -1}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
      {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
      {{1, 0, 0}, {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}},
      {{0, 1, 0}, {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},
      {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
  };
  const double st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<Expected> vertices;
  std::vector<uint32_t> triangles;
  for (uint32_t f = 0; f < 6; ++f) {
    for (int c = 0; c < 4; ++c) {
      Expected e{};
      for (int k = 0; k < 3; ++k) e.p[k] = faces[f].corners[c][k] * (k + 1.0), e.n[k] = faces[f].normal[k];
      e.st[0] = st[c][0], e.st[1] = st[c][1];
      vertices.push_back(e);
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) triangles.push_back(4 * f + i);
  }
  expectVertices(box, vertices, 3, "box");
  expectTriangles(box, triangles, "box");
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
