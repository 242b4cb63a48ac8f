// Off-screen renders of small models under the real Direct3D runtime (Wine here), compared with
// the lighting model evaluated on the CPU.
#include <windows.h>
#include <d3dcommon.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/images/bmp_file.h"
#include "formats/images/image_writer.h"
#include "render/dxbc_container.h"
#include "loading/load.h"
#include "render/materials.h"
#include "render/render_codes.h"
#include "render/render_device.h"
#include "offscreen_support.h"
#include "test_scenes.h"
#include "tests/support/test_files.h"

using namespace offscreen;

namespace {


TEST_F(Wine3d, ShadersAndInputLayoutAreAccepted) {
  EXPECT_NE(device.vertexShader, nullptr);
  EXPECT_NE(device.inputLayout, nullptr);
  EXPECT_NE(device.pixelShader, nullptr);
  EXPECT_NE(device.unlitPreset, nullptr);
}

// The flat square's colour for several normals (the normal is the STL facet's, independent of
// the geometry), lit with the default preset: white diffuse, no specular, no emissive.
TEST_F(Wine3d, LitStlSquareMatchesTheLightingModelAtKnownNormals) {
  const float normals[][3] = {{0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-0.6f, 0.8f, 0}, {2.0f / 7, 6.0f / 7, 3.0f / 7}};
  for (const float* n : normals) {
    TestStl stl;
    addStlSquare(&stl, 1, n);
    stl.addSolid(0, 1, 0);
    const Picture p = render(stl.finish(model_kind::binaryStl, stl_colour::unknown), frontCamera(), 65, 1);
    ASSERT_EQ(p.width, 65u);
    const ExpectedPixel e = expectedFor(n, centreView, false, 0, 0xFFFFFFFF, 0, 0, litPresetConstants, white);
    expectPixelNear(p.at(32, 32), e, 2, "centre");
    EXPECT_EQ(p.at(2, 2), 0u) << "background stays transparent black";
  }
}

// A coloured VRML square with a given material, including a specular highlight toward the key light.
TEST_F(Wine3d, VrmlMaterialWithSpecularHighlightMatchesTheLightingModel) {
  // The normal that reflects the view direction at the middle pixel onto the key light.
  float n[3] = {2.0f / 7, 6.0f / 7, 3.0f / 7 + 1};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (float& c : n) c /= length;
  TestMeshScene s;
  MeshMaterial m{};
  m.kind = meshMaterialGiven;
  const float ambient[3] = {0.3f, 0.3f, 0.3f}, diffuse[3] = {0.8f, 0.3f, 0.2f}, specular[3] = {0.5f, 0.6f, 0.7f};
  std::memcpy(m.ambient, ambient, 12);
  std::memcpy(m.diffuse, diffuse, 12);
  std::memcpy(m.specular, specular, 12);
  m.shininess = 0.05f;
  m.transparency = 0;
  s.materials.push_back(m);
  const uint32_t amb = 0x00FFFFFF, dif = 0xFFFFFFFF, spc = 0x08FFFFFF, emi = 0x00000000;
  const ModelRecord* model = squareShapeScene(&s, n, amb, dif, spc, emi, false, 1, meshNoIndex, 0);
  MaterialConstants block;
  ASSERT_TRUE(materialConstantsOf(model, 0, &block));
  const Picture p = render(model, frontCamera(), 65, 1);
  ASSERT_EQ(p.width, 65u);
  const ExpectedPixel e = expectedFor(n, centreView, false, amb, dif, spc, emi, block, white);
  expectPixelNear(p.at(32, 32), e, 3, "highlight");
  EXPECT_GT(e.r, 200) << "the highlight is bright";
}

// Material transparency scales the written colour and alpha; the ambient colour's alpha adds a
// fifth of itself times the material's alpha factor to the colour's scale, not to the alpha.
TEST_F(Wine3d, TransparencyAndAmbientAlphaScaleTheOutput) {
  TestMeshScene s;
  MeshMaterial m{};
  m.kind = meshMaterialGiven;
  const float ambient[3] = {0.5f, 0.5f, 0.5f}, diffuse[3] = {0.9f, 0.6f, 0.3f};
  std::memcpy(m.ambient, ambient, 12);
  std::memcpy(m.diffuse, diffuse, 12);
  m.transparency = 0.5f;
  s.materials.push_back(m);
  const uint32_t amb = 0x80FFFFFF, dif = 0xFFFFFFFF;
  const ModelRecord* model = squareShapeScene(&s, towardViewer, amb, dif, 0, 0, false, 1, meshNoIndex, 0);
  MaterialConstants block;
  ASSERT_TRUE(materialConstantsOf(model, 0, &block));
  const Picture p = render(model, frontCamera(), 65, 1);
  ASSERT_EQ(p.width, 65u);
  const ExpectedPixel e = expectedFor(towardViewer, centreView, false, amb, dif, 0, 0, block, white);
  EXPECT_EQ(e.a, 128);
  expectPixelNear(p.at(32, 32), e, 2, "half transparent");
}

TEST_F(Wine3d, LightingOffDrawsStlBlackAndVrmlInItsEmissiveColour) {
  TestStl stl;
  addStlSquare(&stl, 1, towardViewer);
  stl.addSolid(0, 1, 0);
  const Picture black = render(stl.finish(model_kind::asciiStl, stl_colour::none), frontCamera(), 65, 1, true, false);
  ASSERT_EQ(black.width, 65u);
  EXPECT_EQ(black.at(32, 32), 0xFF000000u);

  TestMeshScene s;
  const uint32_t emissive = 0x000080FF;  // red 255, green 128, blue 0
  const ModelRecord* model = squareShapeScene(&s, towardViewer, 0, 0xFFFFFFFF, 0, emissive);
  const Picture glow = render(model, frontCamera(), 65, 1, true, false);
  ASSERT_EQ(glow.width, 65u);
  const ExpectedPixel e = expectedFor(towardViewer, centreView, false, 0, 0xFFFFFFFF, 0, emissive,
                                      unlitPresetConstants, white);
  expectPixelNear(glow.at(32, 32), e, 2, "emissive");
  EXPECT_EQ(e.b, 0);
  EXPECT_EQ(e.r, 255);
}

// Clockwise squares: culled when the mesh is solid; drawn with the normal turned toward the
// viewer when it is two-sided.
TEST_F(Wine3d, TwoSidedPartsShowTheirBackFacesAndOneSidedPartsCullThem) {
  const float away[3] = {0, 0, -1};
  for (uint8_t solid : {uint8_t(1), uint8_t(0)}) {
    TestMeshScene s;
    const Picture p = render(squareShapeScene(&s, away, 0, 0xFFFFFFFF, 0, 0, true, solid), frontCamera(), 65, 1);
    ASSERT_EQ(p.width, 65u);
    if (solid) {
      EXPECT_EQ(p.at(32, 32), 0u) << "back face culled";
    } else {
      const ExpectedPixel e = expectedFor(away, centreView, true, 0, 0xFFFFFFFF, 0, 0, litPresetConstants, white);
      expectPixelNear(p.at(32, 32), e, 2, "two-sided back face");
      const ExpectedPixel front = expectedFor(towardViewer, centreView, false, 0, 0xFFFFFFFF, 0, 0,
                                              litPresetConstants, white);
      EXPECT_EQ(e.r, front.r) << "lit like a face toward the viewer";
    }
  }
}

// Five small squares in a row, each its own part: back-facing solid, back-facing two-sided, back-
// facing solid again, then facing the viewer in green and in red. Each draw sets the state in
// which it differs from the one before.
TEST_F(Wine3d, EveryPartGetsItsOwnRasterizerStateAndMaterial) {
  TestMeshScene s;
  const float colours[2][3] = {{1, 0, 0}, {0, 1, 0}};
  for (const float* colour : colours) {
    MeshMaterial m{};
    m.kind = meshMaterialGiven;
    std::memcpy(m.diffuse, colour, 12);
    s.materials.push_back(m);
  }
  struct PartSetup {
    bool reversed;
    uint8_t solid;
    uint32_t material;
  };
  const PartSetup parts[5] = {{true, 1, meshNoIndex}, {true, 0, 0}, {true, 1, 0}, {false, 1, 1}, {false, 1, 0}};
  s.addNode(-1, meshNodeGroup);
  for (uint32_t k = 0; k < 5; ++k) {
    const float away[3] = {0, 0, -1};
    const float* normal = parts[k].reversed ? away : towardViewer;
    addSquareMesh(&s, 0.15f, 0, normal, 0, 0xFFFFFFFF, 0, 0, parts[k].reversed, parts[k].solid, meshNoIndex,
                  parts[k].material);
    const float moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, -0.8f + 0.4f * k, 0, 0};
    s.addNode(0, meshNodeShape, k, 0, moved);
  }
  const Picture p = render(s.finish(), frontCamera(), 65, 1);
  ASSERT_EQ(p.width, 65u);
  const uint32_t columns[5] = {19, 26, 32, 39, 45};
  auto red = [&](uint32_t k) { return int(p.at(columns[k], 32) >> 16 & 0xFF); };
  auto green = [&](uint32_t k) { return int(p.at(columns[k], 32) >> 8 & 0xFF); };
  EXPECT_EQ(p.at(columns[0], 32), 0u) << "culled";
  EXPECT_EQ(p.at(columns[1], 32) >> 24, 255u) << "two-sided";
  EXPECT_GT(red(1), 100);
  EXPECT_EQ(green(1), 0);
  EXPECT_EQ(p.at(columns[2], 32), 0u) << "culled again after a two-sided part";
  EXPECT_GT(green(3), 100);
  EXPECT_EQ(red(3), 0);
  EXPECT_GT(red(4), 100) << "the red material bound again";
  EXPECT_EQ(green(4), 0);
}

