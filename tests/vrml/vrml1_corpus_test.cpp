// Real VRML 1.0 files from the shared corpus (optional: skipped when the folder is absent or
// holds none): each loads or fails with a diagnostic, and a loaded scene is consistent.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "loading/load.h"
#include "mesh/mesh_scene.h"
#include "tests/vrml/vrml_test_support.h"

namespace fs = std::filesystem;

namespace {
std::string readFile(const fs::path& path) { return test_support::fileText(path.string()); }

// Picks files by their first 16 bytes, not by extension, from the whole tree below "models". Files
// that cannot be opened are passed over.
std::vector<fs::path> vrml1Files() {
  std::vector<fs::path> found;
  fs::path models = fs::path(PLIMM_CORPUS) / "models";
  std::error_code error;
  // With an error code, a missing folder gives false instead of an exception; the empty list then
  // makes the test skip.
  if (!fs::is_directory(models, error)) return found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(models, error)) {
    if (!entry.is_regular_file(error)) continue;
    char header[16] = {};
    FILE* f = fopen(entry.path().string().c_str(), "rb");
    if (!f) continue;
    size_t n = fread(header, 1, sizeof header, f);
    fclose(f);
    // A file shorter than 16 bytes cannot match, while a header line with more words after "ascii"
    // still does.
    if (n == 16 && std::string(header, 16) == "#VRML V1.0 ascii") found.push_back(entry.path());
  }
  return found;
}

// Every index of the scene points inside its list and every position is finite.
void expectConsistent(const MeshScene* scene, const std::string& name) {
  uint32_t nodeCount = scene->nodeCount, meshCount = scene->meshCount;
  ASSERT_GE(nodeCount, 1u) << name;
  for (uint32_t i = 0; i < nodeCount; ++i) {
    const MeshNode* node = scene->nodes[i];
    uint32_t index = node->index, meshIndex = node->meshIndex;
    // A node's stored index must be its place in the list, and node 0 alone, the root, has no
    // parent.
    EXPECT_EQ(index, i) << name;
    MeshNode* parent = node->parent;
    EXPECT_EQ(parent == nullptr, i == 0) << name;
    if (node->kind == meshNodeShape) {
      EXPECT_LT(meshIndex, meshCount) << name;
    }
  }
  for (uint32_t m = 0; m < meshCount; ++m) {
    const Mesh& mesh = scene->meshes[m];
    uint32_t vertices = mesh.vertexCount, indices = mesh.indexCount, material = mesh.materialIndex,
             texture = mesh.textureIndex;
    uint32_t materials = scene->materialCount;
    EXPECT_LT(material, materials) << name;
    // meshNoIndex marks a mesh without a texture. The material has no such exception: its index
    // must be in range for each mesh.
    if (texture != meshNoIndex) {
      EXPECT_LT(texture, scene->textureCount) << name;
    }
    for (uint32_t k = 0; k < indices; ++k) {
      uint32_t at = mesh.indices[k];
      // ASSERT leaves this function at the first bad index, which avoids a failure per index; the
      // caller's loop still goes on to the next file.
      ASSERT_LT(at, vertices) << name << " mesh " << m;
    }
    for (uint32_t v = 0; v < vertices; ++v)
      for (int c = 0; c < 3; ++c) {
        float p = mesh.vertices[v].position[c];
        ASSERT_TRUE(std::isfinite(p)) << name << " mesh " << m;
      }
  }
}

TEST(Vrml1Corpus, RealFilesLoadConsistently) {
  std::vector<fs::path> files = vrml1Files();
  if (files.empty()) GTEST_SKIP() << "no VRML 1.0 files under " << PLIMM_CORPUS << "/models";
  for (const fs::path& path : files) {
    ExactText text(readFile(path));
    RecordingSink recorder;
    Arena arena = arenaCreate();
    ModelRecord record{};
    bool ok = loadModel(&record, 0, text.begin(), text.end(), arena, &recorder.sink);
    // The kind is expected to be 2 even when the load fails.
    EXPECT_EQ(record.kind, 2) << path;
    if (ok) {
      expectConsistent(record.scene, path.string());
    } else {
      bool error = false;
      // A failed load must have left at least one report with the top bit of its code set, such as
      // 0x80000880; reports below 0x80000000 alone do not satisfy the check.
      for (const RecordedReport& r : recorder.reports) error |= r.code >= 0x80000000u;
      EXPECT_TRUE(error) << path << " failed without an error";
    }
    // The scene is checked before this, while the arena it was loaded into still exists.
    arenaDestroy(arena);
  }
}
}  // namespace
