// The CPU half of the GPU scene: fills through VertexStreams, part counts, the node walk with
// billboards and instance rows, and bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/3ds/model3ds.h"
#include "foundation/numeric.h"
#include "render/materials.h"
#include "render/scene_geometry.h"
#include "render/vertex_streams.h"
#include "test_scenes.h"

namespace {

const float up[3] = {0, 1, 0};

// A normal compared within rounding.
struct P3Near {
  float x, y, z;
  // Each component may differ by just under 1e-6, enough for a normalised float to come out
  // slightly different on another route. A NaN component makes the result false, because
  // comparisons with NaN are false, so a normal from a zero-length division cannot pass.
  bool operator==(const P3Near& o) const {
    return std::fabs(x - o.x) < 1e-6f && std::fabs(y - o.y) < 1e-6f && std::fabs(z - o.z) < 1e-6f;
  }
};

// The expected words hold red in the lowest byte and alpha, 0xFF in every case, in the highest.
// Five bits widen to eight so that 31 gives 0xFF and 16 gives 0x84, where a plain shift by three
// would give 0xF8 and 0x80. A convention of unknown gives the same result as redLow, while colour
// mode 0 or the convention none gives white whatever the attribute says.
TEST(StlColour, ConventionsSwapRedAndBlueAndWidenFiveBits) {
  struct Case {
    uint16_t attribute;
    uint8_t colourMode, convention;
    uint32_t expected;
  };
  // 0x001F: the low field full; 0x7C00: the high field full; 0x03E0: green; 0x4210: 16 in each.
  const Case cases[] = {
      {0x001F, 1, stl_colour::unknown, 0xFF0000FFu}, {0x001F, 1, stl_colour::redLow, 0xFF0000FFu},
      {0x001F, 1, stl_colour::redHigh, 0xFFFF0000u}, {0x7C00, 1, stl_colour::redLow, 0xFFFF0000u},
      {0x7C00, 1, stl_colour::redHigh, 0xFF0000FFu}, {0x03E0, 1, 7, 0xFF00FF00u},
      {0x4210, 1, stl_colour::redLow, 0xFF848484u}, {0x001F, 0, stl_colour::redLow, 0xFFFFFFFFu},
      {0x001F, 1, stl_colour::none, 0xFFFFFFFFu},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stlAttributeColour(c.attribute, c.colourMode, c.convention), c.expected)
        << std::hex << c.attribute << " convention " << int(c.convention);
}

// The three parts go into one shared buffer, so the expected offsets depend on the fill order:
// part 0 takes vertices 0 to 5, part 1 adds nothing and part 2 takes 6 to 8. The stored normal has
// length 5 on purpose, since a copied normal and a computed unit normal then give different
// numbers.
TEST(StlFill, WritesThreeVerticesPerTriangleWithComputedOrStoredNormals) {
  TestStl stl;
  const float stored[3] = {0, 0, 5};
  const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0};
  stl.triangles.push_back(TestStl::triangle(stored, a, b, c, 0x001F));
  // Swapping b and c reverses the winding: (2, 0, 0) × (0, 2, 0) points along +z for the first
  // triangle and along −z for this one. Corner c also becomes the second vertex here, which is why
  // v[4] has y = 2.
  stl.triangles.push_back(TestStl::triangle(stored, a, c, b, 0x001F));
  stl.addSolid(1, 0, 0);  // normals absent: computed
  stl.addSolid(1, 1, 2);  // an empty solid with stored normals
  // Pushed after the empty solid was added and before the last one, although both name triangle 2
  // as their start. The order of these calls decides which solid owns the triangle.
  stl.triangles.push_back(TestStl::triangle(stored, a, b, c, 0x7C00));
  stl.addSolid(1, 1, 2);
  ModelRecord* model = stl.finish(model_kind::binaryStl, stl_colour::redHigh);
  ASSERT_EQ(partCountOf(model), 3u);
  EXPECT_EQ(partInfoOf(model, 0).vertexCount, 6u);
  EXPECT_EQ(partInfoOf(model, 0).triangleCount, 2u);
  EXPECT_EQ(partInfoOf(model, 0).twoSided, 0);

