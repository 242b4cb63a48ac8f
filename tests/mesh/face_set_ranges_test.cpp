// Face sets written in ranges of polygons at once give the vertices that writing them in order
// gives, byte for byte, whatever the bindings, the polygons and where the ranges fall.
#include <cstring>
#include <string>
#include <vector>
#include "mesh/face_set.h"
#include "mesh/mesh_build.h"
#include "mesh/mesh_codes.h"
#include "tests/mesh/mesh_test_support.h"
#include "tests/support/parallel_policy.h"

namespace {
using test_support::inOrderPolicy;
using test_support::rangesOf;
using test_support::ScopedParallelPolicy;

// Gives the same numbers for the same seed on every run, so a failing seed can be built again. The
// state wraps at 32 bits.
struct Lcg {
  uint32_t state;
  uint32_t next(uint32_t below) {
    state = state * 1664525u + 1013904223u;
    // The low eight bits are dropped because the low bits of a generator with a power-of-two
    // modulus repeat after few steps. below is a divisor and must not be 0.
    return (state >> 8) % below;
  }
};

// A face set of random polygons (collapsed ones, empty ones and indices past the arrays among
// them) with the given bindings.
struct RandomFaceSet {
  std::vector<float> points, normals, colours, texCoords;
  std::vector<int32_t> coordIndex, normalIndex, colourIndex, texCoordIndex;
  uint8_t normalBinding, colourBinding, texCoordBinding, counterClockwise;
  float creaseAngle = 0;

  // Draws every array from one generator, so adding, removing or moving a draw changes all that
  // follows for the same seed. The bindings take no part in the draws: two sets with the same seed
  // hold the same arrays.
  RandomFaceSet(uint32_t seed, uint8_t normalBinding, uint8_t colourBinding, uint8_t texCoordBinding)
      : normalBinding(normalBinding), colourBinding(colourBinding), texCoordBinding(texCoordBinding) {
    Lcg r{seed};
    counterClockwise = uint8_t(r.next(2));
    const uint32_t pointCount = 60 + r.next(60);
    for (uint32_t i = 0; i < 3 * pointCount; ++i) points.push_back(float(r.next(2000)) * 0.01f - 10);
    uint32_t polygons = 150 + r.next(200);
    for (uint32_t p = 0; p < polygons; ++p) {
      // About one polygon in ten gets 0 to 2 corners and so is empty or collapsed; the others get
      // 3 to 7.
      uint32_t corners = r.next(10) == 0 ? r.next(3) : 3 + r.next(5);
      for (uint32_t c = 0; c < corners; ++c)
        coordIndex.push_back(int32_t(r.next(50) == 0 ? pointCount + r.next(4) : r.next(pointCount)));
      // Every polygon but the last ends with -1. The last lacks it about half the time, so the end
      // of the list must close a polygon too.
      if (p + 1 < polygons || r.next(2)) coordIndex.push_back(-1);
    }
    const uint32_t entries = uint32_t(coordIndex.size());
    // Half as many normals as index entries, while the indices below reach entries / 2 + 2: the
    // top three values lie past the normals.
    for (uint32_t i = 0; i < 3 * (entries / 2); ++i) normals.push_back(float(r.next(200)) * 0.01f - 1);
    // Seven colours against indices of 0 to 8, so 7 and 8 lie past the last colour.
    for (uint32_t i = 0; i < 3 * 7; ++i) colours.push_back(float(r.next(100)) * 0.01f);
    for (uint32_t i = 0; i < 2 * pointCount; ++i) texCoords.push_back(float(r.next(100)) * 0.01f);
    for (uint32_t i = 0; i < entries; ++i) {
      normalIndex.push_back(int32_t(r.next(entries / 2 + 3)));
      colourIndex.push_back(int32_t(r.next(9)));
      texCoordIndex.push_back(int32_t(r.next(pointCount + 2)));
    }
  }

