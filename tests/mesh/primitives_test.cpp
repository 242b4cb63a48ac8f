/*
 * Checks the meshes that the box, sphere, cylinder and cone builders produce: how many vertices
 * and triangles come out, where chosen corners lie, and which colour numbers are requested. The
 * tests build into an arena and then read the vertex and index arrays directly, so they pin down
 * the exact order of faces, columns and parts, not just the outline of a shape. AskedColours
 * serves as the colour source where the requests themselves matter. The last test checks the table
 * of column directions on its own.
 */
#include <cmath>
#include "mesh/mesh_build.h"
#include "mesh/primitives.h"
#include "tests/mesh/mesh_test_support.h"

namespace {

// Answers colour number i with the words (i, i, i, i) and remembers what was asked.
struct AskedColours {
  // Must stay the first member: answer() receives only a ColorSource pointer and casts it back to
  // the whole struct.
  ColorSource head{&AskedColours::answer};
  std::vector<uint32_t> asked;
  static void answer(const ColorSource* source, uint32_t number, uint32_t words[4]) {
    // Dropping const is allowed here because the AskedColours objects in the tests are not
    // themselves const.
    auto* self = const_cast<AskedColours*>(reinterpret_cast<const AskedColours*>(source));
    self->asked.push_back(number);
    words[0] = words[1] = words[2] = words[3] = number;
  }
};

}  // namespace

TEST(Primitives, CountsOfEveryShapeAndPartSelection) {
  ArenaHolder a;
  struct Case {
    const char* name;
    Mesh mesh;
    uint32_t vertices, triangles;
  };
  auto cylinder = [&](uint32_t parts) {
    Mesh m{};
    EXPECT_TRUE(buildCylinder(&m, 1, 1, parts, bindOverall, &whiteColourSource, a.arena, nullptr));
    return m;
  };
  auto cone = [&](uint32_t parts) {
    Mesh m{};
    EXPECT_TRUE(buildCone(&m, 1, 1, parts, bindOverall, &whiteColourSource, a.arena, nullptr));
    return m;
  };
  Mesh box{}, sphere{};
  ASSERT_TRUE(buildBox(&box, 2, 2, 2, bindOverall, &whiteColourSource, a.arena, nullptr));
  ASSERT_TRUE(buildSphere(&sphere, 1, &whiteColourSource, a.arena, nullptr));
  // The box has 6 faces of 4 vertices and 2 triangles. The sphere has 33 columns of 17 rows, so
  // 561 vertices, and 32 * 16 quads, so 1024 triangles. A side is 33 columns of 2 vertices, with
  // 64 triangles on the cylinder but 32 on the cone. A cylinder cap adds 33 vertices and 31
  // triangles, the cone bottom 33 and 30.
  const Case cases[] = {
      {"box", box, 24, 12},
      {"sphere", sphere, 561, 1024},
      {"cylinder all", cylinder(cylinderTop | cylinderBottom | cylinderSide), 132, 126},
      {"cylinder without top", cylinder(cylinderBottom | cylinderSide), 99, 95},
      {"cylinder side and top", cylinder(cylinderTop | cylinderSide), 99, 95},
      {"cylinder top only", cylinder(cylinderTop), 33, 31},
      {"cylinder nothing", cylinder(0), 0, 0},
      {"cone all", cone(coneBottom | coneSide), 99, 62},
      {"cone bottom only", cone(coneBottom), 33, 30},
      {"cone side only", cone(coneSide), 66, 32},
      {"cone nothing", cone(0), 0, 0},
  };
  for (const Case& c : cases) {
    // Unary plus hands gtest a promoted copy, so it neither binds a reference to the field nor
    // prints a byte as a character.
    EXPECT_EQ(+c.mesh.vertexCount, c.vertices) << c.name;
    EXPECT_EQ(+c.mesh.indexCount, 3 * c.triangles) << c.name;
    EXPECT_EQ(+c.mesh.solid, 1) << c.name;
    EXPECT_EQ(+c.mesh.counterClockwise, 1) << c.name;
    for (uint32_t i = 0; i < c.mesh.indexCount; ++i) ASSERT_LT(c.mesh.indices[i], c.mesh.vertexCount) << c.name;
  }
}

