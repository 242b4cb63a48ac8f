// Real STL and VRML files read in ranges at once (the ranges made tiny, so that these small
// files are split at all) load exactly as they load in order: the same outcome, the same
// diagnostics in the same order, the same solids and triangles or the same meshes, byte for
// byte. Skips when the corpus folder is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "formats/stl/stl_model.h"
#include "loading/detect.h"
#include "loading/load.h"
#include "mesh/mesh_scene.h"
#include "tests/support/parallel_policy.h"
#include "tests/support/test_files.h"

namespace {
namespace fs = std::filesystem;
using test_support::inOrderPolicy;
using test_support::rangesOf;
using test_support::ScopedParallelPolicy;

uint64_t keepCall(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  static_cast<std::vector<std::pair<uint32_t, uint64_t>>*>(context)->push_back({code, argument});
  return 1;
}

// The outcome, the calls to the sink and the model's contents as bytes. STL arguments are
// offsets into the file; VRML ones may point into the parse arena, so only their codes count.
std::string loadWith(const std::vector<uint8_t>& bytes, ModelKind kind, const ParallelPolicy& policy) {
  ScopedParallelPolicy scope(policy);
  std::vector<std::pair<uint32_t, uint64_t>> calls;
  DiagnosticSink sink{&calls, keepCall};
  Arena arena = arenaCreate();
  ModelRecord record{};
  bool ok = loadModel(&record, kind, bytes.data(), bytes.data() + bytes.size(), arena, &sink);
  const bool stl = kind == model_kind::asciiStl || kind == model_kind::binaryStl;
  std::string out = ok ? "loaded\n" : "failed\n";
  for (const auto& call : calls) out += std::to_string(call.first) + " " + (stl ? std::to_string(call.second) : "") + "\n";
  if (ok && stl) {
    const StlMesh& mesh = record.stl->mesh;
    for (uint32_t s = 0; s < mesh.solidCount; ++s) {
      const StlSolid& solid = mesh.solids[s];
      out += "solid " + std::to_string(solid.triangleCount) + " " + std::to_string(solid.colourMode) + " " +
             std::to_string(solid.hasNormals) + "\n";
      out.append(reinterpret_cast<const char*>(solid.triangles), uint64_t(solid.triangleCount) * sizeof(StlTriangle));
    }
  } else if (ok) {
    const MeshScene* scene = record.scene;
    for (uint32_t m = 0; m < scene->meshCount; ++m) {
      const Mesh& mesh = scene->meshes[m];
      out += "mesh " + std::to_string(mesh.vertexCount) + " " + std::to_string(mesh.indexCount) + "\n";
      out.append(reinterpret_cast<const char*>(mesh.vertices), uint64_t(mesh.vertexCount) * sizeof(MeshVertex));
      out.append(reinterpret_cast<const char*>(mesh.indices), uint64_t(mesh.indexCount) * sizeof(uint32_t));
    }
  }
  arenaDestroy(arena);
  return out;
}

TEST(RangesCorpus, ModelsLoadInRangesAsInOrder) {
  const fs::path root = fs::path(PLIMM_CORPUS) / "models";
  std::error_code error;
  if (!fs::is_directory(root, error)) GTEST_SKIP() << "no corpus at " << root;
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    if (!entry.is_regular_file()) continue;
    const std::vector<uint8_t> bytes = test_support::fileBytes(entry.path().string());
    const ModelKind kind = detectModelKind(bytes.data(), bytes.size(), bytes.size());
    if (kind != model_kind::asciiStl && kind != model_kind::binaryStl && kind != model_kind::vrml1 &&
        kind != model_kind::vrml2)
      continue;
    const std::string inOrder = loadWith(bytes, kind, inOrderPolicy);
    for (uint64_t size : {64u, 1000u, 50000u})
      EXPECT_EQ(loadWith(bytes, kind, rangesOf(size, 4)), inOrder) << entry.path() << ", ranges of " << size;
    ++compared;
  }
  EXPECT_GT(compared, 20);
}
}  // namespace