  std::vector<GpuVertex> v(9);
  // The filler 0xDEAD is no valid index here, so an entry that a fill skips shows up in the
  // comparison with 0 to 8.
  std::vector<uint32_t> idx(9, 0xDEAD);
  VertexStreams s = streamsInto(v.data(), idx.data());
  // All parts go through the same stream state. Each fill moves the pointers and the base on, so
  // the next part lands behind it, and the empty part must succeed without moving anything.
  for (uint32_t p = 0; p < 3; ++p) ASSERT_TRUE(fillPart(model, p, &s));
  EXPECT_EQ(s.baseVertex, 9u);
  EXPECT_EQ(s.index, idx.data() + 9);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(idx[i], i);
  EXPECT_FLOAT_EQ(v[0].normal[2], 1.0f);   // (b − a) × (c − a) normalised
  EXPECT_FLOAT_EQ(v[3].normal[2], -1.0f);  // the reversed triangle
  EXPECT_FLOAT_EQ(v[6].normal[2], 5.0f);   // stored as it is
  EXPECT_FLOAT_EQ(v[4].position[1], 2.0f);
  EXPECT_EQ(v[0].diffuse, 0xFFFF0000u);    // convention 3: red in bits 10-14
  EXPECT_EQ(v[6].diffuse, 0xFF0000FFu);
  EXPECT_EQ(v[0].ambient, 0u);
  EXPECT_EQ(v[0].emissive, 0u);
  EXPECT_EQ(v[0].specular, 0u);            // not written: stays zero
}

// The winding is changed in the index stream alone. Counter-clockwise, the quad keeps 0 1 2, 0 2
// 3; clockwise, it becomes 0 2 1, 0 3 2. The second mesh has no indices, so consecutive ones are
// made up from base 4: 4 5 6, or 4 6 5 when clockwise.
TEST(VrmlFill, ClockwiseMeshesSwapTheSecondAndThirdIndexWithAndWithoutIndices) {
  for (uint8_t ccw : {uint8_t(1), uint8_t(0)}) {
    TestMeshScene s;
    std::vector<MeshVertex> quad;
    std::vector<uint32_t> quadIndices;
    squareGeometry(1, 0, up, 1, 2, 3, 4, false, &quad, &quadIndices);
    s.addMesh(quad, quadIndices, 1, ccw);
    // Three of the quad's vertices form one triangle without indices. The buffers below therefore
    // need 4 + 3 vertices and 6 + 3 indices.
    std::vector<MeshVertex> soup(quad.begin(), quad.begin() + 3);
    s.addMesh(soup, {}, 0, ccw);
    ModelRecord* model = s.finish();
    ASSERT_EQ(partCountOf(model), 2u);
    EXPECT_EQ(partInfoOf(model, 1).triangleCount, 1u);
    EXPECT_EQ(partInfoOf(model, 1).twoSided, 1);
    std::vector<GpuVertex> v(7);
    std::vector<uint32_t> idx(9);
    VertexStreams st = streamsInto(v.data(), idx.data());
    ASSERT_TRUE(fillPart(model, 0, &st));
    ASSERT_TRUE(fillPart(model, 1, &st));
    const std::vector<uint32_t> expected =
        ccw ? std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6} : std::vector<uint32_t>{0, 2, 1, 0, 3, 2, 4, 6, 5};
    EXPECT_EQ(idx, expected) << "ccw " << int(ccw);
    // Vertex 5 is the second one of the mesh without indices, so these checks also show that the
    // colour streams go on correctly past the first part's four vertices.
    EXPECT_EQ(v[5].ambient, 1u);
    EXPECT_EQ(v[5].specular, 3u);
    EXPECT_EQ(v[5].emissive, 4u);
    EXPECT_FLOAT_EQ(v[2].texCoord[1], 1.0f);
  }
}

// A 3DS model of one mesh over the given vertices and faces, with `materials` materials.
struct Test3ds {
  // Three floats per vertex, and in faces three vertex numbers per face. After finish() the mesh,
  // model and record point into these members, so the object must stay where it is, and the
  // vectors must not grow, while the record is in use.
  std::vector<float> positions;
  std::vector<uint16_t> faces;
  std::vector<uint32_t> smoothing;
  std::vector<std::vector<uint16_t>> groupFaces;
  std::vector<FaceGroup3ds> groups;
  std::vector<Material3ds> materials;
  Mesh3ds mesh{};
  Model3ds model{};
  ModelRecord record{};

  // The face pointer stays null until finish() sets it, when groupFaces has its final size. A
  // group's position in the list matters, because a later group overrides an earlier one for the
  // same face.
  void group(int32_t material, std::vector<uint16_t> numbers) {
    groupFaces.push_back(std::move(numbers));
    groups.push_back(FaceGroup3ds{material, uint32_t(groupFaces.back().size()), nullptr});
  }
  ModelRecord* finish(uint32_t materialCount) {
    materials.resize(materialCount);
    // Both vectors are filled in step by group(), so entry g of one belongs to entry g of the
    // other.
    for (size_t g = 0; g < groups.size(); ++g) groups[g].faces = groupFaces[g].data();
    mesh.vertexCount = uint16_t(positions.size() / 3);
    mesh.faceCount = uint16_t(faces.size() / 3);
    mesh.vertices = positions.data();
    mesh.faces = faces.data();
    // A mesh without smoothing data or groups passes null and not a pointer to an empty array.
    // When smoothing is given it needs one entry per face.
    mesh.smoothingGroups = smoothing.empty() ? nullptr : smoothing.data();
    mesh.groups = groups.empty() ? nullptr : groups.data();
    mesh.groupCount = uint32_t(groups.size());
    // No material for the mesh as a whole, so a face that no group claims ends up with
    // noTextureOrMaterial.
    mesh.materialIndex = -1;
    model.meshCount = 1;
    model.meshes = &mesh;
    model.materialCount = materialCount;
    model.materials = materials.data();
    record.kind = model_kind::model3ds;
    record.model3ds = &model;
    return &record;
  }
};

