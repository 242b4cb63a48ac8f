// Face sets against a corner-by-corner reading of their rules, on many generated inputs:
// the normal source and bindings, short index lists, collapsed polygons, out-of-range indices,
// colour numbers, texture coordinates and the diagnostics in their order.
#include <cmath>
#include <random>
#include "mesh/face_set.h"
#include "mesh/mesh_build.h"
#include "mesh/mesh_codes.h"
#include "tests/mesh/mesh_test_support.h"

namespace {
// Colour number n gives the words (n, n + 1, n + 2, n + 3), so each vertex shows the number asked.
void numberedColour(const ColorSource*, uint32_t number, uint32_t words[4]) {
  // The additions wrap: index -1 arrives as 0xFFFFFFFF and gives 0xFFFFFFFF, 0, 1, 2. The expected
  // words in the test wrap the same way.
  for (uint32_t k = 0; k < 4; ++k) words[k] = number + k;
}
const ColorSource numberedColours{numberedColour};
// Maps (1, 1) to (2.25, 2.5). The 0.5 makes the second output depend on both inputs, so swapped
// terms show.
const TexCoordTransform shear = {{2, 0.5f}, {0, 3}, {0.25f, -1}};

struct Corner {
  float position[3], normal[3];
  uint32_t colour;
  float texCoord[2];
};

// input() only points into these vectors, so the object must outlive the build and its vectors
// must not change meanwhile. Empty vectors become null pointers with a count of 0. The crease
// angle stays 0, and the reference makes one normal per triangle.
struct Generated {
  std::vector<float> points, normals, texCoords;
  std::vector<int32_t> coordIndex, normalIndex, colourIndex, texCoordIndex;
  uint8_t normalBinding, colourBinding, texCoordBinding, counterClockwise;
  FaceSetInput input() const {
    FaceSetInput in{};
    in.pointCount = uint32_t(points.size() / 3);
    in.points = points.empty() ? nullptr : points.data();
    in.coordIndexCount = uint32_t(coordIndex.size());
    in.coordIndex = coordIndex.empty() ? nullptr : coordIndex.data();
    in.normalCount = uint32_t(normals.size() / 3);
    in.normals = normals.empty() ? nullptr : normals.data();
    in.normalIndexCount = uint32_t(normalIndex.size());
    in.normalIndex = normalIndex.empty() ? nullptr : normalIndex.data();
    in.colourIndexCount = uint32_t(colourIndex.size());
    in.colourIndex = colourIndex.empty() ? nullptr : colourIndex.data();
    in.texCoordCount = uint32_t(texCoords.size() / 2);
    in.texCoords = texCoords.empty() ? nullptr : texCoords.data();
    in.texCoordIndexCount = uint32_t(texCoordIndex.size());
    in.texCoordIndex = texCoordIndex.empty() ? nullptr : texCoordIndex.data();
    in.normalBinding = normalBinding;
    in.colourBinding = colourBinding;
    in.texCoordBinding = texCoordBinding;
    return in;
  }
};

// Finds the entry a corner uses. position counts entries of the coordinate index, the -1 ones
// included, while face counts polygons. An index list that is too short gives 0; a stored -1
// becomes 0xFFFFFFFF.
uint32_t bound(uint8_t binding, uint64_t face, uint32_t coord, uint64_t position, const std::vector<int32_t>& list) {
  switch (binding) {
    case bindPerFace: return uint32_t(face);
    case bindPerFaceIndexed: return face < list.size() ? uint32_t(list[face]) : 0;
    case bindPerVertex: return coord;
    case bindPerVertexIndexed: return position < list.size() ? uint32_t(list[position]) : 0;
    default: return 0;
  }
}

// Works one corner at a time and returns three corners per triangle in the order the vertices are
// expected. Codes are appended in their expected order too: short lists for normals, colours and
// texture coordinates first, then collapsed polygons as the walk meets them.
std::vector<Corner> referenceCorners(const Generated& g, std::vector<uint32_t>* codes) {
  uint32_t pointCount = uint32_t(g.points.size() / 3), normalCount = uint32_t(g.normals.size() / 3);
  size_t count = g.coordIndex.size();
  uint8_t normalBinding = g.normalBinding, colourBinding = g.colourBinding, texBinding = g.texCoordBinding;
  bool generated = false;
  // An index list wins when there is a normal to index. Without a list, normals are read by
  // coordinate if there are as many as index entries, -1 included: 8 entries need 8 normals, and
  // with 7 they are made.
  if (normalBinding == bindDefault || normalBinding == bindPerVertexIndexed) {
    if (!g.normalIndex.empty()) {
      if (normalCount >= 1) normalBinding = bindPerVertexIndexed;
      else generated = true;
    } else if (normalCount >= count) {
      normalBinding = bindPerVertex;
    } else {
      generated = true;
    }
  } else if (normalBinding == bindPerFace || normalBinding == bindPerVertex) {
    generated = normalCount == 0;
  }
  // A per-vertex-indexed binding keeps its value above when normals have to be made, so its short
  // list is still reported; a default binding in that case reports nothing.
  if (normalBinding == bindPerVertexIndexed && g.normalIndex.size() < count)
    codes->push_back(meshcode::insufficientNormalIndices), normalBinding = bindOverall;
  if (colourBinding == bindPerVertexIndexed && g.colourIndex.size() < count)
    codes->push_back(meshcode::insufficientColourIndices), colourBinding = bindOverall;
  if (texBinding == bindPerVertexIndexed && g.texCoordIndex.size() < count)
    codes->push_back(meshcode::insufficientTexCoordIndices), texBinding = bindOverall;

  auto point = [&](uint32_t i, float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = i < pointCount ? g.points[3 * size_t(i) + k] : 0.0f;
  };
  std::vector<Corner> out;
  uint64_t face = 0;
  // face advances for every polygon, empty and collapsed ones included, because the per-face
  // bindings count them: in 0, 1, -1, 2, 3, 4, -1 the triangle is face 1.
  for (size_t p = 0; p < count; ++face) {
    size_t start = p;
    while (p < count && g.coordIndex[p] != -1) ++p;
    size_t n = p - start;
    if (n == 1 || n == 2) codes->push_back(meshcode::collapsedPolygon);
    for (size_t k = 1; n >= 3 && k + 1 < n; ++k) {
      size_t at[3] = {start, start + k, start + k + 1};
      uint32_t c[3];
      float q[3][3];
      for (int i = 0; i < 3; ++i) c[i] = uint32_t(g.coordIndex[at[i]]), point(c[i], q[i]);
      float made[3] = {0, 0, 0};
      if (generated && c[0] < pointCount && c[1] < pointCount && c[2] < pointCount) {
        float u[3] = {q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]};
        float v[3] = {q[2][0] - q[0][0], q[2][1] - q[0][1], q[2][2] - q[0][2]};
        float x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        if (!g.counterClockwise) for (float& f : x) f = -f;
        float squared = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
        // Outside these bounds the normal stays zero. Collinear or repeated corners have a squared
        // length of 0 and end up here.
        if (squared >= 6.612156e-39f && squared <= 3.4028233e38f)
          for (int i = 0; i < 3; ++i) made[i] = x[i] / std::sqrt(squared);
      }
      for (int i = 0; i < 3; ++i) {
        Corner corner{};
        for (int k2 = 0; k2 < 3; ++k2) corner.position[k2] = q[i][k2];
        if (generated) {
          for (int k2 = 0; k2 < 3; ++k2) corner.normal[k2] = made[k2];
        } else {
          uint32_t ni = bound(normalBinding, face, c[i], at[i], g.normalIndex);
          for (int k2 = 0; k2 < 3; ++k2) corner.normal[k2] = ni < normalCount ? g.normals[3 * size_t(ni) + k2] : 0.0f;
        }
        corner.colour = bound(colourBinding, face, c[i], at[i], g.colourIndex);
        // The list's length needs no check: one shorter than the coordinate index has already been
        // turned into an overall binding.
        uint32_t t = texBinding == bindPerVertex ? c[i]
                     : texBinding == bindPerVertexIndexed ? uint32_t(g.texCoordIndex[at[i]])
                                                          : 0;
        // A coordinate past the array leaves (0, 0), not the transform's offset (0.25, -1).
        if (t < g.texCoords.size() / 2) {
          float s = g.texCoords[2 * size_t(t)], r = g.texCoords[2 * size_t(t) + 1];
          corner.texCoord[0] = s * shear.a[0] + r * shear.b[0] + shear.c[0];
          corner.texCoord[1] = s * shear.a[1] + r * shear.b[1] + shear.c[1];
        }
        out.push_back(corner);
      }
    }
    // Steps over the -1; without this the walk would stay there and count empty polygons forever.
    // A last polygon without -1 has nothing to step over.
    if (p < count) ++p;
  }
  return out;
}

