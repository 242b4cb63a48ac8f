/*
 * Tests how extrusions and elevation grids are checked and then built. An input first goes through
 * a check, which reports to the sink, may correct the input in place and gives two answers:
 * whether to go on at all, and whether this shape yields a mesh. The helpers here build into the
 * arena only when both are true. The tests compare vertices, indices and codes with values worked
 * out by hand, and repeat the reported cases with a sink that answers stop.
 */
#include <cmath>
#include <limits>
#include "mesh/mesh_build.h"
#include "mesh/mesh_codes.h"
#include "mesh/parametric.h"
#include "mesh/scene_builder.h"
#include "tests/mesh/mesh_test_support.h"

namespace {

ExtrusionInput absentExtrusion() {
  ExtrusionInput in{};
  // -1 stands for a list that is not given, so the default applies. That differs from 0, a list
  // given but empty, which is reported for orientations.
  in.crossSectionCount = in.spineCount = in.orientationCount = in.scaleCount = -1;
  in.beginCap = in.endCap = true;
  return in;
}

// A checked node, built into a mesh with the given bytes; the mesh stays empty when ignored.
struct Built {
  Mesh mesh = emptyMesh();
  // go is false when the sink answered stop; build is false when the shape is dropped but the work
  // goes on.
  bool go = false, build = false;
};

// The input is a copy because checkExtrusion may rewrite it, and the build must get the rewritten
// one. The winding flag is set before the build, as the direction of the normals depends on it.
Built extrude(ExtrusionInput in, Arena arena, DiagnosticSink* sink, uint8_t ccw = 1) {
  Built e;
  e.mesh.counterClockwise = ccw;
  e.go = checkExtrusion(&in, sink, &e.build);
  if (e.go && e.build) {
    EXPECT_TRUE(buildExtrusion(&e.mesh, in, arena, sink));
  }
  return e;
}

// The input keeps only a pointer to the heights, so the vector must outlive it. heightCount is the
// vector's real length, not nx × nz, so that a test can pass too few or too many.
ElevationGridInput grid(int32_t nx, int32_t nz, const std::vector<float>& heights) {
  ElevationGridInput in{};
  in.xDimension = nx;
  in.zDimension = nz;
  in.xSpacing = in.zSpacing = 1;
  in.heights = heights.data();
  in.heightCount = int64_t(heights.size());
  in.colourCount = in.normalCount = in.texCoordCount = -1;
  in.colourPerVertex = in.normalPerVertex = true;
  in.lit = true;
  return in;
}

Built elevate(ElevationGridInput in, Arena arena, DiagnosticSink* sink, uint8_t ccw = 1) {
  Built g;
  g.mesh.counterClockwise = ccw;
  g.go = checkElevationGrid(&in, sink, &g.build);
  if (g.go && g.build) {
    EXPECT_TRUE(buildElevationGrid(&g.mesh, in, arena, sink));
  }
  return g;
}

}  // namespace