  // Runs one build under the given policy and returns the counts and raw vertex bytes as a string.
  // The vertices are copied out because the arena they lie in is local to this call. ok gets the
  // result of the build, also when it fails.
  std::string build(const ParallelPolicy& policy, RecordingSink* sink, bool* ok) const {
    ScopedParallelPolicy scope(policy);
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
    // An overall binding is passed as no coordinates at all, so these sets are built without
    // texture coordinates.
    in.texCoords = texCoordBinding == bindOverall ? nullptr : texCoords.data();
    in.texCoordCount = texCoordBinding == bindOverall ? 0 : uint32_t(texCoords.size() / 2);
    in.texCoordIndex = texCoordIndex.data();
    in.texCoordIndexCount = uint32_t(texCoordIndex.size());
    in.texCoordBinding = texCoordBinding;
    in.creaseAngle = creaseAngle;
    ArrayColorSource source = makeArrayColourSource(true, colours.data(), uint32_t(colours.size() / 3));
    // Every term differs from the identity, so leaving out the transform or one of its terms would
    // change the bytes.
    const TexCoordTransform transform = {{0.5f, 0.25f}, {-0.25f, 2}, {1, -1}};
    ArenaHolder arena;
    Mesh mesh{};
    *ok = buildFaceSet(&in, &mesh, &source.head, counterClockwise, 1, transform, arena.arena, &sink->sink);
    std::string bytes = std::to_string(mesh.vertexCount) + " " + std::to_string(mesh.indexCount) + "|";
    // Raw bytes are stricter than comparing floats: 0.0 and -0.0 count as different here. An empty
    // mesh adds nothing after its counts.
    if (mesh.vertexCount) bytes.append(reinterpret_cast<const char*>(mesh.vertices), mesh.vertexCount * sizeof(MeshVertex));
    return bytes;
  }
};

TEST(FaceSetRanges, EveryBindingWritesAsInOrder) {
  const uint8_t normalBindings[] = {bindDefault, bindOverall, bindPerFace, bindPerFaceIndexed, bindPerVertex,
                                    bindPerVertexIndexed};
  const uint8_t colourBindings[] = {bindOverall, bindPerFace, bindPerFaceIndexed, bindPerVertex, bindPerVertexIndexed};
  const uint8_t texCoordBindings[] = {bindOverall, bindPerVertex, bindPerVertexIndexed};
  uint32_t seed = 1;
  for (uint8_t normal : normalBindings)
    for (uint8_t colour : colourBindings)
      for (uint8_t texCoord : texCoordBindings) {
        // There are 6 x 5 x 3 = 90 combinations, each with a seed of its own from 1 to 90.
        const RandomFaceSet faceSet(seed++, normal, colour, texCoord);
        RecordingSink inOrderSink;
        bool inOrderOk = false;
        const std::string inOrder = faceSet.build(inOrderPolicy, &inOrderSink, &inOrderOk);
        ASSERT_TRUE(inOrderOk);
        for (uint64_t size : {1u, 144u, 1000u, 20000u}) {
          RecordingSink sink;
          bool ok = false;
          EXPECT_EQ(faceSet.build(rangesOf(size, 4), &sink, &ok), inOrder)
              << "bindings " << int(normal) << " " << int(colour) << " " << int(texCoord) << ", ranges of " << size;
          EXPECT_TRUE(ok);
          EXPECT_EQ(sink.calls, inOrderSink.calls);
        }
      }
}

// Made normals, one colour and no texture coordinates take a path of their own; made normals
// may also be shared within a crease angle.
TEST(FaceSetRanges, MadeNormalsWriteAsInOrder) {
  for (uint32_t seed = 100; seed < 140; ++seed) {
    RandomFaceSet faceSet(seed, bindPerVertex, bindOverall, bindOverall);
    // With no normals left, the per-vertex binding has nothing to read and the build makes the
    // normals.
    faceSet.normals.clear();
    // The seed picks the angle as well: 100 gives 0.5, 101 gives 1.6 and 102 gives 0.
    faceSet.creaseAngle = seed % 3 == 0 ? 0.0f : seed % 3 == 1 ? 0.5f : 1.6f;
    RecordingSink inOrderSink;
    bool inOrderOk = false;
    const std::string inOrder = faceSet.build(inOrderPolicy, &inOrderSink, &inOrderOk);
    for (uint64_t size : {1u, 300u, 5000u}) {
      RecordingSink sink;
      bool ok = false;
      EXPECT_EQ(faceSet.build(rangesOf(size, 3), &sink, &ok), inOrder) << "seed " << seed << ", ranges of " << size;
      // Compared with the in-order answer and not with true: ranges must agree with it whichever
      // way the build ends.
      EXPECT_EQ(ok, inOrderOk);
      EXPECT_EQ(sink.calls, inOrderSink.calls);
    }
  }
}

// A gently waved grid whose corners all share one normal under the crease angle: the shared
// normals are looked up by point, so the ranges write them too.
TEST(FaceSetRanges, SmoothSharedNormalsWriteAsInOrder) {
  RandomFaceSet faceSet(5, bindPerVertex, bindOverall, bindOverall);
  const uint32_t side = 40;
  faceSet.points.clear();
  faceSet.coordIndex.clear();
  faceSet.normals.clear();
  // Gives 40 x 40 points whose height is one of five steps from 0 to 0.2.
  for (uint32_t z = 0; z < side; ++z)
    for (uint32_t x = 0; x < side; ++x)
      faceSet.points.insert(faceSet.points.end(), {float(x), 0.05f * float((x * 7 + z * 3) % 5), float(z)});
  for (uint32_t z = 0; z + 1 < side; ++z)
    for (uint32_t x = 0; x + 1 < side; ++x) {
      int32_t a = int32_t(z * side + x);
      faceSet.coordIndex.insert(faceSet.coordIndex.end(), {a, a + int32_t(side), a + int32_t(side) + 1, a + 1, -1});
    }
  // Makes the lists left by the constructor as long as the new coordinate index, so it has to
  // follow the filling of coordIndex. Entries added are 0.
  faceSet.texCoordIndex.resize(faceSet.coordIndex.size());
  faceSet.colourIndex.resize(faceSet.coordIndex.size());
  faceSet.normalIndex.resize(faceSet.coordIndex.size());
  for (float angle : {0.0f, 0.5f, 3.0f}) {
    faceSet.creaseAngle = angle;
    RecordingSink inOrderSink;
    bool inOrderOk = false;
    const std::string inOrder = faceSet.build(inOrderPolicy, &inOrderSink, &inOrderOk);
    ASSERT_TRUE(inOrderOk);
    for (uint64_t size : {144u, 3000u}) {
      RecordingSink sink;
      bool ok = false;
      EXPECT_EQ(faceSet.build(rangesOf(size, 4), &sink, &ok), inOrder) << "crease angle " << angle << ", ranges of " << size;
      EXPECT_TRUE(ok);
    }
  }
}

// A stop answer to a collapsed polygon fails the build before anything is written, in ranges too.
TEST(FaceSetRanges, StopAtACollapsedPolygonFailsAsInOrder) {
  RandomFaceSet faceSet(7, bindPerVertex, bindOverall, bindOverall);
  faceSet.coordIndex.insert(faceSet.coordIndex.begin() + faceSet.coordIndex.size() / 2, {1, 2, -1});
  RecordingSink inOrderSink;
  inOrderSink.stopOn(meshcode::collapsedPolygon);
  bool inOrderOk = true;
  const std::string inOrder = faceSet.build(inOrderPolicy, &inOrderSink, &inOrderOk);
  EXPECT_FALSE(inOrderOk);
  RecordingSink sink;
  sink.stopOn(meshcode::collapsedPolygon);
  bool ok = true;
  // Even after a failure the string holds the mesh's counts, so the two failed builds must also
  // leave the same mesh size behind.
  EXPECT_EQ(faceSet.build(rangesOf(144, 4), &sink, &ok), inOrder);
  EXPECT_FALSE(ok);
  EXPECT_EQ(sink.calls, inOrderSink.calls);
}
}  // namespace