std::vector<int32_t> indexList(std::mt19937& random, size_t length, int lowest, int highest) {
  std::vector<int32_t> out(length);
  for (int32_t& v : out) v = lowest + int(random() % uint32_t(highest - lowest + 1));
  return out;
}

// Takes remainders of the raw engine output: the standard fixes that sequence, while the library's
// distributions may differ between implementations.
Generated generate(std::mt19937& random) {
  Generated g;
  auto floats = [&](size_t n) {
    std::vector<float> out(n);
    // Multiples of 0.5 from -2 to 2. Differences and cross products of such points are exact in
    // float, so collinear corners give exactly 0.
    for (float& f : out) f = float(int(random() % 9) - 4) * 0.5f;
    return out;
  };
  // At most six points against indices up to 7, so 6 and 7 always lie past them.
  g.points = floats(3 * (random() % 7));
  g.coordIndex = indexList(random, random() % 24, -1, 7);
  size_t count = g.coordIndex.size();
  auto listNear = [&](int highest) {
    switch (random() % 4) {
      case 0: return std::vector<int32_t>();
      case 1: return indexList(random, count ? random() % count : 0, -1, highest);  // short
      default: return indexList(random, count + random() % 3, -1, highest);
    }
  };
  // About half the sets get at least as many normals as index entries, which the default binding
  // needs to read them by coordinate.
  g.normals = floats(3 * (random() % 2 ? random() % 9 : count + random() % 3));
  g.normalIndex = listNear(9);
  g.colourIndex = listNear(9);
  g.texCoords = floats(2 * (random() % 6));
  g.texCoordIndex = listNear(6);
  const uint8_t normalBindings[] = {bindDefault, bindOverall, bindPerFace, bindPerFaceIndexed, bindPerVertex,
                                    bindPerVertexIndexed};
  const uint8_t colourBindings[] = {bindOverall, bindPerFace, bindPerFaceIndexed, bindPerVertex, bindPerVertexIndexed};
  const uint8_t texBindings[] = {bindOverall, bindPerVertex, bindPerVertexIndexed};
  g.normalBinding = normalBindings[random() % 6];
  g.colourBinding = colourBindings[random() % 5];
  g.texCoordBinding = texBindings[random() % 3];
  g.counterClockwise = uint8_t(random() % 2);
  return g;
}
}  // namespace