TEST(Extrusion, DefaultsMakeACappedSquarePrism) {
  ArenaHolder a;
  RecordingSink seen;
  Built e = extrude(absentExtrusion(), a.arena, &seen.sink);
  ASSERT_TRUE(e.build);
  EXPECT_TRUE(seen.codes().empty());
  // Two spine points with five section points each give 10 side vertices, and each cap has 5 more
  // of its own. Triangles are 4 quads × 2 for the sides and 3 per cap: 8 + 6 = 14.
  EXPECT_EQ(+e.mesh.vertexCount, 20u);
  EXPECT_EQ(+e.mesh.indexCount, 3u * 14);
  const Mesh& m = e.mesh;
  EXPECT_TRUE(same(positionOf(m, 0), {1, 0, 1}));
  EXPECT_TRUE(same(positionOf(m, 1), {1, 0, -1}));
  // Side vertices are numbered 5 × spine point + section point, so 7 is section point 2 at the
  // top.
  EXPECT_TRUE(same(positionOf(m, 7), {-1, 1, -1}));
  EXPECT_EQ(m.vertices[1].texCoord[0], 0.25f);
  EXPECT_EQ(m.vertices[1].texCoord[1], 0.0f);
  EXPECT_EQ(m.vertices[9].texCoord[0], 1.0f);
  EXPECT_EQ(m.vertices[9].texCoord[1], 1.0f);
  std::vector<uint32_t> indices = indicesOf(m);
  EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.begin() + 6), (std::vector<uint32_t>{0, 1, 5, 5, 1, 6}));
  // Caps: fans from the first cross-section point; the begin cap's winding is reversed.
  EXPECT_EQ(std::vector<uint32_t>(indices.begin() + 24, indices.end()),
            (std::vector<uint32_t>{10, 12, 11, 10, 13, 12, 10, 14, 13, 15, 16, 17, 15, 17, 18, 15, 18, 19}));
  // Caps repeat the side positions in separate vertices (12 = 10 + 2 matches 2), so the edge
  // between cap and side keeps two different normals.
  EXPECT_TRUE(same(positionOf(m, 12), positionOf(m, 2)));
  EXPECT_TRUE(same(positionOf(m, 17), positionOf(m, 7)));
  EXPECT_EQ(m.vertices[12].texCoord[0], -1.0f);  // ((x - xmax) / w, (z - zmax) / w)
  EXPECT_EQ(m.vertices[12].texCoord[1], -1.0f);
  // Smooth sides: a corner of the square sums the unit normals of its triangles (two on the
  // +X face, one on the -Z face for vertex 1; the reverse for vertex 6); the seam vertex keeps one face.
  float r = 1 / std::sqrt(5.0f);
  EXPECT_TRUE(near(normalOf(m, 1), {2 * r, 0, -r}, 1e-6f)) << normalOf(m, 1);
  EXPECT_TRUE(near(normalOf(m, 6), {r, 0, -2 * r}, 1e-6f)) << normalOf(m, 6);
  EXPECT_TRUE(near(normalOf(m, 0), {1, 0, 0}, 1e-6f)) << normalOf(m, 0);
  EXPECT_TRUE(near(normalOf(m, 12), {0, -1, 0}, 1e-6f)) << normalOf(m, 12);
  EXPECT_TRUE(near(normalOf(m, 17), {0, 1, 0}, 1e-6f)) << normalOf(m, 17);
  EXPECT_EQ(+m.vertices[3].specular, 0x08FFFFFFu);
  EXPECT_EQ(+m.vertices[3].emissive, 0xFFFFFFFFu);
}

TEST(Extrusion, ClockwiseNormalsPointToTheFrontSide) {
  ArenaHolder a;
  Built e = extrude(absentExtrusion(), a.arena, nullptr, 0);
  EXPECT_EQ(+e.mesh.counterClockwise, 0);
  EXPECT_EQ(+e.mesh.solid, 1);
  // With the flag at 0 the normals of the same prism are negated: (1, 0, 0) becomes (-1, 0, 0).
  EXPECT_TRUE(near(normalOf(e.mesh, 0), {-1, 0, 0}, 1e-6f)) << normalOf(e.mesh, 0);
  EXPECT_TRUE(near(normalOf(e.mesh, 17), {0, -1, 0}, 1e-6f)) << normalOf(e.mesh, 17);
}

TEST(Extrusion, SpineAlongXPutsTheCrossSectionInTheYZPlane) {
  ArenaHolder a;
  const float spine[6] = {0, 0, 0, 3, 0, 0};
  ExtrusionInput in = absentExtrusion();
  in.spine = spine;
  in.spineCount = 2;
  Built e = extrude(in, a.arena, nullptr);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(positionOf(e.mesh, i).x, i < 5 ? 0.0f : 3.0f) << i;
  // The frame's Y is the spine, +X, and its Z stays +Z, so its X = Y × Z = (0, -1, 0). Section
  // point (1, 1) is then X + Z = (0, -1, 1).
  EXPECT_TRUE(near(positionOf(e.mesh, 0), {0, -1, 1}, 1e-6f)) << positionOf(e.mesh, 0);
}