// Node 0 of an STL model is the empty root; nodes 1 and 2 are its solids. The visibility bytes
// are read at every frame, so hiding a node after the build takes effect at the next one.
TEST_F(Wine3d, NodeVisibilityBytesHideTheirPartsAtEveryFrame) {
  TestStl stl;
  const float left[3][3] = {{-0.9f, -0.2f, 0}, {-0.5f, -0.2f, 0}, {-0.5f, 0.2f, 0}};
  const float right[3][3] = {{0.5f, -0.2f, 0}, {0.9f, -0.2f, 0}, {0.9f, 0.2f, 0}};
  stl.triangles.push_back(TestStl::triangle(towardViewer, left[0], left[1], left[2]));
  stl.addSolid(0, 1, 0);
  stl.triangles.push_back(TestStl::triangle(towardViewer, right[0], right[1], right[2]));
  stl.addSolid(0, 1, 1);
  uint8_t visible[3] = {1, 1, 1};
  RenderScene* scene = buildRenderScene(&device, u"m.stl", stl.finish(model_kind::binaryStl, 1), visible,
                                        loadImageQuietly, nullptr, nullptr);
  ASSERT_NE(scene, nullptr);
  const MeshCamera camera = frontCamera();
  const uint32_t leftColumn = 22, rightColumn = 46, row = 31;  // inside each triangle
  Picture both, hidden;
  ASSERT_TRUE(renderOffscreen(&device, scene, &camera, 65, 65, 1, true, true, collectRows, &both, nullptr));
  visible[1] = 0;
  ASSERT_TRUE(renderOffscreen(&device, scene, &camera, 65, 65, 1, true, true, collectRows, &hidden, nullptr));
  freeRenderScene(scene, &device);
  EXPECT_EQ(both.at(leftColumn, row) >> 24, 255u);
  EXPECT_EQ(both.at(rightColumn, row) >> 24, 255u);
  EXPECT_EQ(hidden.at(leftColumn, row), 0u) << "node 1, the first solid, hidden";
  EXPECT_EQ(hidden.at(rightColumn, row) >> 24, 255u);
}