TEST(FaceSetReference, GeneratedFaceSetsFollowTheCornerRules) {
  std::mt19937 random(5);
  for (int round = 0; round < 5000; ++round) {
    Generated g = generate(random);
    std::vector<uint32_t> expectedCodes;
    std::vector<Corner> expected = referenceCorners(g, &expectedCodes);
    ArenaHolder a;
    RecordingSink seen;
    FaceSetInput in = g.input();
    Mesh mesh{};
    ASSERT_TRUE(buildFaceSet(&in, &mesh, &numberedColours, g.counterClockwise, 1, shear, a.arena, &seen.sink));
    ASSERT_EQ(seen.codes(), expectedCodes) << "round " << round;
    // The loop below indexes expected by vertex, so a differing count has to end the test here.
    ASSERT_EQ(+mesh.vertexCount, expected.size()) << "round " << round;
    EXPECT_EQ(+mesh.indexCount, 0u);
    EXPECT_EQ(+mesh.counterClockwise, g.counterClockwise);
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
      const MeshVertex& v = mesh.vertices[i];
      const Corner& c = expected[i];
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(+v.position[k], c.position[k]) << "round " << round << " vertex " << i;
        // Positions must match exactly, but made normals go through a square root and a division
        // and may be rounded differently.
        ASSERT_NEAR(+v.normal[k], c.normal[k], 1e-6f) << "round " << round << " vertex " << i;
      }
      ASSERT_EQ(+v.ambient, c.colour) << "round " << round << " vertex " << i;
      ASSERT_EQ(+v.diffuse, c.colour + 1);
      ASSERT_EQ(+v.specular, c.colour + 2);
      ASSERT_EQ(+v.emissive, c.colour + 3);
      ASSERT_NEAR(+v.texCoord[0], c.texCoord[0], 1e-6f) << "round " << round << " vertex " << i;
      ASSERT_NEAR(+v.texCoord[1], c.texCoord[1], 1e-6f) << "round " << round << " vertex " << i;
    }
  }
}
