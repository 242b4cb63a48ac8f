// Real VRML 2.0 files loaded through the loader into mesh scenes: every file the parser
// accepts converts, and every converted scene holds together (indices inside their lists,
// the node list in pre-order with consistent parents); one small file is checked against
// counts and bounds worked out by hand from its text.
#include <gtest/gtest.h>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>
#include "formats/vrml/vrml2_parser.h"
#include "foundation/memory.h"
#include "loading/load.h"
#include "mesh/mesh_scene.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_files.h"

namespace {

const std::string models = std::string(PLIMM_CORPUS) + "/models";

void listVrmlFiles(const std::string& folder, std::vector<std::string>* out) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    if (entry->d_type == DT_DIR) {
      listVrmlFiles(path, out);
    } else if (name.size() > 4) {
      std::string ext = name.substr(name.size() - 4);
      for (char& c : ext) c = char(c | 0x20);
      if (ext == ".wrl") out->push_back(path);
    }
  }
  closedir(dir);
}

struct LoadedScene {
  std::vector<uint8_t> bytes;
  Arena arena = arenaCreate();
  ModelRecord record{};
  test_support::RecordingSink recorder;
  bool vrml2 = false, loaded = false;
  explicit LoadedScene(const std::string& path) {
    if (!test_support::readFile(path, &bytes) || bytes.size() < 15) return;
    vrml2 = std::string(bytes.begin(), bytes.begin() + 15) == "#VRML V2.0 utf8";
    if (!vrml2) return;
    loaded = loadModel(&record, model_kind::vrml2, bytes.data(), bytes.data() + bytes.size(), arena, &recorder.sink);
  }
  ~LoadedScene() { arenaDestroy(arena); }
  const MeshScene* scene() const { return record.scene; }
};

// Everything a reader of the scene relies on.
void expectConsistent(const MeshScene* s, const std::string& file) {
  ASSERT_GE(+s->nodeCount, 1u) << file;
  EXPECT_EQ(+s->nodes[0]->parent, nullptr) << file;
  EXPECT_EQ(+s->codePage, 65001u) << file;
  // Pre-order: a node's first child follows it, each further child ends its sibling's subtree.
  std::vector<uint32_t> subtreeEnd(+s->nodeCount, 0);
  for (uint32_t i = s->nodeCount; i-- > 0;) {
    const MeshNode* node = s->nodes[i];
    uint32_t end = i + 1;
    for (uint64_t c = 0; c < node->children.usedBytes / 8; ++c) {
      const MeshNode* child;
      __builtin_memcpy(&child, node->children.data + 8 * c, 8);
      uint32_t k = child->index;
      ASSERT_LT(k, +s->nodeCount) << file;
      EXPECT_EQ(k, end) << file << " node " << i;
      end = subtreeEnd[k];
    }
    subtreeEnd[i] = end;
  }
  EXPECT_EQ(subtreeEnd[0], +s->nodeCount) << file;
  for (uint32_t i = 0; i < s->nodeCount; ++i) {
    const MeshNode* node = s->nodes[i];
    EXPECT_EQ(+node->index, i) << file;
    if (i) {
      ASSERT_NE(+node->parent, nullptr) << file;
      EXPECT_LT(+node->parent->index, i) << file;
    }
    if (node->kind == meshNodeShape) {
      EXPECT_LT(+node->meshIndex, +s->meshCount) << file;
    } else {
      EXPECT_EQ(+node->meshIndex, meshNoIndex) << file;
    }
    if (node->parent && !node->parent->visible) {
      EXPECT_EQ(+node->visible, 0) << file;
    }
  }
  for (uint32_t m = 0; m < s->meshCount; ++m) {
    const Mesh& mesh = s->meshes[m];
    for (uint32_t i = 0; i < mesh.indexCount; ++i) ASSERT_LT(mesh.indices[i], +mesh.vertexCount) << file << " mesh " << m;
    EXPECT_EQ(+mesh.indexCount % 3, 0u) << file;
    if (mesh.indexCount == 0) {
      EXPECT_EQ(+mesh.vertexCount % 3, 0u) << file;
    }
    if (+mesh.vertexCount) {
      EXPECT_LT(+mesh.materialIndex, +s->materialCount) << file;
    }
    if (mesh.textureIndex != meshNoIndex) {
      EXPECT_LT(+mesh.textureIndex, +s->textureCount) << file;
    }
  }
  for (uint32_t b = 0; b < s->backgroundCount; ++b) {
    const MeshBackground& background = s->backgrounds[b];
    EXPECT_LE(+background.meshCount, 8) << file;
    for (uint32_t k = 0; k < background.meshCount; ++k) EXPECT_LT(+background.meshes[k], +s->meshCount) << file;
  }
}

}  // namespace

