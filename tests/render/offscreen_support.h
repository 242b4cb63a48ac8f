// What the off-screen renders under the real Direct3D runtime (Wine here) share: the read-back
// picture, a fixture with one device for a whole suite, the front camera, and the pixel the
// lighting model predicts for a vertex colour set and a material block.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "loading/load.h"
#include "render/render_device.h"
#include "shading_reference.h"

namespace offscreen {

inline constexpr float towardViewer[3] = {0, 0, 1};

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> bottomUp;
  // B, G, R, A bytes of the pixel in column x of row y counted from the top.
  uint32_t at(uint32_t x, uint32_t y) const { return bottomUp[uint64_t(height - 1 - y) * width + x]; }
};

inline void collectRows(void* context, const uint8_t* firstRow, int64_t rowStep, uint32_t width, uint32_t height) {
  Picture* p = static_cast<Picture*>(context);
  p->width = width, p->height = height;
  p->bottomUp.resize(uint64_t(width) * height);
  const uint8_t* row = firstRow;
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(&p->bottomUp[uint64_t(y) * width], row, uint64_t(width) * 4);
    row += int64_t(width) * 4 + rowStep;
  }
}

struct Collected {
  std::vector<std::pair<uint32_t, uint64_t>> entries;
};
inline uint64_t collect(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  static_cast<Collected*>(context)->entries.push_back({code, argument});
  return 1;
}

// The camera looking down −z at the origin from (0, 0, 5), 2.5 × zoom: the square (±1, ±1)
// covers the middle half of the target.
inline MeshCamera frontCamera(uint32_t yaw = 0) {
  MeshCamera c{};
  c.pitch = 0;
  c.yaw = yaw;
  c.zoom = 2.5f;
  c.radius = 1;
  cameraUpdateRotation(&c);
  return c;
}

class Wine3d : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ready = createRenderDevice(&device, false, nullptr); }
  static void TearDownTestSuite() {
    if (ready) releaseRenderDevice(&device);
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no Direct3D 11 device";
  }

  Picture render(const ModelRecord* model, const MeshCamera& camera, uint32_t size, uint32_t samples,
                 bool textures = true, bool lighting = true, const char16_t* path = u"model.wrl",
                 const uint8_t* visibility = nullptr) {
    Picture picture;
    RenderScene* scene = buildRenderScene(&device, path, model, visibility, loadImageQuietly, nullptr, nullptr);
    EXPECT_NE(scene, nullptr);
    if (!scene) return picture;
    EXPECT_TRUE(renderOffscreen(&device, scene, &camera, size, size, samples, textures, lighting, collectRows,
                                &picture, nullptr));
    freeRenderScene(scene, &device);
    return picture;
  }

  static inline RenderDevice device;
  static inline bool ready;
};

inline float unorm(uint32_t word, int byte) { return float(word >> (8 * byte) & 0xFF) / 255.0f; }

// The pixel the shaders should produce for a vertex colour set and a material block,
// as B, G, R, A sRGB bytes.
struct ExpectedPixel {
  int b, g, r, a;
};
inline ExpectedPixel expectedFor(const float normal[3], const float view[3], bool twoSided, uint32_t ambient,
                          uint32_t diffuse, uint32_t specular, uint32_t emissive, const MaterialConstants& m,
                          const float texel[4]) {
  ShadeInput in{};
  std::memcpy(in.normal, normal, 12);
  std::memcpy(in.view, view, 12);
  in.twoSided = twoSided;
  for (int i = 0; i < 3; ++i) {
    in.diffuse[i] = m.diffuse[i] * unorm(diffuse, i) + 0.2f * unorm(ambient, i) * m.ambient[i];
    in.specular[i] = unorm(specular, i) * m.specular[i];
    in.emissive[i] = unorm(emissive, i) * m.emissive[i];
  }
  in.diffuse[3] = m.diffuse[3] * unorm(diffuse, 3) + 0.2f * unorm(ambient, 3) * m.diffuse[3];
  in.opacity = m.diffuse[3] * unorm(diffuse, 3);
  in.specular[3] = 1024.0f * m.specular[3] * unorm(specular, 3) * unorm(specular, 3);
  std::memcpy(in.texel, texel, 16);
  float out[4];
  shadeReference(in, out);
  return {srgbByte(out[2]), srgbByte(out[1]), srgbByte(out[0]), int(saturate(out[3]) * 255 + 0.5f)};
}

inline void expectPixelNear(uint32_t pixel, const ExpectedPixel& e, int tolerance, const char* what) {
  EXPECT_NEAR(int(pixel & 0xFF), e.b, tolerance) << what << " blue";
  EXPECT_NEAR(int(pixel >> 8 & 0xFF), e.g, tolerance) << what << " green";
  EXPECT_NEAR(int(pixel >> 16 & 0xFF), e.r, tolerance) << what << " red";
  EXPECT_NEAR(int(pixel >> 24), e.a, tolerance) << what << " alpha";
}

inline const float white[4] = {1, 1, 1, 1};
inline const float centreView[3] = {0, 0, -5};  // W − eye at the middle pixel

// A model read from bytes by the loader, as a file would be; its arenas go with it.
struct LoadedModel {
  std::vector<uint8_t> bytes;
  Arena arena = arenaCreate();
  ModelRecord model{};
  bool loaded = false;
  explicit LoadedModel(const std::string& text) : LoadedModel(std::vector<uint8_t>(text.begin(), text.end())) {}
  explicit LoadedModel(std::vector<uint8_t> file) : bytes(std::move(file)) {
    loaded = loadModel(&model, model_kind::none, bytes.data(), bytes.data() + bytes.size(), arena, nullptr);
  }
  ~LoadedModel() {
    if (model.modelArena) arenaDestroy(model.modelArena);
    arenaDestroy(arena);
  }
};

}  // namespace offscreen
