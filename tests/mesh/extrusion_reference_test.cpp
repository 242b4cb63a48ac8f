// Extrusions against a point-by-point reading of their rules, on generated spines (straight,
// bent, closed, with repeated and collinear points), cross-sections, orientations and scales:
// every ring position, texture coordinate, cap and triangle.
#include <cmath>
#include <random>
#include "foundation/numeric.h"
#include "mesh/mesh_build.h"
#include "mesh/parametric.h"
#include "mesh/scene_builder.h"
#include "tests/mesh/mesh_test_support.h"

namespace {
// Must stay three floats without padding, because the spine is handed over as a float array
// through &spine[0].x.
struct V {
  float x, y, z;
};
V sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V crossOf(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dotOf(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float lengthOfV(V a) { return std::sqrt(dotOf(a, a)); }
bool passes(V a) { return isUsableVector(a.x, a.y, a.z); }
// A vector that fails the test becomes zero, so its length is not used as a divisor.
V unit(V a) {
  float l = lengthOfV(a);
  return passes(a) ? V{a.x / l, a.y / l, a.z / l} : V{0, 0, 0};
}

// Rows of the rotation about a unit axis by a binary angle (row-vector convention).
void rows(V axis, uint32_t angle, float m[3][3]) {
  // Row i is where axis i goes. A quarter turn about +Z has c = 0, s = 1, t = 1, so row 0 is (0,
  // 1, 0): +X turns to +Y.
  CosSin cs = binarySinCos(angle);
  float c = cs.cosine, s = cs.sine, t = 1 - c, x = axis.x, y = axis.y, z = axis.z;
  float r[3][3] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y},
                   {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
                   {t * x * z + s * y, t * y * z - s * x, t * z * z + c}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}
uint32_t binaryOf(float radians) {
  // The signed step makes negative angles wrap modulo 2^32, where casting a negative double
  // straight to unsigned is undefined: -1 gives 4294967296 - 683565248 = 3611402048.
  return uint32_t(uint64_t(int64_t(std::nearbyint(double(radians * 683565248.0f)))));
}

struct Ring {
  std::vector<V> positions;
  std::vector<float> s;
  float t;
};

// Works out a Y and Z axis for each spine point first, then places the rings in spine order, since
// each ring depends on the frame before it. Returns the positions ring after ring and appends one
// entry per position to texS and texT.
std::vector<V> referencePositions(const std::vector<V>& spine, const std::vector<float>& section,
                                  const std::vector<float>& orientation, const std::vector<float>& scale,
                                  std::vector<float>* texS, std::vector<float>* texT) {
  size_t s = spine.size(), c = section.size() / 2;
  // The Z axis for spines that never bend. It is +Z turned with the first segment away from +Y; a
  // vertical first segment gives no turning axis and leaves +Z as it is.
  V fallback{0, 0, 1};
  V d = sub(spine[1], spine[0]);
  V yd = crossOf({0, 1, 0}, d);
  if (lengthOfV(yd) >= 8.131516e-20f) {
    float m[3][3];
    float l = lengthOfV(yd);
    rows({yd.x / l, yd.y / l, yd.z / l}, binaryAtan2(d.y, l), m);
    fallback = {m[2][0], m[2][1], m[2][2]};
  }
  std::vector<V> Y(s), Z(s);
  bool anyPassed = false;
  V last = fallback;
  for (size_t i = 1; i + 1 < s; ++i) {
    // Inner points take Y from the previous to the next point and Z across the bend. For (0,0,0),
    // (0,1,0), (1,1,0) the middle has Y = (1,1,0) and Z = (0,0,-1).
    Y[i] = sub(spine[i + 1], spine[i - 1]);
    V z = crossOf(sub(spine[i + 1], spine[i]), sub(spine[i - 1], spine[i]));
    if (passes(z)) {
      // The first usable Z also goes back to the inner points before it; later points without a
      // bend keep the last usable one.
      if (!anyPassed)
        for (size_t k = 1; k < i; ++k) Z[k] = z;
      anyPassed = true;
      last = z;
    }
    Z[i] = last;
  }
  V a = spine[0], b = spine[s - 1];
  // Exact comparison: a closed spine repeats its first point bit for bit.
  if (a.x == b.x && a.y == b.y && a.z == b.z) {
    // Both ends of a closed spine share one frame, taken from the second and the second-last
    // point, as the last repeats the first. With three points these two coincide, y is zero, and
    // +Y is used.
    V y = sub(spine[1], spine[s - 2]);
    V z = crossOf(sub(spine[1], spine[0]), sub(spine[s - 2], spine[0]));
    if (!passes(y)) y = {0, 1, 0}, z = fallback;
    else if (!passes(z)) z = fallback;
    Y[0] = Y[s - 1] = y;
    Z[0] = Z[s - 1] = z;
  } else {
    Y[0] = sub(spine[1], spine[0]);
    Y[s - 1] = sub(spine[s - 1], spine[s - 2]);
    // A two-point spine has no inner points, so anyPassed is still false and both ends get the
    // fallback.
    Z[0] = anyPassed ? Z[1] : fallback;
    Z[s - 1] = anyPassed ? Z[s - 2] : fallback;
  }
  float spineLength = 0, sectionLength = 0;
  for (size_t i = 1; i < s; ++i) spineLength += lengthOfV(sub(spine[i], spine[i - 1]));
  // The cross-section lies in the XZ plane, as pairs of x and z, so the middle component is 0.
  for (size_t j = 1; j < c; ++j)
    sectionLength += lengthOfV({section[2 * j] - section[2 * j - 2], 0, section[2 * j + 1] - section[2 * j - 1]});
  std::vector<V> out;
  float t = 0;
  V py{0, 1, 0}, pz{0, 0, 1};
  for (size_t i = 0; i < s; ++i) {
    V delta = i ? sub(spine[i], spine[i - 1]) : V{0, 0, 0};
    V y = py, z = pz;
    // A repeated point keeps the axes and the t of the ring before it.
    if (i > 0 && passes(delta)) {
      y = unit(Y[i]);
      z = unit(Z[i]);
      // Z may come out reversed where the spine bends the other way; turning it towards the
      // previous Z stops the tube from twisting half round.
      if (dotOf(pz, z) < 0) z = {-z.x, -z.y, -z.z};
      t += lengthOfV(delta) / spineLength;
    } else if (i == 0) {
      y = unit(Y[0]);
      z = unit(Z[0]);
    }
    V x = crossOf(y, z);
    // Four values are one rotation for all rings, otherwise there are four per ring; scale works
    // the same way with two.
    const float* o = &orientation[orientation.size() == 4 ? 0 : 4 * i];
    float r[3][3], m[3][3];
    rows({o[0], o[1], o[2]}, binaryOf(o[3]), r);
    float f[3][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}};
    // With row vectors this applies the orientation first, in the ring's own axes, and then the
    // spine frame.
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) m[p][q] = r[p][0] * f[0][q] + r[p][1] * f[1][q] + r[p][2] * f[2][q];
    const float* sc = &scale[scale.size() == 2 ? 0 : 2 * i];
    float along = 0;
    for (size_t j = 0; j < c; ++j) {
      if (j) along += lengthOfV({section[2 * j] - section[2 * j - 2], 0, section[2 * j + 1] - section[2 * j - 1]});
      // Scale comes before rotation. Row 1 of m is not needed because the section has no y.
      float u = sc[0] * section[2 * j], w = sc[1] * section[2 * j + 1];
      out.push_back({u * m[0][0] + w * m[2][0] + spine[i].x, u * m[0][1] + w * m[2][1] + spine[i].y,
                     u * m[0][2] + w * m[2][2] + spine[i].z});
      // A section whose points all coincide has length 0 and would give 0/0.
      texS->push_back(sectionLength > 0 ? along / sectionLength : 0);
      texT->push_back(t);
    }
    py = y, pz = z;
  }
  return out;
}
}  // namespace

