/*
 * Tests the arithmetic and bookkeeping under the mesh shapes: transforms, packed angles and
 * colours, summed normals, and the scene builder's limits and lists. Value tests compare inputs
 * with results worked out by hand. Builder tests add to a SceneBuilder on an arena, then read back
 * its lists or the codes that reached a recording sink, which can be set to answer stop.
 */
#include <cmath>
#include <limits>
#include "foundation/numeric.h"
#include "mesh/mesh_build.h"
#include "mesh/mesh_codes.h"
#include "mesh/scene_builder.h"
#include "tests/mesh/mesh_test_support.h"

namespace {
constexpr float halfPi = 1.57079633f;
P3 mapped(const AffineTransform& m, P3 p) {
  Vec3 q = transformPoint(m, {p.x, p.y, p.z});
  return {q.x, q.y, q.z};
}
}  // namespace

TEST(Transforms, CentreRotationScaleOrientationAndTranslation) {
  const float zQuarter[4] = {0, 0, 1, halfPi};
  const float centre[3] = {1, 0, 0};
  struct Case {
    const char* name;
    AffineTransform m;
    P3 in, out;
  };
  const float translation[3] = {1, 2, 3};
  const float scaleX2[3] = {2, 1, 1};
  const float scale123[3] = {1, 2, 3};
  // Arguments are translation, rotation, scale, scale orientation and centre; nullptr leaves a
  // part out. In the combined case (1, 1, 0) scales to (1, 2, 0), turns to (-2, 1, 0) and moves to
  // (-1, 3, 3). A centre is subtracted first and added back last.
  const Case cases[] = {
      {"rotation about a centre", composeTransform(nullptr, zQuarter, nullptr, nullptr, centre), {2, 0, 0}, {1, 1, 0}},
      {"rotation about the origin", composeTransform(nullptr, zQuarter, nullptr, nullptr, nullptr), {1, 0, 0},
       {0, 1, 0}},
      {"translation", composeTransform(translation, nullptr, nullptr, nullptr, nullptr), {0, 0, 0}, {1, 2, 3}},
      {"scale along the turned X axis stretches Y",
       composeTransform(nullptr, nullptr, scaleX2, zQuarter, nullptr), {0, 1, 0}, {0, 2, 0}},
      {"scale along the turned X axis keeps X", composeTransform(nullptr, nullptr, scaleX2, zQuarter, nullptr),
       {1, 0, 0}, {1, 0, 0}},
      {"scale about a centre", composeTransform(nullptr, nullptr, scale123, nullptr, centre), {2, 1, 1}, {2, 2, 3}},
      {"scale, then rotate, then translate", composeTransform(translation, zQuarter, scale123, nullptr, nullptr),
       {1, 1, 0}, {-1, 3, 3}},
      {"identity", composeTransform(nullptr, nullptr, nullptr, nullptr, nullptr), {4, 5, 6}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    P3 got = mapped(c.m, c.in);
    EXPECT_TRUE(near(got, c.out, 1e-6f)) << c.name << ": " << got;
  }
}

TEST(Transforms, RotationTurnsCounterClockwiseLookingAgainstTheAxis) {
  float rows[3][3];
  rotationRows(0, 1, 0, halfPi, rows);  // about +Y: +Z goes to +X
  // Row i of the matrix is the image of axis i, so the turned +Z is read from row 2, not column 2.
  P3 z = {rows[2][0], rows[2][1], rows[2][2]};
  EXPECT_TRUE(near(z, {1, 0, 0}, 1e-6f)) << z;
  rotationRows(1, 0, 0, halfPi, rows);  // about +X: +Y goes to +Z
  EXPECT_TRUE(near({rows[1][0], rows[1][1], rows[1][2]}, {0, 0, 1}, 1e-6f));
}

TEST(Transforms, BinaryAnglesOfRadians) {
  struct Case {
    float radians;
    uint32_t angle;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // A full turn is 2^32 units, so a quarter is 0x40000000 and negative angles wrap: -2^30 becomes
  // 0xC0000000. Infinities and NaN have no angle and must give 0.
  const Case cases[] = {
      {0.0f, 0},
      {halfPi, 0x40000000u},
      {-halfPi, 0xC0000000u},
      {3.14159265f, 0x80000000u},
      // Far outside a turn: every float this large is a multiple of 2^32 units.
      {1e30f, 0},
      {-1e30f, 0},
      {1e9f, 0},
      {inf, 0},
      {-inf, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(binaryAngleOfRadians(c.radians), c.angle) << c.radians;
  // Below 2^55 units the low 32 bits of the exact product are kept.
  float radians = 1e7f;
  // About 6.8e15 units. Between 2^52 and 2^53 a double holds whole numbers only, so int64_t loses
  // nothing, and going through uint64_t reduces the negative case modulo 2^32 too.
  double units = double(radians * binaryUnitsPerRadian);
  EXPECT_EQ(binaryAngleOfRadians(radians), uint32_t(uint64_t(int64_t(units))));
  EXPECT_EQ(binaryAngleOfRadians(-radians), uint32_t(uint64_t(-int64_t(units))));
}

TEST(Colours, WordsRoundToNearestEvenAndClamp) {
  struct Case {
    float r, g, b;
    uint32_t word;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Red is the lowest byte, then green, blue and a full alpha on top. Ties go to the even number:
  // 126.5 gives 126 (0x7E), 2.5 gives 2 and 0.5 gives 0. NaN counts as 0.
  const Case cases[] = {
      {1, 0.5f, 0, 0xFF0080FFu},          // 127.5 rounds to 128
      {0.496078432f, 0.00980392192f, 0.00196078443f, 0xFF00027Eu},  // exactly 126.5, 2.5 and 0.5
      {2, -1, nan, 0xFF0000FFu},
      {0.2f, 0.4f, 0.6f, 0xFF996633u},
  };
  for (const Case& c : cases) EXPECT_EQ(colourWord(c.r, c.g, c.b), c.word) << c.r << " " << c.g << " " << c.b;
}

TEST(Colours, ArraySourceClampsTheNumberAndPicksThePattern) {
  const float colours[6] = {1, 0, 0, 0, 0, 1};
  uint32_t w[4];
  ArrayColorSource lit = makeArrayColourSource(true, colours, 2);
  // Element 7 of two clamps to the last one, blue. A lit source puts the colour in the first two
  // words and white in the fourth; an unlit one puts it in the fourth and leaves the first white.
  colourWordsOf(&lit.head, 7, w);
  EXPECT_EQ(w[0], 0xFFFF0000u);
  EXPECT_EQ(w[1], 0xFFFF0000u);
  EXPECT_EQ(w[2], 0x08FFFFFFu);
  EXPECT_EQ(w[3], 0xFFFFFFFFu);
  ArrayColorSource unlit = makeArrayColourSource(false, colours, 2);
  colourWordsOf(&unlit.head, 0, w);
  EXPECT_EQ(w[0], 0xFFFFFFFFu);
  EXPECT_EQ(w[3], 0xFF0000FFu);
  // With no colours there is no last element to clamp to, so the null array must stay unread and
  // the result is white.
  ArrayColorSource none = makeArrayColourSource(true, nullptr, 0);
  colourWordsOf(&none.head, 0, w);
  EXPECT_EQ(w[0], 0xFFFFFFFFu);
  EXPECT_EQ(w[2], 0x08FFFFFFu);
  colourWordsOf(&whiteColourSource, 12345, w);
  EXPECT_EQ(w[1], 0xFFFFFFFFu);
  EXPECT_EQ(w[2], 0x08FFFFFFu);
}

TEST(Normals, AccumulatedOverSharedVerticesAndMadeUnit) {
  ArenaHolder a;
  Mesh mesh{};
  ASSERT_TRUE(allocateMesh(&mesh, a.arena, 5, 3, nullptr));
  // Two triangles folded along the edge 0-1 (one in z = 0 facing +Z, one in x = 0 facing +X),
  // and one degenerate triangle that adds nothing.
  const float positions[5][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0, 2, 0}};
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 3; ++k) mesh.vertices[i].position[k] = positions[i][k], mesh.vertices[i].normal[k] = 0;
  const uint32_t indices[9] = {0, 2, 1, 0, 3, 1, 0, 1, 4};
  for (int i = 0; i < 9; ++i) mesh.indices[i] = indices[i];
  // Vertices 0 and 1 belong to both good triangles and sum (0, 0, 1) + (1, 0, 0) before scaling to
  // unit length. Vertex 4 touches only the degenerate one, so its zero sum must stay zero, not be
  // divided by its length.
  accumulateNormals(&mesh);
  float h = 1 / std::sqrt(2.0f);
  EXPECT_TRUE(near(normalOf(mesh, 0), {h, 0, h}, 1e-6f)) << normalOf(mesh, 0);
  EXPECT_TRUE(near(normalOf(mesh, 1), {h, 0, h}, 1e-6f));
  EXPECT_TRUE(same(normalOf(mesh, 2), {0, 0, 1}));
  EXPECT_TRUE(same(normalOf(mesh, 3), {1, 0, 0}));
  EXPECT_TRUE(same(normalOf(mesh, 4), {0, 0, 0}));
}

TEST(SceneBuilder, FiveHundredAndFirstChildIsReportedOnceAndAdded) {
  ArenaHolder a;
  RecordingSink seen;
  SceneBuilder b;
  sceneBuilderStart(&b, a.arena, &seen.sink);
  MeshNode* root = addMeshNode(&b, nullptr, {});
  ASSERT_NE(root, nullptr);
  for (int i = 0; i < 600; ++i) ASSERT_NE(addMeshNode(&b, root, {}), nullptr);
  EXPECT_EQ(seen.codes(), (std::vector<uint32_t>{meshcode::tooManyChildren}));
  EXPECT_EQ(childCount(root), 600u);
  // The root takes index 0, so the child at position 599 has index 600.
  EXPECT_EQ(+childAt(root, 599)->index, 600u);
  EXPECT_EQ(+childAt(root, 599)->parent, root);
  // The root has had its report, so one more child is added to it although the sink now answers
  // stop. The new node has its own count: its 501st child raises the report again and is refused.
  seen.stopAt = meshcode::tooManyChildren;
  MeshNode* other = addMeshNode(&b, root, {});
  ASSERT_NE(other, nullptr);
  for (int i = 0; i < 500; ++i) ASSERT_NE(addMeshNode(&b, other, {}), nullptr);
  EXPECT_EQ(addMeshNode(&b, other, {}), nullptr);
}

TEST(SceneBuilder, TotalNodesAndVerticesAreBounded) {
  ArenaHolder a;
  RecordingSink seen;
  SceneBuilder b;
  sceneBuilderStart(&b, a.arena, &seen.sink);
  b.nodeLimit = 10;
  MeshNode* root = addMeshNode(&b, nullptr, {});
  for (int i = 0; i < 9; ++i) ASSERT_NE(addMeshNode(&b, root, {}), nullptr);
  EXPECT_EQ(addMeshNode(&b, root, {}), nullptr);  // fails whatever the sink answers
  EXPECT_EQ(seen.codes(), (std::vector<uint32_t>{meshcode::tooManyNodes}));

  // The first mesh leaves 30 - 24 = 6 vertices. The refused second one uses up the budget as well:
  // it reads 0 and does not wrap below it, so after that even one vertex is too many.
  b.vertexLimit = 30;
  Mesh mesh = emptyMesh();
  mesh.vertexCount = 24;
  mesh.indexCount = 36;
  EXPECT_TRUE(countMeshOutput(&b, appendMesh(&b, mesh)));
  EXPECT_TRUE(meshOutputFits(&b, 6, 6));
  EXPECT_EQ(vertexBudget(&b), 6u);
  EXPECT_FALSE(meshOutputFits(&b, 7, 6));  // checked before a mesh is allocated
  EXPECT_EQ(seen.codes().back(), meshcode::tooManyTriangles);
  EXPECT_FALSE(countMeshOutput(&b, appendMesh(&b, mesh)));
  EXPECT_EQ(seen.codes().back(), meshcode::tooManyTriangles);
  EXPECT_EQ(vertexBudget(&b), 0u);
  EXPECT_FALSE(meshOutputFits(&b, 1, 0));
}

TEST(SceneBuilder, FinishShrinksEveryListAndEmptyListsAreNull) {
  ArenaHolder a;
  SceneBuilder b;
  sceneBuilderStart(&b, a.arena, nullptr);
  addMeshNode(&b, nullptr, {});
  EXPECT_EQ(addUnlitMaterial(&b), 0u);
  EXPECT_EQ(addUnlitMaterial(&b), 1u);
  MeshScene scene;
  ASSERT_TRUE(sceneBuilderFinish(&b, 65001, &scene));
  EXPECT_EQ(+scene.nodeCount, 1u);
  EXPECT_EQ(+scene.materialCount, 2u);
  EXPECT_EQ(+scene.materials[1].kind, meshMaterialUnlit);
  EXPECT_EQ(+scene.meshes, nullptr);
  EXPECT_EQ(+scene.meshCount, 0u);
  EXPECT_EQ(+scene.textures, nullptr);
  EXPECT_EQ(+scene.backgrounds, nullptr);
  EXPECT_EQ(+scene.codePage, 65001u);
  EXPECT_EQ(+scene.arena, a.arena);
}