TEST(Extrusion, FallbackFrameUsesTheAngleBetweenYAndTheSpine) {
  ArenaHolder a;
  // The spine rises along (0, 1, 2): the frame's Z must be perpendicular to it.
  const float spine[6] = {0, 0, 0, 0, 1, 2};
  const float section[4] = {0, 1, 1, 1};
  ExtrusionInput in = absentExtrusion();
  in.spine = spine;
  in.spineCount = 2;
  in.crossSection = section;
  in.crossSectionCount = 2;
  Built e = extrude(in, a.arena, nullptr);
  ASSERT_EQ(+e.mesh.vertexCount, 4u);
  float r = 1 / std::sqrt(5.0f);
  P3 z = positionOf(e.mesh, 0);  // cross-section point (0, 1) lies on the frame's Z
  // Turning Y onto (0, 1, 2) / √5 is a turn about the X axis with cosine 1/√5 and sine 2/√5, which
  // takes Z to (0, -2, 1) / √5.
  EXPECT_TRUE(near(z, {0, -2 * r, r}, 2e-6f)) << z;
  EXPECT_NEAR(z.y * 1 + z.z * 2, 0.0f, 4e-6f);
  P3 xz = positionOf(e.mesh, 1);  // (1, 1) = X + Z with X = Y × Z = (1, 0, 0)
  EXPECT_TRUE(near(xz, {1, -2 * r, r}, 2e-6f)) << xz;
}

TEST(Extrusion, ClosedSpineUsesOneFrameAtBothEnds) {
  ArenaHolder a;
  // The last point repeats the first, which closes the spine. Its two end sections must then match
  // exactly, or the tube would not join.
  const float spine[15] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0};
  ExtrusionInput in = absentExtrusion();
  in.spine = spine;
  in.spineCount = 5;
  Built e = extrude(in, a.arena, nullptr);
  ASSERT_EQ(+e.mesh.vertexCount, 5u * 5 + 10);
  for (uint32_t j = 0; j < 5; ++j) EXPECT_TRUE(same(positionOf(e.mesh, j), positionOf(e.mesh, 20 + j))) << j;
  // Guards the loop above, which would also pass if each cross-section had collapsed into a point.
  EXPECT_FALSE(same(positionOf(e.mesh, 0), positionOf(e.mesh, 1)));
}

TEST(Extrusion, TwoCrossSectionPointsHaveNoCaps) {
  ArenaHolder a;
  const float section[4] = {-1, 0, 1, 0};
  ExtrusionInput in = absentExtrusion();
  in.crossSection = section;
  in.crossSectionCount = 2;
  Built e = extrude(in, a.arena, nullptr);
  // Both caps are asked for, but two points enclose no area: only the 2 × 2 side vertices and one
  // quad remain.
  EXPECT_EQ(+e.mesh.vertexCount, 4u);
  EXPECT_EQ(+e.mesh.indexCount, 6u);
}

