// ElevationGrids against a point-by-point reading of their rules, on generated grids: the four
// copies of every point, the copies each quad uses, per-point and per-quad colours and
// normals, given and made texture coordinates, and the flat normals made per quad.
#include <cmath>
#include <random>
#include "mesh/mesh_build.h"
#include "mesh/parametric.h"
#include "mesh/scene_builder.h"
#include "tests/mesh/mesh_test_support.h"

namespace {
// The made normal of a triangle (i0, i1, i2) as the normal accumulation takes it.
P3 triangleNormal(P3 p0, P3 p1, P3 p2) {
  // Both edges start at p2, yet the direction is that of (p1 - p0) x (p2 - p0). For (0,0,0),
  // (0,0,1), (1,0,0) the edges are (-1,0,0) and (-1,0,1), and the normal is (0,1,0).
  P3 a{p0.x - p2.x, p0.y - p2.y, p0.z - p2.z}, b{p1.x - p2.x, p1.y - p2.y, p1.z - p2.z};
  P3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // A triangle without area gives a zero normal instead of a division by zero.
  return l > 0 ? P3{n.x / l, n.y / l, n.z / l} : P3{0, 0, 0};
}
P3 normalised(P3 n) {
  float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  return l > 0 ? P3{n.x / l, n.y / l, n.z / l} : P3{0, 0, 0};
}
}  // namespace

