// Every model of the shared corpus through the whole road: reader, GPU scene, off-screen frame.
// Skipped when the corpus is absent.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loading/load.h"
#include "render/render_device.h"
#include "tests/support/test_files.h"

namespace {

// Loads each non-directory entry of six corpus folders, builds a scene from it and draws one 96 by
// 96 frame, expecting visible pixels wherever there is something to draw. The test gathers the
// paths first and shares one RenderDevice across the run, while each file gets its own arenas and
// scene. Pixels come back through countOpaque, which adds to an Opaque that the test reads after
// the frame. Files that do not load are passed over, so the final count of rendered models keeps a
// run that draws almost nothing from succeeding.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "/*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(folder + "/" + found.cFileName);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}

std::vector<uint8_t> readAll(const std::string& path) { return test_support::fileBytes(path); }

struct Opaque {
  uint64_t count = 0;
};
// The step is added on top of a row's width * 4 bytes, so it is the gap between rows and not the
// full pitch.
void countOpaque(void* context, const uint8_t* row, int64_t step, uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; ++y, row += int64_t(width) * 4 + step)
    for (uint32_t x = 0; x < width; ++x) static_cast<Opaque*>(context)->count += row[4 * x + 3] == 255;
}

TEST(CorpusRender, EveryModelThatLoadsAlsoRenders) {
  const std::string root = std::string(PLIMM_CORPUS) + "/models";
  std::vector<std::string> files;
  for (const char* folder : {"/assimp/STL", "/assimp/3DS", "/assimp/WRL", "/openvrml/models",
                             "/openvrml/tests/vrml97/good", "/openvrml/tests/vrml97/bad"}) {
    const std::vector<std::string> more = filesIn(root + folder);
    files.insert(files.end(), more.begin(), more.end());
  }
  if (files.empty()) GTEST_SKIP() << "no corpus at " << root;
  RenderDevice device;
  if (!createRenderDevice(&device, false, nullptr)) GTEST_SKIP() << "no Direct3D 11 device";
  int rendered = 0;
  for (const std::string& path : files) {
    std::vector<uint8_t> bytes = readAll(path);
    if (bytes.empty()) continue;
    Arena arena = arenaCreate();
    ModelRecord model{};
    if (loadModel(&model, model_kind::none, bytes.data(), bytes.data() + bytes.size(), arena, nullptr)) {
      std::u16string wide(path.begin(), path.end());
      RenderScene* scene = buildRenderScene(&device, wide.c_str(), &model, nullptr, loadImageQuietly, nullptr, nullptr);
      ASSERT_NE(scene, nullptr) << path;
      MeshCamera camera;
      cameraReset(&camera);
      cameraFrameBounds(&camera, scene->boundsMin, scene->boundsMax);
      Opaque opaque;
      EXPECT_TRUE(renderOffscreen(&device, scene, &camera, 96, 96, 4, true, true, countOpaque, &opaque, nullptr)) << path;
      // Without indices, or with a minimum above the maximum in x, there is nothing to see, so an
      // empty frame is accepted.
      if (scene->indexCount > 0 && scene->boundsMin[0] <= scene->boundsMax[0]) {
        EXPECT_GT(opaque.count, 0u) << path << " draws nothing";
      }
      freeRenderScene(scene, &device);
      ++rendered;
    }
    // This stands outside the load branch because a failed load can also leave an arena in the
    // record.
    if (model.modelArena) arenaDestroy(model.modelArena);
    arenaDestroy(arena);
  }
  releaseRenderDevice(&device);
  EXPECT_GT(rendered, 10);
}

}  // namespace