// Seen from +x, a square in the xy plane is edge-on; under a billboard it turns to the eye.
TEST_F(Wine3d, BillboardTurnsItsSubtreeTowardTheEye) {
  const float aboutY[12] = {0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (uint32_t mode : {0u, 1u, 2u}) {
    TestMeshScene s;
    addSquareMesh(&s, 1, 0, towardViewer, 0, 0xFFFFFFFF, 0, 0);
    s.addNode(-1, meshNodeGroup);
    s.addNode(0, meshNodeGroup, meshNoIndex, mode, mode == 2 ? aboutY : identityTransform);
    s.addNode(1, meshNodeShape, 0);
    const Picture p = render(s.finish(), frontCamera(0x40000000u), 65, 1);
    ASSERT_EQ(p.width, 65u);
    if (mode == 0) {
      EXPECT_EQ(p.at(32, 32) >> 24, 0u) << "edge-on without a billboard";
    } else {
      const float facing[3] = {1, 0, 0};  // the turned normal
      const float view[3] = {-5, 0, 0};
      const ExpectedPixel e = expectedFor(facing, view, false, 0, 0xFFFFFFFF, 0, 0, litPresetConstants, white);
      expectPixelNear(p.at(32, 32), e, 2, mode == 1 ? "facing the viewer" : "turned about y");
    }
  }
}

TEST_F(Wine3d, UniformBackgroundColourClearsTheTarget) {
  TestMeshScene s;
  MeshBackground bg{};
  bg.uniformSky = 1;
  const float sky[3] = {0.2f, 0.4f, 0.6f};
  std::memcpy(bg.skyColor, sky, 12);
  s.backgrounds.push_back(bg);
  const Picture p = render(squareShapeScene(&s, towardViewer, 0, 0xFFFFFFFF, 0, 0), frontCamera(), 65, 4);
  ASSERT_EQ(p.width, 65u);
  // The sky colour is a display colour: the pixel holds it as given.
  const uint32_t corner = p.at(1, 1);
  EXPECT_NEAR(int(corner & 0xFF), 153, 1);
  EXPECT_NEAR(int(corner >> 8 & 0xFF), 102, 1);
  EXPECT_NEAR(int(corner >> 16 & 0xFF), 51, 1);
  EXPECT_EQ(corner >> 24, 255u);
}

// A 16 × 16 texture on the square that covers pixels 16-47 (half a texel per pixel): columns
// 0-7 transparent, column 8 alpha 192, columns 9-15 opaque. On row 32 the alpha ramps from 0 at
// x = 31 (texel 7's centre) to 0.753 at x = 33; pixel 32's centre samples 0.565, and of its four
// standard samples (x offsets −2, 6, −6, 2 sixteenths) only the one at +6/16 reaches 0.66.
// One sample per pixel is a plain alpha test.
class Wine3dTextures : public Wine3d {
 protected:
  void SetUp() override {
    Wine3d::SetUp();
    if (IsSkipped()) return;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    directory = std::u16string(reinterpret_cast<const char16_t*>(temp)) + u"plimm-render-test\\";
    CreateDirectoryW(reinterpret_cast<const wchar_t*>(directory.c_str()), nullptr);
    std::vector<uint32_t> texels(16 * 16);
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x) texels[y * 16 + x] = x >= 9 ? 0xFFFFFFFFu : x == 8 ? 0xC0FFFFFFu : 0u;
    std::vector<uint8_t> file(bmpV5FileSize(16, 16));
    writeBmpV5(texels.data(), 16, 16, file.data());
    const std::u16string texture = directory + u"cutout.bmp";
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(texture.c_str()), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, file.data(), DWORD(file.size()), &written, nullptr);
    CloseHandle(h);
    modelPath = directory + u"model.wrl";
  }

  ModelRecord* texturedSquare(TestMeshScene* s, const char* url) {
    MeshTexture t{};
    t.kind = meshTextureImageFile;
    t.url = {url, std::strlen(url)};
    s->textures.push_back(t);
    return squareShapeScene(s, towardViewer, 0, 0xFFFFFFFF, 0, 0, false, 1, 0);
  }

  std::u16string directory, modelPath;
};

