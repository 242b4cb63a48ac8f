// A scene of the corpus built from two files: its Inline shows the included file's geometry.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "loading/document.h"
#include "mesh/mesh_scene.h"

namespace fs = std::filesystem;

namespace {
// Loads in the constructor and owns the document until destruction, so pointers taken from scene()
// must not outlive this object.
struct Loaded {
  Document* document;
  explicit Loaded(const fs::path& path) : document(documentCreate(path.u16string().c_str(), nullptr, nullptr, nullptr)) {
    runLoadJob(document);
  }
  ~Loaded() { documentDestroy(document); }
  // Null unless the load succeeded. It reads the model part of the content without checking the
  // kind, so use it for model files only.
  const MeshScene* scene() const {
    return document->outcome == load_outcome::loaded ? document->content.model.model.scene : nullptr;
  }
};
uint64_t trianglesOf(const MeshScene* scene) {
  uint64_t n = 0;
  for (uint32_t i = 0; i < scene->meshCount; ++i) {
    const Mesh& m = scene->meshes[i];
    // Three indices make a triangle, or three vertices where a mesh has no indices: 36 indices
    // count as 12 triangles, 24 unindexed vertices as 8.
    n += (m.indexCount ? m.indexCount : m.vertexCount) / 3;
  }
  return n;
}
}  // namespace

TEST(InlineCorpus, TheIncludedGroundPlaneIsPartOfTheScene) {
  const fs::path folder = fs::path(PLIMM_CORPUS) / "models/openvrml/models";
  std::error_code error;
  if (!fs::exists(folder / "Inline.wrl", error)) GTEST_SKIP() << "corpus not present";
  Loaded scene(folder / "Inline.wrl"), ground(folder / "groundPlane.wrl");
  ASSERT_NE(scene.scene(), nullptr);
  ASSERT_NE(ground.scene(), nullptr);
  uint64_t units = 0;
  documentText(scene.document, &units);
  EXPECT_EQ(units, 0u);
  const MeshNode* group = nullptr;
  for (uint32_t i = 0; i < scene.scene()->nodeCount && !group; ++i) {
    const MeshNode* node = scene.scene()->nodes[i];
    // The title is taken by pointer and length; a null pointer becomes "" because std::string must
    // not be built from null.
    if (std::string(node->title.bytes ? node->title.bytes : "", uint64_t(node->title.length)) == "groundPlane.wrl") group = node;
  }
  ASSERT_NE(group, nullptr);
  EXPECT_GT(uint64_t(group->children.usedBytes), 0u);
  // Its own box, sphere and cone, and every triangle of the ground plane.
  EXPECT_EQ(uint32_t(scene.scene()->meshCount), 3u + ground.scene()->meshCount);
  // Strictly more, so that the scene's own three meshes cannot pass by being present but empty.
  EXPECT_GT(trianglesOf(scene.scene()), trianglesOf(ground.scene()));
}