TEST(ExtrusionReference, GeneratedExtrusionsFollowThePointRules) {
  std::mt19937 random(3);
  int closedSpines = 0, bentSpines = 0, repeatedPoints = 0;
  for (int round = 0; round < 2000; ++round) {
    size_t s = 2 + random() % 5, c = 2 + random() % 5;
    std::vector<V> spine(s);
    // So few possible values make collinear and repeated points common.
    for (V& p : spine) p = {float(int(random() % 5) - 2), float(int(random() % 5) - 2), float(int(random() % 3) - 1)};
    if (random() % 3 == 0) spine[1] = spine[0], spine[1].y += 1;  // a spine along +Y at its start
    // Closed from four points on, so that the next line, which writes spine[2], cannot open the
    // spine again.
    if (s >= 4 && random() % 4 == 0) spine[s - 1] = spine[0], ++closedSpines;
    if (s >= 3 && random() % 5 == 0) spine[2] = spine[1], ++repeatedPoints;  // keeps the frame before it
    if (spine[1].x == spine[0].x && spine[1].y == spine[0].y && spine[1].z == spine[0].z)
      continue;  // a zero first segment leaves the frame undefined
    bentSpines += s >= 3;
    std::vector<float> section(2 * c);
    for (float& f : section) f = float(int(random() % 7) - 3) * 0.5f;
    std::vector<float> orientation(random() % 2 ? 4 : 4 * s), scale(random() % 2 ? 2 : 2 * s);
    for (size_t i = 0; i < orientation.size(); i += 4) {
      // The z of 1 keeps the axis from being zero.
      V axis = unit({float(int(random() % 3) - 1), float(int(random() % 3) - 1), 1});
      orientation[i] = axis.x, orientation[i + 1] = axis.y, orientation[i + 2] = axis.z;
      orientation[i + 3] = float(int(random() % 13) - 6) * 0.5f;
    }
    for (float& f : scale) f = float(1 + random() % 4) * 0.5f;
    // The counts are in points, rotations and scale pairs, not floats.
    ExtrusionInput in{section.data(), int64_t(c), &spine[0].x, int64_t(s), orientation.data(),
                      int64_t(orientation.size() / 4), scale.data(), int64_t(scale.size() / 2), 0, false,
                      bool(random() % 2), bool(random() % 2)};
    std::vector<float> texS, texT;
    std::vector<V> expected = referencePositions(spine, section, orientation, scale, &texS, &texT);
    ArenaHolder a;
    Mesh mesh = emptyMesh();
    ASSERT_TRUE(buildExtrusion(&mesh, in, a.arena, nullptr));
    // A section of two points has no area to cap, even when caps are asked for.
    bool caps = c >= 3;
    uint32_t capCount = caps ? uint32_t(in.beginCap) + uint32_t(in.endCap) : 0;
    // With c = 4, s = 3 and both caps this is 12 + 8 = 20 vertices, and 12 + 4 = 16 triangles or
    // 48 indices.
    ASSERT_EQ(+mesh.vertexCount, c * s + capCount * c) << "round " << round;
    ASSERT_EQ(+mesh.indexCount, 3 * (2 * (c - 1) * (s - 1) + capCount * (c - 2))) << "round " << round;
    for (uint32_t i = 0; i < c * s; ++i) {
      P3 p = positionOf(mesh, i);
      ASSERT_TRUE(near(p, {expected[i].x, expected[i].y, expected[i].z}, 2e-5f))
          << "round " << round << " vertex " << i << " " << p << " want " << P3{expected[i].x, expected[i].y, expected[i].z};
      ASSERT_NEAR(+mesh.vertices[i].texCoord[0], texS[i], 1e-6f) << "round " << round << " vertex " << i;
      ASSERT_NEAR(+mesh.vertices[i].texCoord[1], texT[i], 1e-6f) << "round " << round << " vertex " << i;
    }
    std::vector<uint32_t> triangles;
    for (uint32_t i = 0; i + 1 < s; ++i)
      for (uint32_t j = 0; j + 1 < c; ++j) {
        // With c = 3 the first quad gives (0, 1, 3) and (3, 1, 4).
        uint32_t v = i * uint32_t(c) + j, cc = uint32_t(c);
        for (uint32_t x : {v, v + 1, v + cc, v + cc, v + 1, v + cc + 1}) triangles.push_back(x);
      }
    // First vertex of the next cap. Caps have their own copies of the ring after all ring
    // vertices, begin before end; a cap left out takes no space, so b moves on only past one that
    // exists.
    uint32_t b = uint32_t(c * s);
    for (int cap = 0; cap < 2 && caps; ++cap) {
      bool begin = cap == 0;
      if (!(begin ? in.beginCap : in.endCap)) continue;
      const uint32_t ring = begin ? 0 : uint32_t((s - 1) * c);
      for (uint32_t j = 0; j < c; ++j) ASSERT_TRUE(same(positionOf(mesh, b + j), positionOf(mesh, ring + j)));
      for (uint32_t k = 1; k + 1 < c; ++k) {
        // Both caps are fans around their first vertex; the begin cap is wound the other way
        // because it faces away from the end cap.
        if (begin) for (uint32_t x : {b, b + k + 1, b + k}) triangles.push_back(x);
        else for (uint32_t x : {b, b + k, b + k + 1}) triangles.push_back(x);
      }
      b += uint32_t(c);
    }
    ASSERT_EQ(indicesOf(mesh), triangles) << "round " << round;
  }
  // These guard the generator: if it changed, the special cases could vanish while the comparisons
  // still passed.
  EXPECT_GT(closedSpines, 50);
  EXPECT_GT(bentSpines, 500);
  EXPECT_GT(repeatedPoints, 100);
}