TEST_F(Wine3dTextures, CutOutCoverageAtOneAndFourSamples) {
  TestMeshScene s;
  const ModelRecord* model = texturedSquare(&s, "cutout.bmp");
  const Picture one = render(model, frontCamera(), 64, 1, true, true, modelPath.c_str());
  const Picture four = render(model, frontCamera(), 64, 4, true, true, modelPath.c_str());
  ASSERT_EQ(one.width, 64u);
  ASSERT_EQ(four.width, 64u);
  EXPECT_EQ(one.at(24, 32), 0u) << "transparent texels are cut out";
  EXPECT_EQ(four.at(24, 32), 0u);
  EXPECT_EQ(one.at(31, 32), 0u);
  EXPECT_EQ(four.at(31, 32), 0u);
  EXPECT_EQ(one.at(32, 32), 0u) << "alpha 0.565 at the centre fails the test";
  EXPECT_NEAR(int(four.at(32, 32) >> 24), 36, 4) << "one of four samples, alpha 0.565";
  EXPECT_NEAR(int(one.at(33, 32) >> 24), 208, 4) << "alpha 0.815, every sample kept";
  EXPECT_NEAR(int(four.at(33, 32) >> 24), 208, 4);
  EXPECT_EQ(one.at(40, 32) >> 24, 255u);
  EXPECT_EQ(four.at(40, 32) >> 24, 255u);
}

TEST_F(Wine3dTextures, TexturesOffDrawTheWholePartWithTheWhiteTexture) {
  TestMeshScene s;
  const ModelRecord* model = texturedSquare(&s, "cutout.bmp");
  const Picture p = render(model, frontCamera(), 64, 4, false, true, modelPath.c_str());
  ASSERT_EQ(p.width, 64u);
  EXPECT_EQ(p.at(24, 32) >> 24, 255u) << "no cut-out without textures";
  EXPECT_EQ(p.at(24, 32), p.at(40, 32)) << "white everywhere";
}

TEST_F(Wine3dTextures, TextureNamesOutsideTheModelFolderAreReportedAndNotOpened) {
  for (const char* name : {"C:\\Windows\\win.ini", "\\\\server\\share\\a.bmp", "/etc/passwd", "cutout.bmp:stream"}) {
    TestMeshScene s;
    const ModelRecord* model = texturedSquare(&s, name);
    Collected c;
    DiagnosticSink sink = {&c, collect};
    RenderScene* scene = buildRenderScene(&device, modelPath.c_str(), model, nullptr, loadImageQuietly, nullptr, &sink);
    ASSERT_NE(scene, nullptr) << name;
    ASSERT_EQ(scene->textureFileCount, 1u);
    EXPECT_EQ(scene->textureFiles[0].view, nullptr) << name;
    ASSERT_EQ(c.entries.size(), 1u) << name;
    EXPECT_EQ(c.entries[0].first, diag::windowsError);
    EXPECT_EQ(c.entries[0].second, uint64_t(ERROR_INVALID_NAME));
    EXPECT_EQ(scene->drawItems[0].texture, device.defaultTexture);
    freeRenderScene(scene, &device);
  }
  // A relative name with ".." stays allowed: it resolves next to the model and opens.
  TestMeshScene s;
  const ModelRecord* model = texturedSquare(&s, "..\\plimm-render-test\\cutout.bmp");
  RenderScene* scene = buildRenderScene(&device, modelPath.c_str(), model, nullptr, loadImageQuietly, nullptr, nullptr);
  ASSERT_NE(scene, nullptr);
  EXPECT_NE(scene->textureFiles[0].view, nullptr);
  EXPECT_EQ(scene->drawItems[0].cutOut, -1);
  freeRenderScene(scene, &device);
}

// Every empty reference is the same texture file: opened (and reported) once, each index with
// a sampler of its own and the white texture.
TEST_F(Wine3dTextures, EmptyReferencesAreOneFileReportedOnce) {
  TestMeshScene s;
  MeshTexture t{};
  t.kind = meshTextureImageFile;  // an image texture without a URL
  s.textures.push_back(t);
  t.kind = 1;  // not an image file
  t.url = {"ignored.png", 11};
  s.textures.push_back(t);
  s.textures.push_back(t);
  s.finish();
  Collected c;
  DiagnosticSink sink = {&c, collect};
  RenderScene* scene = buildRenderScene(&device, modelPath.c_str(), &s.record, nullptr, loadImageQuietly, nullptr, &sink);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->textureFileCount, 1u);
  EXPECT_EQ(scene->textureFiles[0].path[0], u'\0') << "an empty name gets no directory";
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries[0].first, diag::windowsError);
  ASSERT_EQ(scene->textureBindingCount, 3u);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(scene->textureBindings[k].view, nullptr);
    EXPECT_NE(scene->textureBindings[k].sampler, nullptr);
  }
  freeRenderScene(scene, &device);
}

