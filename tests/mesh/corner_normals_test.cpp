// Normals shared at corner positions against a direct reading of the rule: each corner sums, once
// per face, the normals of the faces at its position that its own face joins.
#include <cmath>
#include <random>
#include <vector>
#include "mesh/corner_normals.h"
#include "tests/mesh/mesh_test_support.h"

namespace {

Vec3 unit(Vec3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0 ? Vec3{v.x / l, v.y / l, v.z / l} : Vec3{0, 0, 0};
}

bool close(Vec3 a, Vec3 b, float tolerance = 2e-5f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// The rule read directly: for corner c, every face g with a corner at c's key, counted once,
// joins when the test says so (its own face always).
std::vector<Vec3> reference(const CornerNormalInput& in) {
  std::vector<Vec3> out(in.cornerCount);
  auto faceOf = [&](uint32_t c) { return in.faceOfTriangle ? in.faceOfTriangle[c / 3] : c / 3; };
  for (uint32_t c = 0; c < in.cornerCount; ++c) {
    const uint32_t f = faceOf(c), k = in.cornerKeys[c];
    const Vec3 own = in.faceNormals[f];
    if (k == noCornerKey) {
      out[c] = own;
      continue;
    }
    std::vector<uint32_t> faces;
    for (uint32_t d = 0; d < in.cornerCount; ++d)
      if (in.cornerKeys[d] == k && (faces.empty() || faces.back() != faceOf(d))) faces.push_back(faceOf(d));
    Vec3 sum{0, 0, 0};
    for (uint32_t g : faces) {
      const Vec3 n = in.faceNormals[g];
      const bool joins = g == f || (in.smoothingGroups ? (in.smoothingGroups[f] & in.smoothingGroups[g]) != 0
                                                        : dot(own, n) >= in.cosineLimit);
      if (in.smoothingGroups && in.smoothingGroups[f] == 0 && g != f) continue;
      if (joins) sum = sum + n;
    }
    const Vec3 u = unit(sum);
    out[c] = u.x == 0 && u.y == 0 && u.z == 0 ? own : u;
  }
  return out;
}

std::vector<Vec3> shared(const CornerNormalInput& in) {
  ArenaHolder a;
  std::vector<Vec3> out(in.cornerCount);
  EXPECT_TRUE(sharedCornerNormals(in, out.data(), a.arena, nullptr));
  return out;
}

// Random triangle fans over a few positions: smooth ones (normals close together, where every
// position is shared by all) and rough ones, under crease limits and smoothing masks, with
// faces of one and of several triangles.
TEST(SharedCornerNormals, FollowTheRuleOnRandomFaces) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> spread(-1, 1);
  int uniformRounds = 0;
  for (int round = 0; round < 600; ++round) {
    const uint32_t triangles = 1 + random() % 12, keys = 1 + random() % 6, corners = 3 * triangles;
    const bool smooth = random() % 2, masked = random() % 3 == 0, multi = random() % 2;
    std::vector<uint32_t> keyOf(corners), faceOf(triangles), masks;
    for (uint32_t& k : keyOf) k = random() % 5 == 0 ? noCornerKey : uint32_t(random() % keys);
    uint32_t faces = 0;
    for (uint32_t t = 0; t < triangles; ++t) faceOf[t] = t && multi && random() % 2 ? faces - 1 : faces++;
    std::vector<Vec3> normals(faces);
    for (Vec3& n : normals)
      n = smooth ? unit(Vec3{0.1f * spread(random), 1, 0.1f * spread(random)}) : unit({spread(random), spread(random), spread(random)});
    if (masked)
      for (uint32_t f = 0; f < faces; ++f) masks.push_back(random() % 4 == 0 ? 0 : 1u << (random() % 3));
    const float limit = std::cos(float(random() % 4) * 0.5f);
    const CornerNormalInput in = {corners, keyOf.data(), keys, multi ? faceOf.data() : nullptr, normals.data(),
                                  masked ? masks.data() : nullptr, limit};
    const std::vector<Vec3> want = reference(in), got = shared(in);
    ArenaHolder a;
    SharedNormals probe;
    ASSERT_TRUE(shareCornerNormals(in, &probe, a.arena, nullptr));
    uniformRounds += probe.uniform;
    freeSharedNormals(&probe, a.arena);
    for (uint32_t c = 0; c < corners; ++c)
      ASSERT_TRUE(close(got[c], want[c])) << "round " << round << " corner " << c << " got " << got[c].x << " "
                                          << got[c].y << " " << got[c].z << " want " << want[c].x << " " << want[c].y
                                          << " " << want[c].z;
  }
  EXPECT_GT(uniformRounds, 20) << "the shortcut for positions where every face joins was taken";
}

// One position shared by 200 faces, as at the centre of a large fan, that do not all join: 200
// different normals are too many to work out and keep their own; two normals among the 200
// join by class, each face once. Were they all within half the angle, all would share.
TEST(SharedCornerNormals, PositionsOfManyFacesStayBounded) {
  const uint32_t faces = 200, corners = 3 * faces;
  std::vector<uint32_t> keys(corners, noCornerKey);
  for (uint32_t f = 0; f < faces; ++f) keys[3 * f] = 0;
  std::vector<Vec3> normals(faces);
  for (uint32_t f = 0; f < faces; ++f) {
    const float a = 0.01f * float(f);
    normals[f] = Vec3{std::sin(a), std::cos(a), 0};
  }
  CornerNormalInput many = {corners, keys.data(), 1, nullptr, normals.data(), nullptr, std::cos(1.0f)};
  const std::vector<Vec3> own = shared(many);
  for (uint32_t f = 0; f < faces; ++f) EXPECT_TRUE(close(own[3 * f], normals[f])) << f;
  for (uint32_t f = 0; f < faces; ++f) normals[f] = f % 4 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};  // 150 up, 50 across
  many.cosineLimit = std::cos(2.0f);
  const std::vector<Vec3> joined = shared(many);
  const Vec3 both = unit(Vec3{50, 150, 0});
  for (uint32_t f = 0; f < faces; ++f) EXPECT_TRUE(close(joined[3 * f], both)) << f;
  EXPECT_TRUE(close(joined[1], normals[0])) << "a corner alone keeps its face normal";
}

}  // namespace
