/*
 * Checks the part, node, texture and bounds queries on models that read3dsModel has built. Loaded
 * reads a file and keeps its bytes and arena alive while a test asks its questions; twoMeshes
 * supplies the model that most of the expected numbers come from. An object becomes a part even
 * without geometry, and node 0 is a root above the parts.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "formats/3ds/model3ds_parts.h"
#include "tests/3ds/chunk_builder.h"

using namespace chunk3ds;

namespace {

// The bytes are kept beside the model because its names point into them. A Loaded must not be
// copied, as both copies would destroy the same arena.
struct Loaded {
  Bytes bytes;
  Arena arena = arenaCreate();
  Model3ds model{};
  explicit Loaded(Bytes b) : bytes(std::move(b)) {
    // EXPECT and not ASSERT: a constructor cannot use the return that ASSERT makes.
    EXPECT_TRUE(read3dsModel(&model, ByteView(bytes.data(), bytes.size()), arena, nullptr));
  }
  ~Loaded() { arenaDestroy(arena); }
};

std::string textOf(const CodedText& t) { return std::string(reinterpret_cast<const char*>(t.bytes), t.length); }

Bytes twoMeshes() {
  return file(editor(material(materialName("Red") + map(0xA200, "red.bmp")) + material(materialName("Plain")) +
                     object("Box", triangleMesh(vertexList({-1, 0, 0, 2, 5, 0, 0, 0, -3, 100, 100, 100}) +
                                                faceList({0, 1, 2}, materialGroup("Plain", {0})))) +
                     object("", triangleMesh(vertexList({0, 0, 7, 0, 0, 8, 0, 1, 0}) + faceList({0, 1, 2, 2, 1, 0}))) +
                     object("Lamp", chunk(0x4600, f32s({50, 50, 50})))));
}

TEST(Parts3ds, CountsPerPartAndInTotal) {
  Loaded l(twoMeshes());
  ASSERT_EQ(model3dsPartCount(l.model), 3u);
  // The root plus three parts, so node n stands for part n - 1.
  EXPECT_EQ(model3dsNodeCount(l.model), 4u);
  const struct {
    uint64_t vertices, triangles;
    // Box names "Plain", the second material, hence 1; the other two parts name none, hence -1.
    int32_t material;
  } expected[] = {{4, 1, 1}, {3, 2, -1}, {0, 0, -1}};
  for (uint32_t part = 0; part < 3; ++part) {
    PartInfo3ds info = model3dsPartInfo(l.model, part);
    EXPECT_EQ(info.vertexCount, expected[part].vertices) << part;
    EXPECT_EQ(info.triangleCount, expected[part].triangles) << part;
    EXPECT_EQ(info.twoSided, 0) << part;
    EXPECT_EQ(model3dsPartMaterial(l.model, part), expected[part].material) << part;
  }
  EXPECT_EQ(model3dsVertexTotal(l.model), 7u);
  EXPECT_EQ(model3dsTriangleTotal(l.model), 3u);
}

TEST(Parts3ds, LabelsAreMeshNamesAndTheRootHasNone) {
  Loaded l(twoMeshes());
  CodedText label{};
  EXPECT_FALSE(model3dsNodeLabel(l.model, 0, &label));
  const char* names[] = {"Box", "", "Lamp"};
  for (uint64_t node = 1; node <= 3; ++node) {
    ASSERT_TRUE(model3dsNodeLabel(l.model, node, &label)) << node;
    EXPECT_EQ(textOf(label), names[node - 1]) << node;
    EXPECT_EQ(label.codePage, model3dsCodePage);
  }
  EXPECT_FALSE(model3dsNodeLabel(l.model, 4, &label));
}

TEST(Parts3ds, OneTextureReferencePerMaterial) {
  Loaded l(twoMeshes());
  ASSERT_EQ(model3dsTextureCount(l.model), 2u);
  EXPECT_EQ(textOf(model3dsTextureReference(l.model, 0)), "red.bmp");
  // "Plain" has no map but still takes a slot, so that texture indices equal material indices.
  CodedText none = model3dsTextureReference(l.model, 1);
  EXPECT_EQ(none.bytes, nullptr);
  EXPECT_EQ(none.length, 0u);
}

// Only vertices that a face refers to count: vertex 3 of "Box" (100, 100, 100) is left out.
TEST(Parts3ds, BoundsCoverReferencedVertices) {
  Loaded l(twoMeshes());
  float low[3], high[3];
  // The low and high corners mix both meshes: x from -1 to 2 and y up to 5 come from Box, as does
  // z = -3, while z = 8 comes from the unnamed mesh.
  model3dsBounds(l.model, low, high);
  EXPECT_EQ(std::vector<float>(low, low + 3), std::vector<float>({-1, 0, -3}));
  EXPECT_EQ(std::vector<float>(high, high + 3), std::vector<float>({2, 5, 8}));
}

TEST(Parts3ds, NoTrianglesGiveEmptyBounds) {
  Loaded l(file(editor(object("Dots", triangleMesh(vertexList({1, 2, 3}))))));
  float low[3], high[3];
  model3dsBounds(l.model, low, high);
  for (int k = 0; k < 3; ++k) {
    // Low above high marks an empty box, and merging it with another by minimum and maximum leaves
    // the other unchanged.
    EXPECT_EQ(low[k], INFINITY);
    EXPECT_EQ(high[k], -INFINITY);
  }
}

}  // namespace