TEST_F(Wine3dTextures, TwoReferencesToOneFileShareTheTextureButNotTheSampler) {
  TestMeshScene s;
  MeshTexture t{};
  t.kind = meshTextureImageFile;
  t.url = {"cutout.bmp", 10};
  t.repeatS = t.repeatT = 1;
  s.textures.push_back(t);
  t.repeatS = t.repeatT = 0;
  s.textures.push_back(t);
  s.finish();
  RenderScene* scene = buildRenderScene(&device, modelPath.c_str(), &s.record, nullptr, loadImageQuietly, nullptr, nullptr);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->textureFileCount, 1u);
  ASSERT_EQ(scene->textureBindingCount, 2u);
  EXPECT_EQ(scene->textureBindings[0].view, scene->textureBindings[1].view);
  EXPECT_NE(scene->textureBindings[0].sampler, scene->textureBindings[1].sampler);
  for (uint32_t k = 0; k < 2; ++k) {
    D3D11_SAMPLER_DESC desc;
    scene->textureBindings[k].sampler->GetDesc(&desc);
    const D3D11_TEXTURE_ADDRESS_MODE mode = k == 0 ? D3D11_TEXTURE_ADDRESS_WRAP : D3D11_TEXTURE_ADDRESS_CLAMP;
    EXPECT_EQ(desc.Filter, D3D11_FILTER_ANISOTROPIC);
    EXPECT_EQ(desc.MaxAnisotropy, 16u);
    EXPECT_EQ(desc.AddressU, mode) << k;
    EXPECT_EQ(desc.AddressV, mode) << k;
    EXPECT_EQ(desc.AddressW, D3D11_TEXTURE_ADDRESS_WRAP);
    EXPECT_EQ(desc.MipLODBias, 0.0f);
    EXPECT_EQ(desc.MaxLOD, D3D11_FLOAT32_MAX);
  }
  freeRenderScene(scene, &device);
}

// Off-screen rows come bottom-up with the clipboard's step: −(row pitch + width × 4).
TEST_F(Wine3d, OffscreenRowsComeBottomUpWithTheClipboardStep) {
  TestStl stl;
  const float a[3] = {-1, -1, 0}, b[3] = {1, -1, 0}, c[3] = {-1, 1, 0};  // the lower-left half
  stl.triangles.push_back(TestStl::triangle(towardViewer, a, b, c));
  stl.addSolid(0, 1, 0);
  const Picture p = render(stl.finish(model_kind::binaryStl, stl_colour::unknown), frontCamera(), 64, 1);
  ASSERT_EQ(p.width, 64u);
  EXPECT_EQ(p.at(20, 44) >> 24, 255u) << "lower left drawn";
  EXPECT_EQ(p.at(44, 20) >> 24, 0u) << "upper right empty";
}

TEST(Wine3dWithoutDevice, OffscreenRenderDoesNothingWithoutADevice) {
  RenderDevice none{};
  MeshCamera camera = frontCamera();
  bool called = false;
  auto receiver = [](void* context, const uint8_t*, int64_t, uint32_t, uint32_t) { *static_cast<bool*>(context) = true; };
  Collected c;
  DiagnosticSink sink = {&c, collect};
  EXPECT_FALSE(renderOffscreen(&none, nullptr, &camera, 16, 16, 1, true, true, receiver, &called, &sink));
  EXPECT_FALSE(called);
  EXPECT_TRUE(c.entries.empty());
}

// Wine's compiler is a second oracle for the checksum: its containers of many sizes, also those
// whose last block needs the extra padded block (56 or more bytes left over).
TEST(DxbcChecksumOracle, AgreesWithTheSystemCompiler) {
  HMODULE compiler = LoadLibraryW(L"d3dcompiler_47.dll");
  if (!compiler) GTEST_SKIP() << "no d3dcompiler_47";
  using Compile = HRESULT(WINAPI*)(const void*, SIZE_T, const char*, const void*, void*, const char*, const char*,
                                   UINT, UINT, ID3DBlob**, ID3DBlob**);
  const Compile compile = reinterpret_cast<Compile>(GetProcAddress(compiler, "D3DCompile"));
  ASSERT_NE(compile, nullptr);
  int compared = 0, longTails = 0;
  for (int terms = 1; terms <= 24; ++terms) {
    std::string source = "float4 main(float4 p : POSITION) : SV_POSITION { float4 r = p;";
    for (int k = 0; k < terms; ++k) source += " r = r * " + std::to_string(k + 2) + ".5 + p.yzwx;";
    source += " return r; }";
    ID3DBlob* code = nullptr;
    if (FAILED(compile(source.data(), source.size(), "t", nullptr, nullptr, "main", "vs_4_0", 0, 0, &code, nullptr)))
      continue;
    const uint8_t* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
    const size_t size = code->GetBufferSize();
    uint32_t sum[4];
    dxbcChecksum(bytes, size, sum);
    EXPECT_EQ(0, std::memcmp(sum, bytes + 4, 16)) << "size " << size;
    ++compared;
    if ((size - 20) % 64 >= 56) ++longTails;
    code->Release();
  }
  FreeLibrary(compiler);
  EXPECT_GT(compared, 10);
  EXPECT_GT(longTails, 0) << "no container exercised the extra final block";
}

}  // namespace