TEST(Extrusion, OrientationAndScaleCounts) {
  ArenaHolder a;
  const float spine[9] = {0, 0, 0, 0, 1, 0, 0, 2, 0};
  const float quarterAboutY[8] = {0, 1, 0, 1.57079633f, 0, 1, 0, 1.57079633f};
  const float doubled[4] = {2, 2, 2, 2};
  struct Case {
    const char* name;
    int64_t orientations, scales;
    std::vector<uint32_t> codes;
    P3 vertex10;  // the first cross-section point (1, 1) on the third spine point
  };
  // A list shorter than the spine is reported and the third point stays at (1, 2, 1). A single
  // entry reaches that point too: the quarter turn about Y takes (1, 1) to (1, -1), and the scale
  // doubles x and z but not the spine's own y of 2.
  const Case cases[] = {
      {"two orientations for three points", 2, -1, {meshcode::extrusionOrientationTooShort}, {1, 2, 1}},
      {"one orientation for every point", 1, -1, {}, {1, 2, -1}},
      {"an empty orientation list", 0, -1, {meshcode::extrusionOrientationTooShort}, {1, 2, 1}},
      {"two scales for three points", -1, 2, {meshcode::extrusionScaleTooShort}, {1, 2, 1}},
      {"one scale for every point", -1, 1, {}, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    RecordingSink seen;
    ExtrusionInput in = absentExtrusion();
    in.spine = spine;
    in.spineCount = 3;
    in.orientation = quarterAboutY;
    in.orientationCount = c.orientations;
    in.scale = doubled;
    in.scaleCount = c.scales;
    Built e = extrude(in, a.arena, &seen.sink);
    ASSERT_TRUE(e.build) << c.name;
    EXPECT_EQ(seen.codes(), c.codes) << c.name;
    EXPECT_TRUE(near(positionOf(e.mesh, 10), c.vertex10, 1e-6f)) << c.name << " " << positionOf(e.mesh, 10);
  }
}

TEST(Extrusion, ChecksAndLimits) {
  const float one[2] = {0, 0};
  const float spine3[3] = {0, 0, 0};
  struct Case {
    const char* name;
    int64_t sectionCount, spineCount;
    float crease;
    bool creaseGiven;
    std::vector<uint32_t> codes;
    bool build;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 2^16 × 2^15 is 2^31, one past the largest int32_t, and a count of 2^32 does not fit in 32 bits
  // at all, so the check has to work in 64 bits. Passing the conformance limit or a bad crease
  // angle is only reported, and the shape is still built.
  const Case cases[] = {
      {"one cross-section point", 1, -1, 0, false, {meshcode::crossSectionTooShort}, false},
      {"one spine point", -1, 1, 0, false, {meshcode::spineTooShort}, false},
      {"2^31 vertices", 1 << 16, 1 << 15, 0, false, {meshcode::extrusionTooManyVertices}, false},
      {"2^32 cross-section points", 1ll << 32, 2, 0, false, {meshcode::extrusionTooManyVertices}, false},
      {"past the conformance limit", 2501, 2, 0, false, {meshcode::extrusionPastConformance}, true},
      {"crease angle too big", -1, -1, 4, true, {meshcode::creaseAngleOutOfRange}, true},
      {"crease angle negative", -1, -1, -0.5f, true, {meshcode::creaseAngleOutOfRange}, true},
      {"crease angle not a number", -1, -1, nan, true, {meshcode::creaseAngleOutOfRange}, true},
      {"crease angle pi", -1, -1, 3.14159265f, true, {}, true},
  };
  std::vector<float> bigSection(2 * 2501, 0.0f);
  const float spine[6] = {0, 0, 0, 0, 1, 0};
  for (const Case& c : cases) {
    RecordingSink seen;
    ExtrusionInput in = absentExtrusion();
    in.crossSectionCount = c.sectionCount;
    // The huge counts are larger than these small arrays, so this test calls checkExtrusion alone,
    // and the check must reject them without reading the points.
    in.crossSection = c.sectionCount == 2501 ? bigSection.data() : c.sectionCount >= 0 ? one : nullptr;
    in.spineCount = c.spineCount;
    in.spine = c.spineCount == 1 ? spine3 : c.spineCount >= 0 ? spine : nullptr;
    in.creaseAngle = c.crease;
    in.creaseAngleGiven = c.creaseGiven;
    bool build = false;
    // True even for a rejected shape: false is kept for a stop answer.
    EXPECT_TRUE(checkExtrusion(&in, &seen.sink, &build)) << c.name;
    EXPECT_EQ(build, c.build) << c.name;
    EXPECT_EQ(seen.codes(), c.codes) << c.name;
    if (c.creaseGiven && !c.codes.empty()) {
      // A bad crease angle is replaced by 0 in the input itself, so a later build would use 0.
      EXPECT_EQ(in.creaseAngle, 0.0f) << c.name;
    }
    seen.reports.clear();
    if (c.codes.empty()) continue;
    // Second round, with the sink answering stop to the code just seen. The input is made anew
    // because the first check may have changed it: a crease angle already set to 0 would raise no
    // report.
    seen.stopAt = c.codes[0];
    in = absentExtrusion();
    in.crossSectionCount = c.sectionCount;
    in.crossSection = c.sectionCount == 2501 ? bigSection.data() : c.sectionCount >= 0 ? one : nullptr;
    in.spineCount = c.spineCount;
    in.spine = c.spineCount == 1 ? spine3 : c.spineCount >= 0 ? spine : nullptr;
    in.creaseAngle = c.crease;
    in.creaseAngleGiven = c.creaseGiven;
    EXPECT_FALSE(checkExtrusion(&in, &seen.sink, &build)) << c.name << " with a stop answer";
  }
}

TEST(ElevationGrid, TwoByTwoUsesOneCopyOfEachPointPerQuad) {
  ArenaHolder a;
  RecordingSink seen;
  const std::vector<float> heights = {0, 0, 0, 0};
  Built g = elevate(grid(2, 2, heights), a.arena, &seen.sink);
  EXPECT_TRUE(seen.codes().empty());
  // Each of the 4 points has 4 copies, at 4 × point + copy. The copy number is the point's corner
  // in the quad, so this quad uses vertices 0, 5, 10 and 15. The order 0, 10, 5 is
  // counter-clockwise seen from above, hence the +Y normals.
  EXPECT_EQ(+g.mesh.vertexCount, 16u);
  EXPECT_EQ(indicesOf(g.mesh), (std::vector<uint32_t>{0, 10, 5, 10, 15, 5}));
  for (uint32_t i : {0u, 5u, 10u, 15u}) EXPECT_TRUE(same(normalOf(g.mesh, i), {0, 1, 0})) << i;
  EXPECT_TRUE(same(positionOf(g.mesh, 4), {1, 0, 0}));
  EXPECT_TRUE(same(positionOf(g.mesh, 7), {1, 0, 0}));
  EXPECT_TRUE(same(positionOf(g.mesh, 8), {0, 0, 1}));
  EXPECT_EQ(g.mesh.vertices[13].texCoord[0], 1.0f);
  EXPECT_EQ(g.mesh.vertices[13].texCoord[1], 1.0f);
}

TEST(ElevationGrid, PerQuadColoursAndNormals) {
  ArenaHolder a;
  const std::vector<float> heights = {0, 0, 0, 0, 0, 0};
  const float colours[6] = {1, 0, 0, 0, 0, 1};
  const float normals[6] = {1, 0, 0, 0, 0, 1};
  ElevationGridInput in = grid(3, 2, heights);
  in.hasColourNode = true;
  in.colours = colours;
  in.colourCount = 2;
  in.colourPerVertex = false;
  in.hasNormalNode = true;
  in.normals = normals;
  in.normalCount = 2;
  in.normalPerVertex = false;
  Built g = elevate(in, a.arena, nullptr);
  // Point 1 lies in both quads, and its copies let it hold two colours: vertex 5 is red for quad 0
  // and vertex 4 blue for quad 1.
  ASSERT_EQ(+g.mesh.vertexCount, 24u);
  // Quad 0: copy 0 of point 0, copy 1 of point 1, copy 2 of point 3, copy 3 of point 4.
  for (uint32_t v : {0u, 5u, 14u, 19u}) {
    EXPECT_EQ(+g.mesh.vertices[v].diffuse, 0xFF0000FFu) << v;
    EXPECT_TRUE(same(normalOf(g.mesh, v), {1, 0, 0})) << v;
  }
  for (uint32_t v : {4u, 9u, 18u, 23u}) {
    EXPECT_EQ(+g.mesh.vertices[v].diffuse, 0xFFFF0000u) << v;
    EXPECT_TRUE(same(normalOf(g.mesh, v), {0, 0, 1})) << v;
  }
  in.lit = false;
  g = elevate(in, a.arena, nullptr);
  EXPECT_EQ(+g.mesh.vertices[0].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(+g.mesh.vertices[0].emissive, 0xFF0000FFu);
}

TEST(ElevationGrid, PerPointAttributesAndSlopedNormals) {
  ArenaHolder a;
  const std::vector<float> heights = {0, 1, 0, 1};  // rises along +X
  const float colours[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  const float texCoords[8] = {0.5f, 0.5f, 1, 0, 0, 1, 2, 2};
  ElevationGridInput in = grid(2, 2, heights);
  in.hasColourNode = true;
  in.colours = colours;
  in.colourCount = 4;
  in.hasTexCoordNode = true;
  in.texCoords = texCoords;
  in.texCoordCount = 4;
  Built g = elevate(in, a.arena, nullptr);
  EXPECT_EQ(+g.mesh.vertices[5].diffuse, 0xFF00FF00u);  // point 1 in every copy
  EXPECT_EQ(+g.mesh.vertices[6].diffuse, 0xFF00FF00u);
  EXPECT_EQ(g.mesh.vertices[15].texCoord[0], 2.0f);
  float h = 1 / std::sqrt(2.0f);
  // One unit up for one unit along X gives the slope direction (1, 1, 0), and the upward normal
  // across it is (-1, 1, 0) / √2.
  for (uint32_t v : {0u, 5u, 10u, 15u}) EXPECT_TRUE(near(normalOf(g.mesh, v), {-h, h, 0}, 1e-6f)) << v;
  g = elevate(in, a.arena, nullptr, 0);
  EXPECT_TRUE(near(normalOf(g.mesh, 0), {h, -h, 0}, 1e-6f)) << normalOf(g.mesh, 0);
}

TEST(ElevationGrid, ChecksAndLimits) {
  struct Case {
    const char* name;
    ElevationGridInput in;
    std::vector<uint32_t> codes;
    bool build;
  };
  const std::vector<float> four(4, 0.0f), five(5, 0.0f), three(3, 0.0f), many(20000, 0.0f);
  // Fifteen floats cover the longest counts used below: 5 colours or normals of 3 floats, or 7
  // texture coordinates of 2.
  const float colours[15] = {};
  auto with = [](ElevationGridInput in, auto change) {
    change(in);
    return in;
  };
  // Lists that are too short drop the shape; ones too long are reported and it is still built. The
  // needed length varies: a 2 × 2 grid has 4 points but one quad, so 2 per-quad colours are one
  // too many. A dimension of 1 leaves (1 - 1) × 3 = 0 quads, which is no error.
  const Case cases[] = {
      {"good", grid(2, 2, four), {}, true},
      {"one column: no quads, no diagnostic", grid(1, 4, four), {}, false},
      {"negative", grid(-1, 2, four), {meshcode::gridNegativeDimensions}, false},
      {"too many points", grid(1 << 16, 1 << 15, four), {meshcode::gridTooManyVertices}, false},
      {"past the conformance limit", grid(200, 100, many), {meshcode::gridPastConformance}, true},
      {"zero spacing", with(grid(2, 2, four), [](auto& in) { in.xSpacing = 0; }), {meshcode::gridBadSpacing}, false},
      {"infinite spacing",
       with(grid(2, 2, four), [](auto& in) { in.zSpacing = std::numeric_limits<float>::infinity(); }),
       {meshcode::gridBadSpacing}, false},
      {"heights short", grid(2, 2, three), {meshcode::gridHeightTooShort}, false},
      {"heights long", grid(2, 2, five), {meshcode::gridHeightTooLong}, true},
      {"colours short",
       with(grid(2, 2, four), [&](auto& in) { in.hasColourNode = true, in.colours = colours, in.colourCount = 3; }),
       {meshcode::gridColourTooShort}, false},
      {"colours long",
       with(grid(2, 2, four), [&](auto& in) { in.hasColourNode = true, in.colours = colours, in.colourCount = 5; }),
       {meshcode::gridColourTooLong}, true},
      {"per-quad colours long",
       with(grid(2, 2, four),
            [&](auto& in) { in.hasColourNode = true, in.colours = colours, in.colourCount = 2, in.colourPerVertex = false; }),
       {meshcode::gridColourTooLong}, true},
      {"a Color node without colours", with(grid(2, 2, four), [&](auto& in) { in.hasColourNode = true; }), {}, true},
      {"normals short",
       with(grid(2, 2, four), [&](auto& in) { in.hasNormalNode = true, in.normals = colours, in.normalCount = 0; }),
       {meshcode::gridNormalTooShort}, false},
      {"normals long",
       with(grid(2, 2, four), [&](auto& in) { in.hasNormalNode = true, in.normals = colours, in.normalCount = 5; }),
       {meshcode::gridNormalTooLong}, true},
      {"texture coordinates short",
       with(grid(2, 2, four), [&](auto& in) { in.hasTexCoordNode = true, in.texCoords = colours, in.texCoordCount = 1; }),
       {meshcode::gridTexCoordTooShort}, false},
      {"texture coordinates long",
       with(grid(2, 2, four), [&](auto& in) { in.hasTexCoordNode = true, in.texCoords = colours, in.texCoordCount = 7; }),
       {meshcode::gridTexCoordTooLong}, true},
      {"crease angle", with(grid(2, 2, four), [](auto& in) { in.creaseAngle = 5, in.creaseAngleGiven = true; }),
       {meshcode::creaseAngleOutOfRange}, true},
  };
  for (const Case& c : cases) {
    ArenaHolder a;
    RecordingSink seen;
    Built g = elevate(c.in, a.arena, &seen.sink);
    EXPECT_TRUE(g.go) << c.name;
    EXPECT_EQ(g.build, c.build) << c.name;
    EXPECT_EQ(seen.codes(), c.codes) << c.name;
    if (!c.build) {
      EXPECT_EQ(+g.mesh.vertexCount, 0u) << c.name;
    }
    if (c.codes.empty()) continue;
    // elevate takes c.in by value, so the row is still unchanged for this second run.
    seen.stopAt = c.codes[0];
    EXPECT_FALSE(elevate(c.in, a.arena, &seen.sink).go) << c.name << " with a stop answer";
  }
  ArenaHolder a;
  // Past the conformance limit and with no sink to report to, the grid is still built. It has 4 ×
  // 20000 = 80000 vertices, more than 16-bit indices could address.
  Built big = elevate(grid(200, 100, many), a.arena, nullptr);
  EXPECT_EQ(+big.mesh.vertexCount, 80000u);
  EXPECT_EQ(+big.mesh.indexCount, 6u * 199 * 99);
}

TEST(Extrusion, CrossSectionsStayPerpendicularToACurvedSpine) {
  ArenaHolder a;
  // A helix: every interior frame's Y is the chord through the neighbours, its Z the bend.
  std::vector<float> spine;
  for (int i = 0; i < 12; ++i) {
    float angle = 0.5f * i;
    spine.insert(spine.end(), {std::cos(angle), 0.3f * i, std::sin(angle)});
  }
  ExtrusionInput in = absentExtrusion();
  in.spine = spine.data();
  in.spineCount = 12;
  in.beginCap = in.endCap = false;
  Built e = extrude(in, a.arena, nullptr);
  ASSERT_EQ(e.mesh.vertexCount, 60u);
  auto at = [&](int i) { return P3{spine[3 * i], spine[3 * i + 1], spine[3 * i + 2]}; };
  for (int i = 1; i < 11; ++i) {
    P3 before = at(i - 1), after = at(i + 1), centre = at(i);
    P3 y = {after.x - before.x, after.y - before.y, after.z - before.z};
    float ly = std::sqrt(y.x * y.x + y.y * y.y + y.z * y.z);
    for (int j = 0; j < 5; ++j) {
      P3 v = positionOf(e.mesh, uint32_t(5 * i + j));
      P3 d = {v.x - centre.x, v.y - centre.y, v.z - centre.z};
      // Dividing by the chord's length turns the dot product into a distance from the
      // perpendicular plane, so the tolerance does not depend on the point spacing.
      EXPECT_NEAR((d.x * y.x + d.y * y.y + d.z * y.z) / ly, 0.0f, 2e-6f) << i << " " << j;
      EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 2.0f, 2e-5f) << i << " " << j;  // (±1, ±1) keeps √2
    }
  }
}