TEST(ElevationGridReference, GeneratedGridsFollowThePointAndQuadRules) {
  std::mt19937 random(9);
  for (int round = 0; round < 1500; ++round) {
    // Two to six points each way, so there is at least one quad and nx - 1 and nz - 1 can be
    // divided by.
    int32_t nx = 2 + int32_t(random() % 5), nz = 2 + int32_t(random() % 5);
    uint32_t n = uint32_t(nx * nz), q = uint32_t((nx - 1) * (nz - 1));
    std::vector<float> heights(n), colours, normals, texCoords;
    // Heights and spacings are small multiples of 0.5 and 0.25, which floats hold exactly, so
    // positions can be compared with same.
    for (float& h : heights) h = float(int(random() % 7) - 3) * 0.5f;
    ElevationGridInput in{};
    in.xDimension = nx, in.zDimension = nz;
    in.xSpacing = float(1 + random() % 3) * 0.5f, in.zSpacing = float(1 + random() % 3) * 0.25f;
    in.heights = heights.data(), in.heightCount = n;
    in.lit = random() % 2;
    if (random() % 3) {
      in.hasColourNode = true;
      in.colourPerVertex = random() % 2;
      // Exactly one colour per point or per quad; a list of the wrong length could be reported,
      // and the test expects no codes.
      colours.resize(3 * (in.colourPerVertex ? n : q));
      for (float& c : colours) c = float(random() % 5) * 0.25f;
      in.colours = colours.data(), in.colourCount = int64_t(colours.size() / 3);
    }
    if (random() % 2) {
      in.hasNormalNode = true;
      in.normalPerVertex = random() % 2;
      normals.resize(3 * (in.normalPerVertex ? n : q));
      // Components from -2 to 2 include zero and unnormalised normals, which must come through
      // unchanged.
      for (float& c : normals) c = float(int(random() % 5) - 2);
      in.normals = normals.data(), in.normalCount = int64_t(normals.size() / 3);
    }
    if (random() % 2) {
      in.hasTexCoordNode = true;
      texCoords.resize(2 * n);
      for (float& c : texCoords) c = float(random() % 9) * 0.125f;
      in.texCoords = texCoords.data(), in.texCoordCount = n;
    }
    uint8_t ccw = random() % 2;
    RecordingSink seen;
    bool build = false;
    // Has to run before the build: the bindings and useTexCoords, which the checks below read, are
    // not set by this test but are read from in after this call.
    ASSERT_TRUE(checkElevationGrid(&in, &seen.sink, &build));
    ASSERT_TRUE(build && seen.codes().empty()) << "round " << round;
    ArenaHolder a;
    Mesh mesh = emptyMesh();
    // The winding is taken from the mesh, so it is set before the build, which must leave it as it
    // was.
    mesh.counterClockwise = ccw;
    ASSERT_TRUE(buildElevationGrid(&mesh, in, a.arena, nullptr));
    ASSERT_EQ(+mesh.vertexCount, 4 * n);
    ASSERT_EQ(+mesh.indexCount, 6 * q);
    EXPECT_EQ(+mesh.counterClockwise, ccw);

    // i is a quad number or a point number, depending on the binding. One colour becomes the
    // ambient, diffuse, specular and emissive words.
    auto colourWords = [&](uint32_t i, uint32_t words[4]) {
      colourPattern(colourWord(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]), in.lit, words);
    };
    // Heights are stored row by row along x, nx to a row.
    auto point = [&](uint32_t x, uint32_t z) {
      return P3{float(x) * in.xSpacing, heights[z * nx + x], float(z) * in.zSpacing};
    };
    std::vector<uint32_t> triangles;
    std::vector<P3> madeNormal(4 * n, P3{0, 0, 0});
    // Copies on the border that no quad uses stay false, and their made normals are not checked.
    std::vector<bool> used(4 * n, false);
    uint32_t quad = 0;
    for (uint32_t z = 1; z < uint32_t(nz); ++z)
      for (uint32_t x = 0; x + 1 < uint32_t(nx); ++x, ++quad) {
        // Copy 0 to 3 of a point tells which corner of a quad it serves, so no two quads share a
        // vertex and per-quad values fit in vertices. With nx = 3, x = 0, z = 1 the corners are
        // p00 = 0, p10 = 5, p01 = 14 and p11 = 19.
        uint32_t p00 = 4 * ((z - 1) * nx + x), p10 = 4 * ((z - 1) * nx + x + 1) + 1;
        uint32_t p01 = 4 * (z * nx + x) + 2, p11 = 4 * (z * nx + x + 1) + 3;
        // The diagonal runs from p01 to p10, giving (0, 14, 5) and (14, 19, 5) in that example.
        for (uint32_t i : {p00, p01, p10, p01, p11, p10}) triangles.push_back(i);
        P3 a0 = triangleNormal(point(x, z - 1), point(x, z), point(x + 1, z - 1));
        P3 a1 = triangleNormal(point(x, z), point(x + 1, z), point(x + 1, z - 1));
        madeNormal[p00] = a0;
        madeNormal[p11] = a1;
        // The two corners on the diagonal belong to both triangles and take the sum of the unit
        // normals, so area carries no weight.
        madeNormal[p01] = madeNormal[p10] = normalised({a0.x + a1.x, a0.y + a1.y, a0.z + a1.z});
        for (uint32_t corner : {p00, p10, p01, p11}) {
          used[corner] = true;
          const MeshVertex& v = mesh.vertices[corner];
          if (in.colourBinding == bindPerFace) {
            uint32_t w[4];
            colourWords(quad, w);
            EXPECT_EQ(+v.ambient, w[0]);
            EXPECT_EQ(+v.diffuse, w[1]);
            EXPECT_EQ(+v.specular, w[2]);
            EXPECT_EQ(+v.emissive, w[3]) << "round " << round;
          }
          if (in.normalBinding == bindPerFace)
            EXPECT_TRUE(same(normalOf(mesh, corner), {normals[3 * quad], normals[3 * quad + 1], normals[3 * quad + 2]}))
                << "round " << round;
        }
      }
    // The index order is the same for both windings; the flag and the made normals carry the
    // difference.
    EXPECT_EQ(indicesOf(mesh), triangles) << "round " << round;
    for (uint32_t z = 0; z < uint32_t(nz); ++z)
      for (uint32_t x = 0; x < uint32_t(nx); ++x) {
        uint32_t p = z * nx + x;
        for (uint32_t k = 0; k < 4; ++k) {
          uint32_t i = 4 * p + k;
          const MeshVertex& v = mesh.vertices[i];
          ASSERT_TRUE(same(positionOf(mesh, i), point(x, z))) << "round " << round << " vertex " << i;
          float s = in.useTexCoords ? texCoords[2 * p] : float(x) / float(nx - 1);
          float t = in.useTexCoords ? texCoords[2 * p + 1] : float(z) / float(nz - 1);
          EXPECT_EQ(+v.texCoord[0], s);
          EXPECT_EQ(+v.texCoord[1], t);
          // Per-quad colours were checked in the quad loop, where the quad number is known.
          if (in.colourBinding != bindPerFace) {
            // Without colours the words are white, with 0x08 in the top byte of the specular one.
            uint32_t w[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x08FFFFFFu, 0xFFFFFFFFu};
            if (in.colourBinding == bindPerVertex) colourWords(p, w);
            EXPECT_EQ(+v.ambient, w[0]);
            EXPECT_EQ(+v.diffuse, w[1]);
            EXPECT_EQ(+v.specular, w[2]);
            EXPECT_EQ(+v.emissive, w[3]) << "round " << round << " vertex " << i;
          }
          if (in.normalBinding == bindPerVertex) {
            EXPECT_TRUE(same(normalOf(mesh, i), {normals[3 * p], normals[3 * p + 1], normals[3 * p + 2]}));
          } else if (in.normalBinding == 0 && used[i]) {
            // Made normals face the front side: a clockwise grid turns them round.
            P3 want = madeNormal[i];
            if (!ccw) want = {-want.x, -want.y, -want.z};
            EXPECT_TRUE(near(normalOf(mesh, i), want, 1e-6f))
                << "round " << round << " vertex " << i << " " << normalOf(mesh, i) << " want " << want;
          }
        }
      }
  }
}