namespace {

std::vector<uint8_t> readWholeFile(const std::string& path) { return test_support::fileBytes(path); }

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Small models read by the readers and drawn with the camera a new model gets, against
// reference pictures: every channel within 6, at most 1 % of the pixels (edges) further off.
TEST_F(Wine3d, ModelsInTheInitialViewMatchTheirReferencePictures) {
  struct Case {
    const char* model;
    const char* picture;
    ModelKind kind;
  };
  const Case cases[] = {{"cube.stl", "cube-initial-view.bmp", model_kind::asciiStl},
                        {"tetrahedron-colours.stl", "tetrahedron-initial-view.bmp", model_kind::binaryStl},
                        {"box-on-sky.wrl", "box-on-sky-initial-view.bmp", model_kind::vrml2},
                        {"pyramid.3ds", "pyramid-initial-view.bmp", model_kind::model3ds}};
  const std::string dir = std::string(PLIMM_TEST_DATA) + "/render/fixtures/";
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = readWholeFile(dir + c.model);
    const std::vector<uint8_t> reference = readWholeFile(dir + c.picture);
    ASSERT_FALSE(bytes.empty()) << c.model;
    ASSERT_GE(reference.size(), 138u + 64 * 64 * 4) << c.picture;
    ASSERT_EQ(le32(&reference[18]), 64u);
    ASSERT_EQ(le32(&reference[22]), 64u);
    const uint8_t* refPixels = reference.data() + le32(&reference[10]);

    Arena arena = arenaCreate();
    ModelRecord model{};
    ASSERT_TRUE(loadModel(&model, model_kind::none, bytes.data(), bytes.data() + bytes.size(), arena, nullptr));
    EXPECT_EQ(model.kind, c.kind) << c.model;
    RenderScene* scene = buildRenderScene(&device, u"model", &model, nullptr, loadImageQuietly, nullptr, nullptr);
    ASSERT_NE(scene, nullptr);
    MeshCamera camera;
    cameraReset(&camera);
    cameraFrameBounds(&camera, scene->boundsMin, scene->boundsMax);
    Picture p;
    ASSERT_TRUE(renderOffscreen(&device, scene, &camera, 64, 64,
                                largestSampleCount(device.device, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB), true, true,
                                collectRows, &p, nullptr));
    freeRenderScene(scene, &device);
    if (model.modelArena) arenaDestroy(model.modelArena);
    arenaDestroy(arena);
    ASSERT_EQ(p.width, 64u);
    int offPixels = 0;
    for (uint32_t i = 0; i < 64 * 64; ++i)
      for (int k = 0; k < 4; ++k)
        if (std::abs(int(p.bottomUp[i] >> (8 * k) & 0xFF) - int(refPixels[4 * i + k])) > 6) {
          ++offPixels;
          break;
        }
    EXPECT_LE(offPixels, 41) << c.model << ": pixels off by more than 6";
    uint32_t opaque = 0;
    for (uint32_t i = 0; i < 64 * 64; ++i) opaque += (p.bottomUp[i] >> 24) == 255;
    EXPECT_GT(opaque, 64u * 64 / 8) << c.model << ": the model fills its frame";
  }
}

}  // namespace

#include <objidl.h>
#include <gdiplus.h>

