/*
 * Builds small hand-written face sets and checks the meshes against values that can be worked out
 * on paper. Most tests fill a FaceSet, change the fields under test and call its build, which
 * clears the mesh and passes everything to buildFaceSet. The vertices lie in the test's arena, so
 * it has to live as long as they are read. The last two tests call the budgeted build and the
 * allocators directly, to reach limits that FaceSet does not expose.
 */
#include <cmath>
#include "mesh/face_set.h"
#include "mesh/mesh_build.h"
#include "mesh/mesh_codes.h"
#include "tests/mesh/mesh_test_support.h"

namespace {

// A square in the XY plane, corners 0..3 counter-clockwise seen from +Z, and two spare points.
const std::vector<float> squarePoints = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 2, 0};
// Colours 0..3: red, green, blue, white-ish grey.
const std::vector<float> fourColours = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f};
// Colour words hold alpha in the top byte, then blue, green and red. The grey of 0.5 is 127.5 of
// 255 and comes out as 0x80, rounded up.
constexpr uint32_t red = 0xFF0000FFu, green = 0xFF00FF00u, blue = 0xFFFF0000u, grey = 0xFF808080u;

// With these defaults normals are made, since the per-vertex binding finds none, the colour is
// white and texture coordinates are (0, 0). A test has to fill at least coordIndex to get
// vertices.
struct FaceSet {
  std::vector<float> points = squarePoints;
  std::vector<int32_t> coordIndex;
  std::vector<float> normals;
  std::vector<int32_t> normalIndex;
  std::vector<int32_t> colourIndex;
  std::vector<float> colours;
  std::vector<float> texCoords;
  std::vector<int32_t> texCoordIndex;
  uint8_t normalBinding = bindPerVertex;
  uint8_t colourBinding = bindOverall;
  uint8_t texCoordBinding = bindPerVertex;
  uint8_t counterClockwise = 1;
  bool lit = true;
  TexCoordTransform texTransform = identityTexCoordTransform;

  // Clears the mesh first, so a Mesh declared without a value may be passed in. The input and the
  // colour source only point into the members and this frame. Fields not set here, such as the
  // crease angle, stay 0.
  bool build(Mesh* mesh, Arena arena, DiagnosticSink* sink) {
    FaceSetInput in{};
    in.pointCount = uint32_t(points.size() / 3);
    in.points = points.data();
    in.coordIndexCount = uint32_t(coordIndex.size());
    in.coordIndex = coordIndex.data();
    in.normals = normals.data();
    in.normalCount = uint32_t(normals.size() / 3);
    in.normalIndex = normalIndex.data();
    in.normalIndexCount = uint32_t(normalIndex.size());
    in.colourIndex = colourIndex.data();
    in.colourIndexCount = uint32_t(colourIndex.size());
    in.normalBinding = normalBinding;
    in.colourBinding = colourBinding;
    in.texCoords = texCoords.data();
    in.texCoordCount = uint32_t(texCoords.size() / 2);
    in.texCoordIndex = texCoordIndex.data();
    in.texCoordIndexCount = uint32_t(texCoordIndex.size());
    in.texCoordBinding = texCoordBinding;
    ArrayColorSource source = makeArrayColourSource(lit, colours.data(), uint32_t(colours.size() / 3));
    *mesh = Mesh{};
    return buildFaceSet(&in, mesh, &source.head, counterClockwise, 1, texTransform, arena, sink);
  }
};

std::vector<P3> positions(const Mesh& mesh) {
  std::vector<P3> out;
  for (uint32_t i = 0; i < mesh.vertexCount; ++i) out.push_back(positionOf(mesh, i));
  return out;
}

bool samePositions(const std::vector<P3>& a, const std::vector<P3>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

}  // namespace