TEST(Primitives, BoxCornersNormalsAndTriangles) {
  ArenaHolder a;
  Mesh box{};
  ASSERT_TRUE(buildBox(&box, 2, 4, 6, bindOverall, &whiteColourSource, a.arena, nullptr));
  // Sizes are full extents centred on the origin, so 2, 4, 6 gives corners at ±1, ±2, ±3. Face f
  // owns vertices 4f to 4f + 3.
  EXPECT_TRUE(same(positionOf(box, 0), {-1, -2, 3}));
  EXPECT_TRUE(same(positionOf(box, 2), {1, 2, 3}));
  EXPECT_TRUE(same(normalOf(box, 0), {0, 0, 1}));
  EXPECT_TRUE(same(positionOf(box, 4), {1, -2, -3}));  // back face starts at vertex 4
  EXPECT_TRUE(same(normalOf(box, 4), {0, 0, -1}));
  EXPECT_TRUE(same(positionOf(box, 20), {-1, -2, -3}));  // bottom face
  EXPECT_TRUE(same(normalOf(box, 20), {0, -1, 0}));
  EXPECT_TRUE(same(positionOf(box, 16), {-1, 2, 3}));  // top face
  EXPECT_EQ(box.vertices[2].texCoord[0], 1.0f);
  EXPECT_EQ(box.vertices[3].texCoord[0], 0.0f);
  EXPECT_EQ(box.vertices[3].texCoord[1], 1.0f);
  std::vector<uint32_t> indices = indicesOf(box);
  // Both triangles of a face share its first corner; the last face repeats the pattern shifted by
  // 20.
  EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.begin() + 6), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(std::vector<uint32_t>(indices.end() - 6, indices.end()),
            (std::vector<uint32_t>{20, 21, 22, 20, 22, 23}));
  EXPECT_EQ(+box.vertices[0].ambient, 0xFFFFFFFFu);
  EXPECT_EQ(+box.vertices[0].specular, 0x08FFFFFFu);
}

TEST(Primitives, SpherePolesSeamAndEquator) {
  ArenaHolder a;
  Mesh sphere{};
  ASSERT_TRUE(buildSphere(&sphere, 2, &whiteColourSource, a.arena, nullptr));
  EXPECT_TRUE(near(positionOf(sphere, 0), {0, -2, 0}, 0));
  EXPECT_EQ(sphere.vertices[0].texCoord[0], 0.0f);
  EXPECT_EQ(sphere.vertices[0].texCoord[1], 0.0f);
  EXPECT_TRUE(near(positionOf(sphere, 16), {0, 2, 0}, 0));
  EXPECT_EQ(sphere.vertices[16].texCoord[1], 1.0f);
  // Vertices run column by column, 17 to a column, so 544 = 17 * 32 starts column 32, the second
  // copy of column 0 that closes the seam.
  EXPECT_TRUE(same(positionOf(sphere, 0), positionOf(sphere, 544)));
  // Column 8 points to -X, row 8 is the equator.
  EXPECT_TRUE(same(positionOf(sphere, 17 * 8 + 8), {-2, 0, 0}));
  EXPECT_TRUE(same(normalOf(sphere, 17 * 8 + 8), {-1, 0, 0}));
  EXPECT_EQ(sphere.vertices[17 * 8 + 8].texCoord[0], 0.25f);
  EXPECT_EQ(sphere.vertices[17 * 8 + 8].texCoord[1], 0.5f);
  // Column 16 points to +Z.
  EXPECT_TRUE(same(positionOf(sphere, 17 * 16 + 8), {0, 0, 2}));
  std::vector<uint32_t> indices = indicesOf(sphere);
  // The first quad lies between columns 0 and 1: vertices 0 and 1 from one, 17 and 18 from the
  // other.
  EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.begin() + 6), (std::vector<uint32_t>{0, 17, 18, 0, 18, 1}));
}

TEST(Primitives, CylinderPartsStartAfterEachOther) {
  ArenaHolder a;
  Mesh m{};
  ASSERT_TRUE(buildCylinder(&m, 3, 2, cylinderBottom | cylinderSide, bindOverall, &whiteColourSource, a.arena,
                            nullptr));
  // The second size is half the height: 2 puts the top rim at y = 2 and the bottom at y = -2. On
  // the side, even vertices are the top rim and odd ones the bottom.
  EXPECT_TRUE(same(positionOf(m, 0), {0, 2, -3}));
  EXPECT_EQ(m.vertices[0].texCoord[1], 1.0f);
  EXPECT_TRUE(same(positionOf(m, 1), {0, -2, -3}));
  EXPECT_TRUE(same(normalOf(m, 1), {0, 0, -1}));
  EXPECT_TRUE(same(positionOf(m, 66), {0, -2, -3}));  // the bottom starts at vertex 66
  EXPECT_TRUE(same(normalOf(m, 66), {0, -1, 0}));
  EXPECT_EQ(m.vertices[66].texCoord[0], 0.5f);
  EXPECT_EQ(m.vertices[66].texCoord[1], 0.0f);
  std::vector<uint32_t> indices = indicesOf(m);
  EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.begin() + 6), (std::vector<uint32_t>{0, 3, 2, 0, 1, 3}));
  // The side's 64 triangles fill indices 0 to 191, so the bottom begins at 192.
  EXPECT_EQ(std::vector<uint32_t>(indices.begin() + 192, indices.begin() + 195),
            (std::vector<uint32_t>{66, 68, 67}));
}