namespace {

// A PNG written by GDI+ itself from ARGB rows, top row first.
bool writePng(const std::u16string& path, const uint32_t* topDown, uint32_t width, uint32_t height) {
  using namespace Gdiplus;
  GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (GdiplusStartup(&token, &input, nullptr) != Ok) return false;
  std::vector<uint32_t> argb(topDown, topDown + uint64_t(width) * height);
  GpBitmap* bitmap = nullptr;
  bool ok = DllExports::GdipCreateBitmapFromScan0(INT(width), INT(height), INT(4 * width), PixelFormat32bppARGB,
                                                  reinterpret_cast<BYTE*>(argb.data()), &bitmap) == Ok;
  // The PNG encoder's class identifier.
  const CLSID png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  if (ok) ok = DllExports::GdipSaveImageToFile(bitmap, reinterpret_cast<const WCHAR*>(path.c_str()), &png, nullptr) == Ok;
  if (bitmap) DllExports::GdipDisposeImage(bitmap);
  GdiplusShutdown(token);
  return ok;
}

TEST_F(Wine3dTextures, GdiPlusTexturesArePremultipliedCutOutAndMipmapped) {
  // 8 × 8, the left half half-transparent red, the right half opaque green.
  std::vector<uint32_t> argb(64);
  for (uint32_t i = 0; i < 64; ++i) argb[i] = (i % 8) < 4 ? 0x80FF0000u : 0xFF00FF00u;
  if (!writePng(directory + u"half.png", argb.data(), 8, 8)) GTEST_SKIP() << "GDI+ cannot write PNG here";
  TestMeshScene s;
  const ModelRecord* model = texturedSquare(&s, "half.png");
  RenderScene* scene = buildRenderScene(&device, modelPath.c_str(), model, nullptr, loadImageQuietly, nullptr, nullptr);
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->textureFiles[0].view, nullptr);
  EXPECT_EQ(scene->textureFiles[0].hasTransparency, 1);
  EXPECT_EQ(scene->drawItems[0].cutOut, -1);
  ID3D11Resource* resource = nullptr;
  scene->textureFiles[0].view->GetResource(&resource);
  ID3D11Texture2D* texture = nullptr;
  ASSERT_TRUE(SUCCEEDED(resource->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture))));
  D3D11_TEXTURE2D_DESC desc;
  texture->GetDesc(&desc);
  EXPECT_EQ(desc.MipLevels, 4u) << "8, 4, 2, 1";
  EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
  texture->Release();
  resource->Release();
  freeRenderScene(scene, &device);
  // With textures on, the opaque half draws at full alpha and the half-transparent half is cut out.
  const Picture p = render(model, frontCamera(), 64, 1, true, true, modelPath.c_str());
  ASSERT_EQ(p.width, 64u);
  EXPECT_EQ(p.at(44, 32) >> 24, 255u);
  EXPECT_EQ(p.at(44, 32) >> 16 & 0xFF, 0u) << "green, no red";
  EXPECT_EQ(p.at(20, 32), 0u) << "alpha 0.5 is below the cut-out threshold";
}

// A 4 × 4 picture, red in its upper half and green in its lower half, whose bottom-left texel is
// half transparent, from the project's own BMP decoder and from GDI+ (PNG): both appear upright
// on a square whose t runs upward; only GDI+ marks the half-transparent texel as cut-out.
TEST_F(Wine3dTextures, BothDecodersGiveUprightTexturesAndOnlyZeroTexelsCutOutOwnDecodes) {
  std::vector<uint32_t> topDown(16);
  for (uint32_t i = 0; i < 16; ++i) topDown[i] = i < 8 ? 0xFFFF0000u : 0xFF00FF00u;
  topDown[12] = 0x8000FF00u;
  std::vector<uint32_t> bottomUp(16);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) bottomUp[(3 - y) * 4 + x] = topDown[y * 4 + x];
  std::vector<uint8_t> bmp(bmpV5FileSize(4, 4));
  writeBmpV5(bottomUp.data(), 4, 4, bmp.data());
  HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>((directory + u"halves.bmp").c_str()), GENERIC_WRITE, 0,
                         nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, bmp.data(), DWORD(bmp.size()), &written, nullptr);
  CloseHandle(h);
  const bool havePng = writePng(directory + u"halves.png", topDown.data(), 4, 4);

  struct Case {
    const char* name;
    int32_t cutOut;
  };
  const Case cases[] = {{"halves.bmp", 0}, {"halves.png", -1}};
  for (const Case& c : cases) {
    if (!havePng && c.cutOut) continue;
    TestMeshScene s;
    const ModelRecord* model = texturedSquare(&s, c.name);
    RenderScene* scene = buildRenderScene(&device, modelPath.c_str(), model, nullptr, loadImageQuietly, nullptr, nullptr);
    ASSERT_NE(scene, nullptr) << c.name;
    ASSERT_NE(scene->drawItems[0].texture, device.defaultTexture) << c.name;
    EXPECT_EQ(scene->drawItems[0].cutOut, c.cutOut) << c.name;
    freeRenderScene(scene, &device);
    const Picture p = render(model, frontCamera(), 64, 1, true, true, modelPath.c_str());
    ASSERT_EQ(p.width, 64u);
    EXPECT_GT(int(p.at(36, 20) >> 16 & 0xFF), 128) << c.name << ": red above";
    EXPECT_LT(int(p.at(36, 20) >> 8 & 0xFF), 64) << c.name;
    EXPECT_GT(int(p.at(36, 44) >> 8 & 0xFF), 128) << c.name << ": green below";
    EXPECT_LT(int(p.at(36, 44) >> 16 & 0xFF), 64) << c.name;
  }
}

// The renderer decodes with the decoder it is given: the whole loader (the viewer's) and the BMP
// decoder alone (the thumbnail handler's) give the one-level texture of the project's own
// decoding; without a decoder GDI+ reads the same file and a full mip chain is generated.
TEST_F(Wine3dTextures, TheGivenDecoderDecidesWhoDecodesABmpTexture) {
  struct Case {
    const char* what;
    TextureDecoder decoder;
    uint32_t levels;
  };
  const Case cases[] = {
      {"the loader", loadImageQuietly, 1}, {"the BMP decoder alone", loadBmpOrIconFile, 1}, {"GDI+ only", nullptr, 5}};
  for (const Case& c : cases) {
    TestMeshScene s;
    const ModelRecord* model = texturedSquare(&s, "cutout.bmp");
    RenderScene* scene = buildRenderScene(&device, modelPath.c_str(), model, nullptr, c.decoder, nullptr, nullptr);
    ASSERT_NE(scene, nullptr) << c.what;
    ASSERT_NE(scene->textureFiles[0].view, nullptr) << c.what;
    ID3D11Resource* resource = nullptr;
    scene->textureFiles[0].view->GetResource(&resource);
    ID3D11Texture2D* texture = nullptr;
    ASSERT_TRUE(SUCCEEDED(resource->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture))));
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    EXPECT_EQ(desc.MipLevels, c.levels) << c.what << ": 16 × 16 texels";
    texture->Release();
    resource->Release();
    freeRenderScene(scene, &device);
  }
}

}  // namespace