// Corners 0, 1, 2, 3 become 0, 1, 2 and 0, 2, 3. Points 0 and 2 are written twice: every triangle
// corner has its own vertex and there is no index list.
TEST(FaceSet, QuadBecomesTwoFanTrianglesOfOwnVertices) {
  ArenaHolder a;
  FaceSet f;
  f.coordIndex = {0, 1, 2, 3, -1};
  Mesh mesh;
  ASSERT_TRUE(f.build(&mesh, a.arena, nullptr));
  EXPECT_EQ(+mesh.vertexCount, 6u);
  EXPECT_EQ(+mesh.indexCount, 0u);
  EXPECT_EQ(+mesh.indices, nullptr);
  EXPECT_TRUE(samePositions(positions(mesh), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
  EXPECT_EQ(+mesh.solid, 1);
  EXPECT_EQ(+mesh.counterClockwise, 1);
}

TEST(FaceSet, PolygonWalkCases) {
  struct Case {
    const char* name;
    std::vector<int32_t> coordIndex;
    uint32_t vertices;
    int collapsed;
  };
  // In the fourth case a single corner and a pair are reported, and the final triangle without -1
  // still gives 3 vertices. An empty polygon does not count as collapsed and reports nothing.
  const Case cases[] = {
      {"pentagon, not convex, is a fan", {0, 4, 5, 2, 3, -1}, 9, 0},
      {"no final -1", {0, 1, 2, -1, 0, 2, 3}, 6, 0},
      {"empty polygons skipped silently", {-1, 0, 1, 2, -1, -1}, 3, 0},
      {"one and two corners are collapsed", {0, -1, 0, 1, -1, 0, 1, 2}, 3, 2},
      {"empty list", {}, 0, 0},
  };
  for (const Case& c : cases) {
    ArenaHolder a;
    RecordingSink seen;
    FaceSet f;
    f.coordIndex = c.coordIndex;
    Mesh mesh;
    ASSERT_TRUE(f.build(&mesh, a.arena, &seen.sink)) << c.name;
    EXPECT_EQ(+mesh.vertexCount, c.vertices) << c.name;
    EXPECT_EQ(seen.count(meshcode::collapsedPolygon), c.collapsed) << c.name;
    EXPECT_EQ(seen.codes().size(), size_t(c.collapsed)) << c.name;
  }
  // The pentagon again, now by position: the fan is 0, 4, 5, then 0, 5, 2, then 0, 2, 3, all from
  // the first corner although the outline turns inward at point 2.
  ArenaHolder a;
  FaceSet f;
  f.coordIndex = {0, 4, 5, 2, 3, -1};
  Mesh mesh;
  ASSERT_TRUE(f.build(&mesh, a.arena, nullptr));
  EXPECT_TRUE(samePositions(positions(mesh), {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 0, 0}, {2, 2, 0}, {1, 1, 0},
                                              {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
}

// The stop answer to the first polygon fails the whole build, although a good triangle follows.
TEST(FaceSet, CollapsedPolygonStopsTheBuildWhenTheSinkSaysStop) {
  ArenaHolder a;
  RecordingSink seen;
  seen.stopAt = meshcode::collapsedPolygon;
  FaceSet f;
  f.coordIndex = {0, 1, -1, 0, 1, 2};
  Mesh mesh;
  EXPECT_FALSE(f.build(&mesh, a.arena, &seen.sink));
  EXPECT_EQ(seen.codes(), (std::vector<uint32_t>{meshcode::collapsedPolygon}));
}

// The two-corner polygon is face 0 and yields no vertices; the triangle is face 1 and takes colour
// 1, green. Were collapsed polygons not counted, it would be red.
TEST(FaceSet, CollapsedPolygonStillCountsAsAFace) {
  ArenaHolder a;
  FaceSet f;
  f.coordIndex = {0, 1, -1, 2, 3, 4, -1};
  f.colours = fourColours;
  f.colourBinding = bindPerFace;
  Mesh mesh;
  ASSERT_TRUE(f.build(&mesh, a.arena, nullptr));
  ASSERT_EQ(+mesh.vertexCount, 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(+mesh.vertices[i].diffuse, green) << i;
}

TEST(FaceSet, GeneratedNormalsFollowTheWinding) {
  ArenaHolder a;
  FaceSet f;
  f.coordIndex = {0, 1, 2, -1, 0, 1, 4, -1, 0, 9, 2, -1};  // the second is collinear, the third leaves the points
  Mesh mesh;
  ASSERT_TRUE(f.build(&mesh, a.arena, nullptr));
  ASSERT_EQ(+mesh.vertexCount, 9u);
  // Edges (1, 0, 0) and (1, 1, 0) from the first corner have the cross product (0, 0, 1); with
  // counterClockwise 0 it is negated.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(same(normalOf(mesh, i), {0, 0, 1})) << i;
  for (uint32_t i = 3; i < 9; ++i) EXPECT_TRUE(same(normalOf(mesh, i), {0, 0, 0})) << i;
  EXPECT_TRUE(same(positionOf(mesh, 7), {0, 0, 0}));  // index 9 lies beyond the points
  f.counterClockwise = 0;
  ASSERT_TRUE(f.build(&mesh, a.arena, nullptr));
  EXPECT_TRUE(same(normalOf(mesh, 0), {0, 0, -1}));
  EXPECT_EQ(+mesh.counterClockwise, 0);
  f.points = {0, 0, 0, 3, 0, 0, 0, 0, 4};  // a triangle in the XZ plane: unit length after division
  f.coordIndex = {0, 1, 2};
  f.counterClockwise = 1;
  ASSERT_TRUE(f.build(&mesh, a.arena, nullptr));
  // Edges (3, 0, 0) and (0, 0, 4) give (0, -12, 0), which divided by its length 12 is (0, -1, 0).
  EXPECT_TRUE(same(normalOf(mesh, 0), {0, -1, 0}));
}

TEST(FaceSet, OneColourWithoutTextureCoordinatesWritesWhatTheGeneralPathWrites) {
  ArenaHolder a;
  FaceSet plain;
  // The last point is so far out that the squared length of the cross product for 1, 4, 5 exceeds
  // what a float holds, a limit both paths must treat alike.
  plain.points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 2, -3, 1e30f, 0, 0};
  // A quad, that far triangle, one with index 9 past the six points, and one of a single repeated
  // point without a final -1: 6 + 3 + 3 + 3 = 15 vertices.
  plain.coordIndex = {0, 1, 2, 3, -1, 1, 4, 5, -1, 0, 9, 2, -1, 2, 2, 2};
  plain.colours = fourColours;
  plain.counterClockwise = 0;
  FaceSet general = plain;
  general.texCoords = std::vector<float>(12, 0.0f);  // all (0, 0): the general path writes the same
  Mesh a1, a2;
  ASSERT_TRUE(plain.build(&a1, a.arena, nullptr));
  ASSERT_TRUE(general.build(&a2, a.arena, nullptr));
  ASSERT_EQ(+a1.vertexCount, 15u);
  ASSERT_EQ(+a2.vertexCount, 15u);
  EXPECT_EQ(std::memcmp(a1.vertices, a2.vertices, 15 * sizeof(MeshVertex)), 0);
  EXPECT_EQ(+a1.vertices[14].diffuse, red);
}

TEST(FaceSet, NormalSourceChoice) {
  // Normals: 0 = +X, 1 = +Y, 2 = +Z, 3 = -X.
  const std::vector<float> normals = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0};
  struct Case {
    const char* name;
    uint8_t binding;
    std::vector<float> normals;
    std::vector<int32_t> normalIndex;
    std::vector<P3> expected;  // the normals of the six vertices
    int insufficient;
  };
  const P3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1}, mX{-1, 0, 0}, O{0, 0, 0};
  // Indexed lists are read at each corner's position in the coordinate index, so 3, 2, 1, 0, 1, 2,
  // 3, -1 gives 3, 2, 1 and then 1, 2, 3: the fourth entry stands beside the -1. For the default
  // binding eight normals are enough for eight entries, while four are not. A short per-vertex
  // list falls back to normal 0 and is reported; a short per-face list uses normal 0 for the
  // missing face and is not.
  const Case cases[] = {
      {"indexed", bindPerVertexIndexed, normals, {3, 2, 1, 0, 1, 2, 3, -1}, {mX, Z, Y, Y, Z, mX}, 0},
      {"indexed, short list", bindPerVertexIndexed, normals, {1, 2}, {X, X, X, X, X, X}, 1},
      {"indexed without normals generates", bindPerVertexIndexed, {}, {1, 2, 3, 0, 1, 2, 3, -1}, {Z, Z, Z, Z, Z, Z}, 0},
      {"indexed, short list, no normals: generated, still reported", bindPerVertexIndexed, {}, {1},
       {Z, Z, Z, Z, Z, Z}, 1},
      {"default, enough normals: by coordinate", bindDefault,
       {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0}, {}, {X, Y, Z, X, Z, mX}, 0},
      {"default, too few normals generates", bindDefault, normals, {}, {Z, Z, Z, Z, Z, Z}, 0},
      {"per vertex", bindPerVertex, normals, {}, {X, Y, Z, X, Z, mX}, 0},
      {"per face", bindPerFace, normals, {}, {X, X, X, Y, Y, Y}, 0},
      {"per face without normals generates", bindPerFace, {}, {}, {Z, Z, Z, Z, Z, Z}, 0},
      {"per face indexed", bindPerFaceIndexed, normals, {2, 3}, {Z, Z, Z, mX, mX, mX}, 0},
      {"per face indexed, short list", bindPerFaceIndexed, normals, {2}, {Z, Z, Z, X, X, X}, 0},
      {"overall", bindOverall, normals, {}, {X, X, X, X, X, X}, 0},
      {"overall without normals", bindOverall, {}, {}, {O, O, O, O, O, O}, 0},
  };
  for (const Case& c : cases) {
    ArenaHolder a;
    RecordingSink seen;
    FaceSet f;
    f.coordIndex = {0, 1, 2, -1, 0, 2, 3, -1};
    f.normalBinding = c.binding;
    f.normals = c.normals;
    f.normalIndex = c.normalIndex;
    Mesh mesh;
    ASSERT_TRUE(f.build(&mesh, a.arena, &seen.sink)) << c.name;
    ASSERT_EQ(+mesh.vertexCount, 6u) << c.name;
    for (uint32_t i = 0; i < 6; ++i) EXPECT_TRUE(same(normalOf(mesh, i), c.expected[i])) << c.name << " " << i;
    EXPECT_EQ(seen.count(meshcode::insufficientNormalIndices), c.insufficient) << c.name;
  }
}

TEST(FaceSet, ColourBindings) {
  struct Case {
    const char* name;
    uint8_t binding;
    std::vector<int32_t> colourIndex;
    std::vector<float> colours;
    std::vector<uint32_t> diffuse;  // of the six vertices
    int insufficient;
  };
  // With two colours, indices 2 and 3 take colour 1, unlike normals and texture coordinates, where
  // an index past the end gives zeros.
  const std::vector<float> two = {1, 0, 0, 0, 1, 0};
  // The first list is read at positions 0 to 2 and 4 to 6, giving 3, 2, 1 and 0, 0, 3. Only the
  // short per-vertex list is reported; a missing per-face entry uses colour 0 silently.
  const Case cases[] = {
      {"per vertex indexed", bindPerVertexIndexed, {3, 2, 1, -1, 0, 0, 3, -1}, fourColours,
       {grey, blue, green, red, red, grey}, 0},
      {"per vertex indexed, short list", bindPerVertexIndexed, {2, 1}, fourColours,
       {red, red, red, red, red, red}, 1},
      {"per vertex by coordinate", bindPerVertex, {}, fourColours, {red, green, blue, red, blue, grey}, 0},
      {"per vertex, index past the colours takes the last", bindPerVertex, {}, two,
       {red, green, green, red, green, green}, 0},
      {"per face", bindPerFace, {}, fourColours, {red, red, red, green, green, green}, 0},
      {"per face indexed", bindPerFaceIndexed, {3, 2}, fourColours, {grey, grey, grey, blue, blue, blue}, 0},
      {"per face indexed, short list uses 0", bindPerFaceIndexed, {3}, fourColours,
       {grey, grey, grey, red, red, red}, 0},
      {"overall", bindOverall, {}, fourColours, {red, red, red, red, red, red}, 0},
      {"no colours is white", bindPerVertex, {}, {}, std::vector<uint32_t>(6, 0xFFFFFFFFu), 0},
  };
  for (const Case& c : cases) {
    ArenaHolder a;
    RecordingSink seen;
    FaceSet f;
    f.coordIndex = {0, 1, 2, -1, 0, 2, 3, -1};
    f.colourBinding = c.binding;
    f.colourIndex = c.colourIndex;
    f.colours = c.colours;
    Mesh mesh;
    ASSERT_TRUE(f.build(&mesh, a.arena, &seen.sink)) << c.name;
    for (uint32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(+mesh.vertices[i].diffuse, c.diffuse[i]) << c.name << " " << i;
      EXPECT_EQ(+mesh.vertices[i].ambient, c.diffuse[i]) << c.name << " " << i;
      EXPECT_EQ(+mesh.vertices[i].specular, 0x08FFFFFFu) << c.name;
      EXPECT_EQ(+mesh.vertices[i].emissive, 0xFFFFFFFFu) << c.name;
    }
    EXPECT_EQ(seen.count(meshcode::insufficientColourIndices), c.insufficient) << c.name;
  }
}

TEST(FaceSet, UnlitColoursGoToEmissive) {
  ArenaHolder a;
  FaceSet f;
  f.coordIndex = {0, 1, 2};
  f.colours = fourColours;
  f.colourBinding = bindPerVertex;
  f.lit = false;
  Mesh mesh;
  ASSERT_TRUE(f.build(&mesh, a.arena, nullptr));
  // When lit, the colour goes to ambient and diffuse; unlit, both become white and the colour of
  // vertex 1 is found in emissive.
  EXPECT_EQ(+mesh.vertices[1].ambient, 0xFFFFFFFFu);
  EXPECT_EQ(+mesh.vertices[1].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(+mesh.vertices[1].specular, 0x08FFFFFFu);
  EXPECT_EQ(+mesh.vertices[1].emissive, green);
}

// One FaceSet, mesh, arena and sink serve four builds in a row. The sink keeps its codes between
// them, so the single report counted after the third build also shows that the first two made
// none.
TEST(FaceSet, TextureCoordinates) {
  ArenaHolder a;
  RecordingSink seen;
  FaceSet f;
  f.coordIndex = {0, 1, 2, -1};
  f.texCoords = {0, 0, 1, 0, 1, 1, 0.5f, 0.25f};
  Mesh mesh;
  ASSERT_TRUE(f.build(&mesh, a.arena, &seen.sink));
  EXPECT_EQ(mesh.vertices[2].texCoord[0], 1.0f);
  EXPECT_EQ(mesh.vertices[2].texCoord[1], 1.0f);
  f.texCoordBinding = bindPerVertexIndexed;
  f.texCoordIndex = {3, 3, 9, -1};
  f.texTransform = {{2, 0}, {0, 4}, {1, 1}};  // s·(2, 0) + t·(0, 4) + (1, 1)
  ASSERT_TRUE(f.build(&mesh, a.arena, &seen.sink));
  // Index 3 is the coordinate (0.5, 0.25), which becomes (0.5 * 2 + 1, 0.25 * 4 + 1) = (2, 2).
  EXPECT_EQ(mesh.vertices[0].texCoord[0], 2.0f);
  EXPECT_EQ(mesh.vertices[0].texCoord[1], 2.0f);
  // These zeros are not transformed: otherwise the offset would make them (1, 1).
  EXPECT_EQ(mesh.vertices[2].texCoord[0], 0.0f);  // index 9 lies beyond the coordinates
  EXPECT_EQ(mesh.vertices[2].texCoord[1], 0.0f);
  // One entry is too few for four index entries, so each corner uses coordinate 0, (0, 0), which
  // becomes the offset (1, 1).
  f.texCoordIndex = {1};
  ASSERT_TRUE(f.build(&mesh, a.arena, &seen.sink));
  EXPECT_EQ(seen.count(meshcode::insufficientTexCoordIndices), 1);
  EXPECT_EQ(mesh.vertices[2].texCoord[0], 1.0f);  // overall: coordinate 0, transformed
  EXPECT_EQ(mesh.vertices[2].texCoord[1], 1.0f);
  // The transform with its offset is still set, so the zeros below show that it is not applied
  // when there are no coordinates.
  f.texCoords.clear();
  f.texCoordIndex.clear();
  f.texCoordBinding = bindPerVertex;
  ASSERT_TRUE(f.build(&mesh, a.arena, &seen.sink));
  EXPECT_EQ(mesh.vertices[1].texCoord[0], 0.0f);
  EXPECT_EQ(mesh.vertices[1].texCoord[1], 0.0f);
}

TEST(FaceSet, CornerBudgetIsCheckedBeforeAllocating) {
  ArenaHolder a;
  RecordingSink seen;
  std::vector<float> points = squarePoints;
  std::vector<int32_t> quad = {0, 1, 2, 3, -1};
  // The quad needs 2 x 3 = 6 corners: a budget of 5 refuses it and one of 6 lets it through, so
  // the limit itself is allowed.
  for (uint64_t budget : {5ull, 6ull}) {
    FaceSetInput in{};
    in.points = points.data();
    in.pointCount = 6;
    in.coordIndex = quad.data();
    in.coordIndexCount = 5;
    in.colourBinding = bindOverall;
    in.normalBinding = bindPerVertex;
    Mesh mesh{};
    bool built = buildFaceSetWithin(&in, &mesh, &whiteColourSource, 1, 1, identityTexCoordTransform, a.arena,
                                    &seen.sink, budget);
    EXPECT_EQ(built, budget == 6) << budget;
    EXPECT_EQ(+mesh.vertexCount, budget == 6 ? 6u : 0u) << budget;
    EXPECT_EQ(+mesh.vertices == nullptr, budget == 5) << budget;
  }
  EXPECT_EQ(seen.codes(), (std::vector<uint32_t>{meshcode::tooManyTriangles}));
}

TEST(FaceSet, MeshSizeLimitsAreCountedIn64Bits) {
  ArenaHolder a;
  RecordingSink seen;
  Mesh mesh{};
  // 0x55555556 triangles need 2^32 + 2 vertices.
  EXPECT_FALSE(allocateTriangleList(&mesh, a.arena, 0x55555556ull, &seen.sink));
  // Three vertices would fit; the 3 x 0x55555556 indices do not. In 32 bits that product would
  // wrap to 2 and look tiny.
  EXPECT_FALSE(allocateMesh(&mesh, a.arena, 3, 0x55555556ull, &seen.sink));
  // A vertex count of 2^32 would become 0 if cut to 32 bits.
  EXPECT_FALSE(allocateMesh(&mesh, a.arena, 1ull << 32, 1, &seen.sink));
  EXPECT_EQ(seen.codes(), (std::vector<uint32_t>(3, meshcode::tooManyTriangles)));
  EXPECT_EQ(+mesh.vertexCount, 0u);
  // Without triangles the five vertices are not kept either: the call succeeds and leaves an empty
  // mesh.
  EXPECT_TRUE(allocateMesh(&mesh, a.arena, 5, 0, &seen.sink));
  EXPECT_EQ(mesh.vertices, nullptr);
  EXPECT_EQ(+mesh.vertexCount, 0u);
}