TEST(Primitives, ConeApexHasZeroNormalAndSlantNormal) {
  ArenaHolder a;
  Mesh m{};
  ASSERT_TRUE(buildCone(&m, 1, 1, coneSide | coneBottom, bindOverall, &whiteColourSource, a.arena, nullptr));
  // The apex is stored once per column, at the odd vertices, 33 times in all.
  for (uint32_t k = 0; k <= 32; ++k) {
    EXPECT_TRUE(same(positionOf(m, 2 * k + 1), {0, 1, 0})) << k;
    EXPECT_TRUE(same(normalOf(m, 2 * k + 1), {0, 0, 0})) << k;
  }
  // With radius 1 and height 2 the side normal is proportional to (1 up, 2 outward), whose length
  // is √5.
  float slant = std::sqrt(5.0f);
  EXPECT_TRUE(same(normalOf(m, 0), {0, 1 / slant, -(2 / slant)}));
  EXPECT_EQ(m.vertices[0].texCoord[0], 1.0f);
  EXPECT_EQ(m.vertices[64].texCoord[0], 0.0f);
  EXPECT_TRUE(same(positionOf(m, 66), {0, -1, -1}));
  std::vector<uint32_t> indices = indicesOf(m);
  EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.begin() + 3), (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ(std::vector<uint32_t>(indices.begin() + 96, indices.begin() + 99), (std::vector<uint32_t>{66, 68, 67}));
}

TEST(Primitives, PerPartBindingAsksEveryPartItsOwnColour) {
  ArenaHolder a;
  struct Case {
    const char* name;
    uint8_t binding;
    std::vector<uint32_t> box, cylinder, cone;
  };
  const Case cases[] = {
      {"per part", bindPerPart, {0, 1, 2, 3, 4, 5}, {0, 1, 2}, {0, 1}},
      {"per part indexed", bindPerPartIndexed, {0, 1, 2, 3, 4, 5}, {0, 1, 2}, {0, 1}},
      {"overall", bindOverall, {0, 0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0}},
      {"per face", bindPerFace, {0, 0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    AskedColours box, cylinder, cone;
    // Each build overwrites m, so a shape's vertices must be checked before the next call.
    // Vertices 23 and 131 are the last ones of the last part.
    Mesh m{};
    ASSERT_TRUE(buildBox(&m, 2, 2, 2, c.binding, &box.head, a.arena, nullptr));
    EXPECT_EQ(+m.vertices[23].diffuse, c.box.back()) << c.name;
    ASSERT_TRUE(buildCylinder(&m, 1, 1, 7, c.binding, &cylinder.head, a.arena, nullptr));
    EXPECT_EQ(+m.vertices[131].emissive, c.cylinder.back()) << c.name;
    ASSERT_TRUE(buildCone(&m, 1, 1, 3, c.binding, &cone.head, a.arena, nullptr));
    EXPECT_EQ(box.asked, c.box) << c.name;
    EXPECT_EQ(cylinder.asked, c.cylinder) << c.name;
    EXPECT_EQ(cone.asked, c.cone) << c.name;
  }
}

TEST(Primitives, ColumnDirectionsAreExactOnTheAxes) {
  // Compared exactly, because a plain cosine of a quarter turn gives a tiny non-zero value, and
  // column 32 must match column 0 for the seam to meet.
  EXPECT_EQ(roundColumns[0].dx, 0.0f);
  EXPECT_EQ(roundColumns[0].dz, -1.0f);
  EXPECT_EQ(roundColumns[8].dx, -1.0f);
  EXPECT_EQ(roundColumns[8].dz, 0.0f);
  EXPECT_EQ(roundColumns[16].dz, 1.0f);
  EXPECT_EQ(roundColumns[24].dx, 1.0f);
  EXPECT_EQ(roundColumns[32].dx, roundColumns[0].dx);
  EXPECT_EQ(roundColumns[32].dz, roundColumns[0].dz);
  for (int k = 0; k <= 32; ++k) {
    double angle = 2 * 3.14159265358979323846 * k / 32;
    EXPECT_NEAR(roundColumns[k].dx, -std::sin(angle), 1e-7) << k;
    EXPECT_NEAR(roundColumns[k].dz, -std::cos(angle), 1e-7) << k;
  }
}