namespace {

// A scene holds its own references, also on the presets: it can be freed after its device is
// released (the view drops both when presenting fails, and frees the scene later).
TEST(Wine3dLifetime, SceneCanBeFreedAfterItsDevice) {
  RenderDevice d;
  if (!createRenderDevice(&d, false, nullptr)) GTEST_SKIP() << "no Direct3D 11 device";
  TestMeshScene s;
  MeshMaterial unlit{};
  unlit.kind = meshMaterialUnlit;
  s.materials.push_back(unlit);
  const float n[3] = {0, 0, 1};
  const ModelRecord* model = squareShapeScene(&s, n, 0, 0xFFFFFFFF, 0, 0, false, 1, meshNoIndex, 0);
  RenderScene* scene = buildRenderScene(&d, u"m.wrl", model, nullptr, loadImageQuietly, nullptr, nullptr);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->drawItems[0].material, d.unlitPreset);
  ID3D11Buffer* preset = d.unlitPreset;
  preset->AddRef();
  releaseRenderDevice(&d);
  EXPECT_EQ(preset->Release(), 1u) << "the scene's reference keeps the preset alive";
  freeRenderScene(scene, &d);
}

}  // namespace

namespace {

// Device creation tells the feature level it found; the software driver alone also yields a
// device (Wine serves both with the same one).
TEST(Wine3dLifetime, DeviceCreationReportsTheFeatureLevel) {
  for (bool warpOnly : {false, true}) {
    Collected c;
    DiagnosticSink sink = {&c, collect};
    RenderDevice d;
    if (!createRenderDevice(&d, warpOnly, &sink)) GTEST_SKIP() << "no Direct3D 11 device";
    ASSERT_FALSE(c.entries.empty());
    EXPECT_EQ(c.entries.back().first, render_code::featureLevel) << "warp only " << warpOnly;
    EXPECT_GE(c.entries.back().second, uint64_t(D3D_FEATURE_LEVEL_10_1));
    EXPECT_EQ(uint64_t(d.device->GetFeatureLevel()), c.entries.back().second);
    const uint32_t samples = largestSampleCount(d.device, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
    EXPECT_GE(samples, 1u);
    UINT levels = 0;
    d.device->CheckMultisampleQualityLevels(DXGI_FORMAT_D24_UNORM_S8_UINT, samples, &levels);
    EXPECT_GT(levels, 0u);
    releaseRenderDevice(&d);
    EXPECT_EQ(d.device, nullptr);
    EXPECT_EQ(d.unlitPreset, nullptr);
  }
}

}  // namespace

namespace {

class Wine3dBackground : public Wine3d {};

// A background mesh is drawn first, centred on the viewer and without depth, so the model
// covers it; its unlit material shows the emissive colour alone.
TEST_F(Wine3dBackground, BackgroundMeshesDrawBehindTheModelAroundTheViewer) {
  TestMeshScene s;
  MeshMaterial unlit{};
  unlit.kind = meshMaterialUnlit;
  s.materials.push_back(unlit);
  addSquareMesh(&s, 1, 0, towardViewer, 0, 0xFFFFFFFF, 0, 0);  // the model
  // The backdrop, 4.5 in front of the eye.
  addSquareMesh(&s, 3, -4.5f, towardViewer, 0, 0xFFFFFFFF, 0, 0x0000FF00, false, 1, meshNoIndex, 0);
  MeshBackground bg{};
  bg.meshCount = 1;
  bg.meshes[0] = 1;
  s.backgrounds.push_back(bg);
  s.addNode(-1, meshNodeGroup);
  s.addNode(0, meshNodeShape, 0);
  MeshCamera camera = frontCamera();
  camera.panCentre[0] = 0.25f;  // panning moves the model, not the backdrop
  const Picture p = render(s.finish(), camera, 65, 4);
  ASSERT_EQ(p.width, 65u);
  EXPECT_EQ(p.at(2, 2), 0xFF00FF00u) << "backdrop in its emissive green";
  EXPECT_EQ(p.at(62, 62), 0xFF00FF00u);
  const float view[3] = {0, 0, -5};  // the middle pixel looks at the pan centre
  const ExpectedPixel e = expectedFor(towardViewer, view, false, 0, 0xFFFFFFFF, 0, 0, litPresetConstants, white);
  expectPixelNear(p.at(32, 32), e, 2, "model over the backdrop");
}

}  // namespace