// Fills part 0 into buffers sized exactly from partInfoOf(), so counts and fill must agree. The
// old contents of the index vector are replaced. The checks are EXPECT because gtest's ASSERT
// macros return without a value and so cannot be used in a function that returns one.
std::vector<GpuVertex> filled3ds(const ModelRecord* model, std::vector<uint32_t>* indices) {
  const PartInfo info = partInfoOf(model, 0);
  std::vector<GpuVertex> v(info.vertexCount);
  indices->assign(3 * info.triangleCount, 0);
  VertexStreams s = streamsInto(v.data(), indices->data());
  EXPECT_TRUE(fillPart(model, 0, &s));
  EXPECT_EQ(s.baseVertex, info.vertexCount);
  return v;
}

P3Near normalAt(const GpuVertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

// Two triangles folded by 90° along the edge from (0, 0, 0) to (1, 0, 0): one in the floor
// (normal +y), one in the wall (normal −z); the wall's copy of (1, 0, 0) is a vertex of its own.
Test3ds fold() {
  // Face 0 uses vertices 0, 1, 2: (1, 0, 0) × (0, 0, −1) = (0, 1, 0). Face 1 uses 0, 4, 3: (1, 0,
  // 0) × (0, 1, 0) = (0, 0, 1), the wall normal the tests below expect. The faces share vertex 0
  // by number, but (1, 0, 0) only by position. The result is returned before finish(), while
  // nothing points into it yet.
  Test3ds t;
  t.positions = {0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 1, 0, 1, 0, 0};
  t.faces = {0, 1, 2, 0, 4, 3};
  return t;
}

TEST(Fill3ds, EveryFaceHasThreeCornersWithItsFaceNormalAndTheVertexTextureCoordinates) {
  Test3ds t = fold();
  // One pair per vertex, not per corner. The six corners come from vertices 0, 1, 2, 0, 4, 3, so
  // corner 4 must show the pair of vertex 4, which begins with 0.75.
  std::vector<float> uv = {0.25f, 0.5f, 1, 0, 0, 1, 0.5f, 0.5f, 0.75f, 0};
  t.mesh.textureCoordinates = uv.data();
  const ModelRecord* model = t.finish(0);
  EXPECT_EQ(partInfoOf(model, 0).vertexCount, 6u);
  std::vector<uint32_t> idx;
  const std::vector<GpuVertex> v = filled3ds(model, &idx);
  EXPECT_EQ(idx, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(normalAt(v[i]) == (P3Near{0, 1, 0})) << i;
  for (int i = 3; i < 6; ++i) EXPECT_TRUE(normalAt(v[i]) == (P3Near{0, 0, 1})) << i;
  EXPECT_FLOAT_EQ(v[2].position[2], -1.0f) << "corners in file order";
  EXPECT_FLOAT_EQ(v[1].texCoord[0], 1.0f);
  EXPECT_FLOAT_EQ(v[4].texCoord[0], 0.75f);
  EXPECT_EQ(v[4].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(v[4].ambient, 0u);
  EXPECT_EQ(v[4].emissive, 0u);
  // The record points at t.mesh, so a change made here is seen by the next fill without another
  // finish(). The same holds for the face count set to zero below.
  t.mesh.textureCoordinates = nullptr;
  const std::vector<GpuVertex> plain = filled3ds(model, &idx);
  EXPECT_FLOAT_EQ(plain[1].texCoord[0], 0.0f) << "a mesh without coordinates keeps (0, 0)";
  t.mesh.faceCount = 0;
  EXPECT_EQ(partInfoOf(model, 0).vertexCount, 0u) << "no faces, nothing drawn";
}

// The corners at (0, 0, 0) and (1, 0, 0), also the wall's own copy of the latter, average the two face normals
// when the faces share a smoothing group; the other corners and faces without a common group
// (or in none) keep their face normal.
TEST(Fill3ds, SmoothingGroupsAverageTheFacesThatShareAGroupAtACornerPosition) {
  // The sum of the normals (0, 1, 0) and (0, 0, 1), normalised, is (0, s, s) with s = √0.5, about
  // 0.7071.
  const float s = std::sqrt(0.5f);
  struct Case {
    uint32_t floor, wall;
    bool smooth;
  };
  // Groups are bits and two faces are smoothed together when their masks overlap. Masks 3 and 6
  // share bit 2 and are smoothed; 1 and 2 share none. Two zero masks are equal but have no bit in
  // common, so a test for equality would wrongly smooth them.
  for (const Case& c : {Case{1, 1, true}, Case{3, 6, true}, Case{1, 2, false}, Case{0, 0, false}, Case{0, 1, false}}) {
    Test3ds t = fold();
    t.smoothing = {c.floor, c.wall};
    std::vector<uint32_t> idx;
    const std::vector<GpuVertex> v = filled3ds(t.finish(0), &idx);
    const P3Near floor = c.smooth ? P3Near{0, s, s} : P3Near{0, 1, 0}, wall = c.smooth ? P3Near{0, s, s} : P3Near{0, 0, 1};
    EXPECT_TRUE(normalAt(v[0]) == floor) << c.floor << " " << c.wall;
    EXPECT_TRUE(normalAt(v[1]) == floor) << c.floor << " " << c.wall;
    EXPECT_TRUE(normalAt(v[2]) == (P3Near{0, 1, 0})) << "not shared";
    EXPECT_TRUE(normalAt(v[3]) == wall) << c.floor << " " << c.wall;
    EXPECT_TRUE(normalAt(v[4]) == wall) << "the copy at the same position";
    EXPECT_TRUE(normalAt(v[5]) == (P3Near{0, 0, 1})) << "not shared";
  }
}

// Faces 0 and 2 in material 1, face 1 in material 0, face 3 first in material 0 and then in a
// group naming no material (the last group wins), face 4 in none: three runs in the order of
// their first face, each drawn with its own texture and material.
TEST(Fill3ds, FacesAreWrittenRunByRunEachWithTheMaterialOfItsLastGroup) {
  Test3ds t;
  // Every face gets three vertices of its own and starts at x = 2f, so the x of a written
  // triangle's first corner tells which face it came from.
  for (int f = 0; f < 5; ++f) {
    const float x = float(2 * f);
    t.positions.insert(t.positions.end(), {x, 0, 0, x + 1, 0, 0, x, 1, 0});
    t.faces.insert(t.faces.end(), {uint16_t(3 * f), uint16_t(3 * f + 1), uint16_t(3 * f + 2)});
  }
  t.group(1, {0, 2, 40});  // 40: no such face
  t.group(0, {1, 3});
  t.group(-1, {3});
  t.group(7, {});          // past the materials: the default, and lists nothing
  const ModelRecord* model = t.finish(2);
  // The limit is what a caller sizes its array by before partRunsOf() fills it and returns the
  // real number of runs.
  ASSERT_EQ(partRunLimit(model, 0), 3u);
  PartRun runs[3];
  ASSERT_EQ(partRunsOf(model, 0, runs), 3u);
  EXPECT_EQ(uint32_t(runs[0].materialIndex), 1u);
  // The texture index of a run is the same number as its material index, even though the materials
  // here are default-made.
  EXPECT_EQ(uint32_t(runs[0].textureIndex), 1u);
  EXPECT_EQ(uint32_t(runs[0].triangleCount), 2u);
  EXPECT_EQ(uint32_t(runs[1].materialIndex), 0u);
  EXPECT_EQ(uint32_t(runs[1].triangleCount), 1u);
  EXPECT_EQ(uint32_t(runs[2].materialIndex), noTextureOrMaterial);
  EXPECT_EQ(uint32_t(runs[2].textureIndex), noTextureOrMaterial);
  EXPECT_EQ(uint32_t(runs[2].triangleCount), 2u);
  std::vector<uint32_t> idx;
  const std::vector<GpuVertex> v = filled3ds(model, &idx);
  const float firstX[5] = {0, 4, 2, 6, 8};  // faces 0, 2 | 1 | 3, 4
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(v[3 * i].position[0], firstX[i]) << i;

  Arena arena = arenaCreate();
  SceneGeometry g;
  ASSERT_TRUE(buildSceneGeometry(model, arena, &g, nullptr));
  ASSERT_EQ(g.runCount, 3u);
  EXPECT_EQ(uint32_t(g.parts[0].firstRun), 0u);
  EXPECT_EQ(uint32_t(g.parts[0].runCount), 3u);
  // Run starts count indices, three per triangle: two triangles in run 0 put run 1 at 6, and its
  // single triangle puts run 2 at 9.
  EXPECT_EQ(uint32_t(g.runs[1].firstIndex), 6u);
  EXPECT_EQ(uint32_t(g.runs[2].firstIndex), 9u);
  EXPECT_EQ(uint32_t(g.runs[2].triangleCount), 2u);
  EXPECT_EQ(g.nodeCount, 2u) << "one node for the mesh, whatever its runs";
  freeSceneUploadArrays(&g);
  arenaDestroy(arena);
}

// A fill writes only the streams it is given, each with its own stride, adds the base to every
// index and leaves the pointers and the base advanced for the next part.
TEST(Streams, PartialStreamsWithTheirOwnStridesAppendAfterTheBase) {
  TestStl stl;
  const float n[3] = {0, 0, 1};
  addStlSquare(&stl, 1, n);
  stl.addSolid(0, 1, 0);
  TestMeshScene s;
  addSquareMesh(&s, 1, 0, up, 0, 0xFFFFFFFF, 0, 0);
  float positions3ds[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  uint16_t faces[6] = {0, 1, 2, 0, 2, 3};
  Mesh3ds mesh{};
  // The same square as the VRML case with its four vertices shared by two faces. A 3DS fill writes
  // every corner separately, hence six vertices and consecutive indices where VRML keeps four.
  mesh.vertexCount = 4, mesh.faceCount = 2, mesh.vertices = positions3ds, mesh.faces = faces;
  Model3ds m3{};
  m3.meshCount = 1;
  m3.meshes = &mesh;
  ModelRecord model3ds{};
  model3ds.kind = model_kind::model3ds;
  model3ds.model3ds = &m3;
  struct Case {
    const char* what;
    const ModelRecord* model;
    uint32_t vertices;
    std::vector<uint32_t> indices;
  };
  const Case cases[] = {{"stl", stl.finish(model_kind::binaryStl, 1), 6, {100, 101, 102, 103, 104, 105}},
                        {"vrml", s.finish(), 4, {100, 101, 102, 100, 102, 103}},
                        {"3ds", &model3ds, 6, {100, 101, 102, 103, 104, 105}}};
  for (const Case& c : cases) {
    // One extra float holding 7, and one extra index holding 0xDEAD below, sit behind the expected
    // data and reveal a write past the end of the part.
    std::vector<float> packed(3 * c.vertices + 1, 7.0f);
    std::vector<uint32_t> idx(7, 0xDEAD);
    VertexStreams st{};
    st.position = packed.data();
    // Tightly packed, three floats of four bytes. The other streams stay null through the empty
    // initialiser, so positions and indices are all a fill may write.
    st.positionStride = 12;
    st.index = idx.data();
    st.baseVertex = 100;
    ASSERT_TRUE(fillPart(c.model, 0, &st)) << c.what;
    EXPECT_EQ(st.baseVertex, 100 + c.vertices) << c.what;
    EXPECT_EQ(st.position, packed.data() + 3 * c.vertices) << c.what;
    EXPECT_EQ(st.index, idx.data() + 6) << c.what;
    EXPECT_EQ(std::vector<uint32_t>(idx.begin(), idx.begin() + 6), c.indices) << c.what;
    EXPECT_EQ(idx[6], 0xDEADu) << c.what;
    EXPECT_FLOAT_EQ(packed[0], -1) << c.what;
    EXPECT_FLOAT_EQ(packed[4], -1) << c.what << ": the second vertex right after the first";
    EXPECT_FLOAT_EQ(packed[3 * c.vertices], 7.0f) << c.what << ": nothing past the part";
  }
}

// gtest makes a new fixture for each test and runs TearDown even after a failed ASSERT has left
// the test body early. The scene starts out zeroed, so the release has defined values to look at
// when nothing was built.
class Geometry : public ::testing::Test {
 protected:
  void SetUp() override { arena = arenaCreate(); }
  void TearDown() override {
    freeSceneUploadArrays(&g);
    arenaDestroy(arena);
  }
  Arena arena{};
  SceneGeometry g{};
};

TEST_F(Geometry, NonVrmlModelsGetAnEmptyRootAndOneNodePerPart) {
  TestStl stl;
  const float n[3] = {0, 0, 1};
  addStlSquare(&stl, 1, n);
  stl.addSolid(0, 1, 0);
  // Starts at triangle 2 and is added before the second square, so it owns no triangles. It still
  // keeps its part and its node, which lets node i stand for part i − 1 without gaps.
  stl.addSolid(0, 1, 2);  // empty
  addStlSquare(&stl, 3, n);
  stl.addSolid(0, 1, 2);
  ASSERT_TRUE(buildSceneGeometry(stl.finish(model_kind::asciiStl, 1), arena, &g, nullptr));
  EXPECT_EQ(g.partCount, 3u);
  ASSERT_EQ(g.nodeCount, 4u);
  EXPECT_EQ(g.nodes[0].partIndex, noPart);
  for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(g.nodes[i].partIndex, i - 1);
  EXPECT_EQ(uint32_t(g.parts[0].firstIndex), 0u);
  EXPECT_EQ(uint32_t(g.parts[1].firstIndex), 6u);
  EXPECT_EQ(uint32_t(g.parts[1].triangleCount), 0u);
  // The same start as the empty part before it, because that one advanced the index count by zero.
  EXPECT_EQ(uint32_t(g.parts[2].firstIndex), 6u);
  EXPECT_EQ(g.vertexCount, 12u);
  EXPECT_EQ(g.indexCount, 12u);
  EXPECT_EQ(uint32_t(g.parts[0].materialIndex), noTextureOrMaterial);
  EXPECT_FLOAT_EQ(g.boundsMin[0], -3);
  EXPECT_FLOAT_EQ(g.boundsMax[1], 3);
  EXPECT_FLOAT_EQ(g.boundsMax[2], 0);
  EXPECT_EQ(g.billboardCount, 0u);
  EXPECT_FLOAT_EQ(g.instances[2].normal[1][1], 1.0f);
}

// The turn maps file (x, y, z) to (x, z, −y). The corner (0, 0, 3) moves to (0, 3, 0) and (0, 1,
// 0) to (0, 0, −1), so the turned bounds reach y = 3 and z = −1, while the y-up file keeps y = 1
// and z = 3.
TEST(StlUpAxis, ZUpAndUnknownAxesTurnZIntoYWithBoundsToMatch) {
  struct Case {
    uint32_t upAxis;
    bool turned;
  };
  const Case cases[] = {{stl_up::z, true}, {stl_up::unknown, true}, {stl_up::y, false}};
  for (const Case& c : cases) {
    // A triangle reaching 3 along Z and 1 along Y.
    TestStl stl;
    const float n[3] = {1, 0, 0}, a[3] = {0, 0, 0}, b[3] = {0, 1, 0}, d[3] = {0, 0, 3};
    stl.triangles.push_back(TestStl::triangle(n, a, b, d));
    stl.addSolid(0, 1, 0);
    stl.upAxis = c.upAxis;
    const Arena arena = arenaCreate();
    SceneGeometry g{};
    ASSERT_TRUE(buildSceneGeometry(stl.finish(model_kind::binaryStl, 1), arena, &g, nullptr));
    const float yMax = c.turned ? 3 : 1, zMin = c.turned ? -1 : 0, zMax = c.turned ? 0 : 3;
    EXPECT_FLOAT_EQ(g.boundsMax[1], yMax) << c.upAxis;
    EXPECT_FLOAT_EQ(g.boundsMin[2], zMin) << c.upAxis;
    EXPECT_FLOAT_EQ(g.boundsMax[2], zMax) << c.upAxis;
    EXPECT_FLOAT_EQ(g.boundsMin[1], 0) << c.upAxis;
    // Every node turns the same way, normals with it: file Z maps to Y.
    for (uint32_t i = 0; i < g.nodeCount; ++i) {
      // Row 2 of a matrix is where the file's z axis goes; its y entry is 1 after the turn and 0
      // in an unchanged matrix.
      EXPECT_FLOAT_EQ(g.nodes[i].world[2][1], c.turned ? 1 : 0) << c.upAxis;
      EXPECT_FLOAT_EQ(g.instances[i].normal[2][1], c.turned ? 1 : 0) << c.upAxis;
    }
    freeSceneUploadArrays(&g);
    arenaDestroy(arena);
  }
}

TEST_F(Geometry, ModelWithoutTrianglesHasEmptyBounds) {
  TestStl stl;
  stl.addSolid(0, 0, 0);
  ASSERT_TRUE(buildSceneGeometry(stl.finish(model_kind::binaryStl, 1), arena, &g, nullptr));
  for (int k = 0; k < 3; ++k) {
    // Minimum +infinity and maximum −infinity are the start values that any first point would
    // replace. Code that reads the bounds must test for this state first, since their midpoint
    // would be infinity minus infinity, a NaN.
    EXPECT_TRUE(std::isinf(g.boundsMin[k]) && g.boundsMin[k] > 0);
    EXPECT_TRUE(std::isinf(g.boundsMax[k]) && g.boundsMax[k] < 0);
  }
  EXPECT_EQ(g.vertices, nullptr);
  EXPECT_EQ(g.indices, nullptr);
}

// root ─ T(10,0,0) scale 2 ─ billboard(axis y) ─ shape T(0,1,0)
//      └ shape (the same mesh, untransformed)
TEST_F(Geometry, VrmlWalkComposesTransformsAndRestartsBelowBillboards) {
  TestMeshScene s;
  addSquareMesh(&s, 1, 0, up, 0, 0xFFFFFFFF, 0, 0);
  const float moved[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 10, 0, 0};
  // With billboardAxis these numbers give the axis (0, 1, 0) and are not applied as a transform.
  // Had they been, world[0][0] of node 2 would be 0 and not the parent's 2.
  const float axisY[12] = {0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const float lifted[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0};
  s.addNode(-1, meshNodeGroup);
  s.addNode(0, meshNodeGroup, meshNoIndex, 0, moved);
  s.addNode(1, meshNodeGroup, meshNoIndex, billboardAxis, axisY);
  // Node 3 lies below the billboard, so its matrix holds its own lift alone. The scale by 2 and
  // the shift by 10 stay in the billboard node's matrix.
  s.addNode(2, meshNodeShape, 0, 0, lifted);
  s.addNode(0, meshNodeShape, 0);
  ASSERT_TRUE(buildSceneGeometry(s.finish(), arena, &g, nullptr));
  ASSERT_EQ(g.nodeCount, 5u);
  EXPECT_EQ(g.nodes[1].partIndex, noPart);
  EXPECT_EQ(g.nodes[3].partIndex, 0u);
  EXPECT_EQ(g.nodes[4].partIndex, 0u);
  EXPECT_FLOAT_EQ(g.nodes[1].world[0][0], 2);
  EXPECT_FLOAT_EQ(g.nodes[1].world[3][0], 10);
  // The billboard node stores its parent's matrix; below it the walk starts from the identity.
  EXPECT_FLOAT_EQ(g.nodes[2].world[0][0], 2);
  EXPECT_FLOAT_EQ(g.nodes[2].world[3][0], 10);
  EXPECT_FLOAT_EQ(g.nodes[3].world[0][0], 1);
  EXPECT_FLOAT_EQ(g.nodes[3].world[3][1], 1);
  EXPECT_FLOAT_EQ(g.nodes[3].world[3][0], 0);
  ASSERT_EQ(g.billboardCount, 1u);
  EXPECT_EQ(g.billboards[0].mode, 2u);
  EXPECT_EQ(g.billboards[0].nodeIndex, 2u);
  // The count includes the billboard itself, so with children stored behind their parent the
  // subtree is nodes 2 and 3. Node 4 hangs from the root and is outside it.
  EXPECT_EQ(g.billboards[0].subtreeSize, 2u);
  EXPECT_FLOAT_EQ(g.billboards[0].axis[1], 1);
  // Normal rows: each row over its squared length.
  EXPECT_FLOAT_EQ(g.instances[1].normal[0][0], 0.5f);
  EXPECT_FLOAT_EQ(g.instances[1].object[3][0], 10);
  // Bounds come from the stored matrices (billboard rotation not applied).
  EXPECT_FLOAT_EQ(g.boundsMin[0], -1);
  // The lifted square spans y from 0 to 2 and x from −1 to 1. The shift to x = 10 does not show,
  // since it lies above the billboard.
  EXPECT_FLOAT_EQ(g.boundsMax[0], 1);
  EXPECT_FLOAT_EQ(g.boundsMax[1], 2);
}

// root ─ T(10,0,0) scale 2 ─ shape
//      ├ billboard facing the viewer ─ T(0,5,0) ─ shape
//      └ shape turned a quarter about z and lifted to z = 3
TEST_F(Geometry, BoundsTransformEveryReferencedVertexAndSubtreesCountAllDescendants) {
  TestMeshScene s;
  addSquareMesh(&s, 1, 0, up, 0, 0xFFFFFFFF, 0, 0);
  const float moved[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 10, 0, 0};
  const float raised[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0};
  const float turned[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 3};
  s.addNode(-1, meshNodeGroup);
  s.addNode(0, meshNodeGroup, meshNoIndex, 0, moved);
  s.addNode(1, meshNodeShape, 0);
  // Given a real transform on purpose: a viewer-facing billboard ignores it and stores the root's
  // identity, as the node 3 checks show.
  s.addNode(0, meshNodeGroup, meshNoIndex, billboardFaceViewer, moved);
  s.addNode(3, meshNodeGroup, meshNoIndex, 0, raised);
  s.addNode(4, meshNodeShape, 0);
  s.addNode(0, meshNodeShape, 0, 0, turned);
  ASSERT_TRUE(buildSceneGeometry(s.finish(), arena, &g, nullptr));
  ASSERT_EQ(g.billboardCount, 1u);
  EXPECT_EQ(g.billboards[0].mode, uint32_t(billboardFaceViewer));
  EXPECT_EQ(g.billboards[0].nodeIndex, 3u);
  EXPECT_EQ(g.billboards[0].subtreeSize, 3u) << "the billboard, its child and its grandchild";
  for (float c : g.billboards[0].axis) EXPECT_EQ(c, 0.0f);
  EXPECT_FLOAT_EQ(g.nodes[3].world[0][0], 1) << "the root's matrix, not its own";
  EXPECT_FLOAT_EQ(g.nodes[3].world[3][0], 0);
  EXPECT_FLOAT_EQ(g.nodes[5].world[3][1], 5);
  EXPECT_FLOAT_EQ(g.nodes[6].world[1][0], -1);
  EXPECT_FLOAT_EQ(g.nodes[6].world[3][2], 3);
  // The scaled square covers x 8 to 12 and y −2 to 2, the raised one y 4 to 6, and the turned one
  // lies at z = 3. Together they give (−1, −2, 0) to (12, 6, 3).
  const float low[3] = {-1, -2, 0}, high[3] = {12, 6, 3};
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(g.boundsMin[k], low[k]) << k;
    EXPECT_FLOAT_EQ(g.boundsMax[k], high[k]) << k;
  }
}

TEST_F(Geometry, BackgroundsListTheirMeshesAndTheSkyColour) {
  TestMeshScene s;
  addSquareMesh(&s, 1, 0, up, 0, 0xFFFFFFFF, 0, 0);
  addSquareMesh(&s, 1, 0, up, 0, 0xFFFFFFFF, 0, 0);
  s.addNode(-1, meshNodeGroup);
  MeshBackground uniform{};
  uniform.uniformSky = 1;
  uniform.skyColor[0] = 0.5f;
  MeshBackground meshes{};
  meshes.meshCount = 2;
  meshes.skyColor[0] = 0.7f;  // the first ring's colour; a sky sphere has no single colour
  // Listed in the order 1, 0, so a result that was sorted, or just counted up, would fail the
  // checks on backgroundParts.
  meshes.meshes[0] = 1;
  meshes.meshes[1] = 0;
  s.backgrounds = {uniform, meshes};
  ASSERT_TRUE(buildSceneGeometry(s.finish(), arena, &g, nullptr));
  ASSERT_EQ(g.backgroundCount, 2u);
  // The file's display colour in linear light: ((0.5 + 0.055) / 1.055)^2.4.
  EXPECT_NEAR(g.backgrounds[0].colour[0], 0.2140411f, 1e-6f);
  EXPECT_FLOAT_EQ(g.backgrounds[0].colour[3], 1.0f);
  EXPECT_EQ(g.backgrounds[0].listCount, 0u);
  for (float c : g.backgrounds[1].colour) EXPECT_EQ(c, 0.0f) << "no single sky colour: all zero";
  // Backgrounds share one list of parts. The uniform sky adds nothing to it, so the second
  // background starts at 0.
  EXPECT_EQ(g.backgrounds[1].firstListIndex, 0u);
  ASSERT_EQ(g.backgrounds[1].listCount, 2u);
  EXPECT_EQ(g.backgroundParts[0], 1u);
  EXPECT_EQ(g.backgroundParts[1], 0u);
}

// The standard decoding, against the 8-bit values whose encodings are tabulated: every byte's
// linear value encodes back to the same byte.
TEST(SrgbToLinear, DecodesEveryByteToTheValueThatEncodesBackToIt) {
  EXPECT_EQ(srgbToLinear(0.0f), 0.0f);
  EXPECT_EQ(srgbToLinear(1.0f), 1.0f);
  EXPECT_EQ(srgbToLinear(-1.0f), 0.0f);
  EXPECT_EQ(srgbToLinear(2.0f), 1.0f);
  // A NaN fails every ordered comparison and can slip through a clamp, so its result of 0 is
  // checked separately from the two out-of-range values.
  EXPECT_EQ(srgbToLinear(__builtin_nanf("")), 0.0f);
  EXPECT_NEAR(srgbToLinear(0.04045f), 0.04045f / 12.92f, 1e-9f);
  for (int byte = 0; byte < 256; ++byte) EXPECT_EQ(int(linearToSrgb8(srgbToLinear(byte / 255.0f))), byte) << byte;
}

// A normal row is the matrix row divided by its squared length: (2, 0, 0) / 4 gives 0.5. For the
// row of zeros that would be 0 / 0, so it must stay zero and not become NaN.
TEST(InstanceRows, ZeroScaledRowsKeepAZeroNormalRow) {
  const float flat[4][3] = {{2, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 2, 3}};
  InstanceRows rows;
  instanceRowsOf(flat, &rows);
  EXPECT_FLOAT_EQ(rows.normal[0][0], 0.5f);
  EXPECT_FLOAT_EQ(rows.normal[1][1], 1.0f);
  for (float c : rows.normal[2]) EXPECT_EQ(c, 0.0f);
  EXPECT_FLOAT_EQ(rows.object[3][2], 3.0f);
}

}  // namespace

namespace {

TEST(NodeVisibility, VrmlNodesKeepTheirFlagsAndOtherKindsShowEveryNode) {
  TestMeshScene s;
  s.addNode(-1, meshNodeGroup);
  s.addNode(0, meshNodeGroup);
  s.nodes[1].visible = 0;
  ModelRecord* vrml = s.finish();
  ASSERT_EQ(sceneNodeCountOf(vrml), 2u);
  // One entry more than the VRML model has nodes; the last 9 must survive the first call. The
  // second model has three nodes, a root and one for each empty solid, and overwrites all three.
  uint8_t flags[3] = {9, 9, 9};
  initialNodeVisibility(vrml, flags);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[2], 9);
  TestStl stl;
  stl.addSolid(0, 0, 0);
  stl.addSolid(0, 0, 0);
  ModelRecord* model = stl.finish(model_kind::asciiStl, 1);
  ASSERT_EQ(sceneNodeCountOf(model), 3u);
  initialNodeVisibility(model, flags);
  // Three visible nodes at 1 each. The values left by the VRML model, 1, 0 and 9, would add up to
  // 10.
  EXPECT_EQ(flags[0] + flags[1] + flags[2], 3);
}

}  // namespace