TEST(VrmlMeshCorpus, EveryParsedFileConvertsIntoAConsistentScene) {
  std::vector<std::string> files;
  listVrmlFiles(models, &files);
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  int converted = 0;
  for (const std::string& file : files) {
    LoadedScene loaded(file);
    if (!loaded.vrml2) continue;
    // A load fails only where the parser or the expansion fails.
    Arena parseArena = arenaCreate();
    VrmlScene vrml{};
    const uint8_t* first = loaded.bytes.data();
    bool parsed = parseVrml2(&vrml, first, first + loaded.bytes.size(), parseArena, nullptr) &&
                  expandVrml2Scene(&vrml, loaded.bytes.size(), nullptr);
    arenaDestroy(parseArena);
    EXPECT_EQ(loaded.loaded, parsed) << file;
    if (!loaded.loaded) continue;
    ++converted;
    expectConsistent(loaded.scene(), file);
  }
  EXPECT_GE(converted, 30);
}

TEST(VrmlMeshCorpus, GroundPlaneCountsAndBounds) {
  LoadedScene loaded(models + "/openvrml/models/groundPlane.wrl");
  if (loaded.bytes.empty()) GTEST_SKIP() << "corpus not present";
  ASSERT_TRUE(loaded.loaded);
  EXPECT_TRUE(loaded.recorder.codes().empty());
  const MeshScene* s = loaded.scene();
  // Root, the Transform and its three Shapes (the light makes nothing).
  ASSERT_EQ(+s->nodeCount, 5u);
  ASSERT_EQ(+s->meshCount, 3u);
  // The shared Appearance's Material once, and the flag's.
  EXPECT_EQ(+s->materialCount, 2u);
  EXPECT_EQ(+s->meshes[0].vertexCount, 6u);   // one quad
  EXPECT_EQ(+s->meshes[1].vertexCount, 21u);  // three quads and a triangle
  EXPECT_EQ(+s->meshes[2].vertexCount, 6u);
  EXPECT_EQ(+s->meshes[0].materialIndex, +s->meshes[1].materialIndex);
  EXPECT_EQ(+s->meshes[2].solid, 0);
  float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
  for (uint32_t m = 0; m < s->meshCount; ++m)
    for (uint32_t v = 0; v < s->meshes[m].vertexCount; ++v)
      for (int k = 0; k < 3; ++k) {
        float p = s->meshes[m].vertices[v].position[k];
        low[k] = p < low[k] ? p : low[k];
        high[k] = p > high[k] ? p : high[k];
      }
  EXPECT_EQ(low[0], -50.0f);
  EXPECT_EQ(low[1], 0.0f);
  EXPECT_EQ(low[2], -50.0f);
  EXPECT_EQ(high[0], 50.0f);
  EXPECT_EQ(high[1], 6.0f);
  EXPECT_EQ(high[2], 50.0f);
  // The flag is red and lit.
  EXPECT_EQ(+s->materials[s->meshes[2].materialIndex].diffuse[0], 0.9f);
}
