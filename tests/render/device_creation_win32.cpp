// Device creation with a stand-in for the runtime: the driver types in order, the feature level
// of each, the real device at exactly that level, and every diagnostic on the way.
#include <windows.h>
#include <gtest/gtest.h>

#include <vector>

#include "render/render_codes.h"
#include "render/render_device.h"

namespace {

// What the stand-in answers for one driver type: a failure of the throw-away device, the level
// it claims, and a failure of the real device.
struct DriverAnswer {
  HRESULT probeResult;
  D3D_FEATURE_LEVEL probeLevel;
  HRESULT deviceResult;
};
// The script for both driver types and the log of what was asked. A probe adds to one list, a
// request for a real device to the other two.
struct Runtime {
  DriverAnswer hardware, warp;
  std::vector<D3D_DRIVER_TYPE> probes, devices;  // the calls made, in order
  std::vector<D3D_FEATURE_LEVEL> requested;      // the level asked of each real device
};
// Global because the signature of D3D11CreateDevice has no context argument through which standIn
// could receive it.
Runtime runtime;

// Tells the two kinds of call apart by the levels pointer: null means a probe, anything else a
// request for the real device. The driver type is logged before a scripted failure is returned, so
// failed attempts appear in the lists too. When the script says success, the real
// D3D11CreateDevice supplies working objects.
HRESULT WINAPI standIn(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, HMODULE software, UINT flags,
                       const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdk, ID3D11Device** device,
                       D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
  EXPECT_EQ(adapter, nullptr);
  EXPECT_EQ(software, nullptr);
  EXPECT_EQ(flags, UINT(D3D11_CREATE_DEVICE_BGRA_SUPPORT));
  // Any type other than hardware gets the WARP answer.
  const DriverAnswer& answer = type == D3D_DRIVER_TYPE_HARDWARE ? runtime.hardware : runtime.warp;
  if (!levels) {
    EXPECT_EQ(levelCount, 0u) << "the runtime's default list";
    runtime.probes.push_back(type);
    if (FAILED(answer.probeResult)) return answer.probeResult;
    // The hardware driver is used even when WARP was asked for. The level argument is null here so
    // that the scripted level can be reported in its place.
    const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, nullptr, 0, sdk, device,
                                         nullptr, context);
    // The level pointer is optional, as in the real function.
    if (SUCCEEDED(hr) && level) *level = answer.probeLevel;
    return hr;
  }
  runtime.devices.push_back(type);
  EXPECT_EQ(levelCount, 1u) << "exactly the level found";
  runtime.requested.push_back(levels[0]);
  if (FAILED(answer.deviceResult)) return answer.deviceResult;
  // The levels go through unchanged, so the device really has the level asked for. The 10.1 case
  // relies on this when it reads GetFeatureLevel.
  return D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, levels, levelCount, sdk, device, level,
                           context);
}

struct Collected {
  std::vector<std::pair<uint32_t, uint64_t>> entries;
};
// The context is the Collected that the sink was built with. The text is dropped, so the cases
// compare codes and arguments but not wording.
uint64_t collect(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  static_cast<Collected*>(context)->entries.push_back({code, argument});
  return 1;
}

using Entries = std::vector<std::pair<uint32_t, uint64_t>>;
constexpr HRESULT ok = S_OK;

TEST(DeviceCreation, DriverTypesLevelsAndDiagnostics) {
  {
    RenderDevice probe{};
    if (!createD3dDevice(&probe, false, nullptr)) GTEST_SKIP() << "no Direct3D 11 device";
    releaseRenderDevice(&probe);
  }
  const D3D_FEATURE_LEVEL l10 = D3D_FEATURE_LEVEL_10_0, l101 = D3D_FEATURE_LEVEL_10_1, l11 = D3D_FEATURE_LEVEL_11_0;
  // The top bit is set in both values, so FAILED holds for them; the cast is needed because
  // HRESULT is signed.
  const HRESULT unsupported = HRESULT(0x887A0004u), removed = HRESULT(0x887A0005u);
  struct Case {
    const char* what;
    DriverAnswer hardware, warp;
    bool made;
    // The real devices asked for, including one that fails. A driver type given up after its probe
    // does not appear.
    std::vector<D3D_DRIVER_TYPE> devices;
    Entries expected;  // the 10.x compute flag's argument is checked separately
  };
  const D3D_DRIVER_TYPE hw = D3D_DRIVER_TYPE_HARDWARE, sw = D3D_DRIVER_TYPE_WARP;
  // In "hardware too old" the hardware probe claims 10.0, so no real hardware device is requested.
  // WARP then claims 11.0 and supplies the device: devices is {sw}, and the level is reported once
  // for each driver type, with gpuTooOld between. At 10.1 the hardware is kept and computeOn10x is
  // added.
  const Case cases[] = {
      {"hardware at 11.0", {ok, l11, ok}, {ok, l11, ok}, true, {hw}, {{render_code::featureLevel, l11}}},
      {"no hardware driver",
       {unsupported, l11, ok},
       {ok, l11, ok},
       true,
       {sw},
       {{render_code::noDriverSupport, 0x887A0004u}, {render_code::featureLevel, l11}}},
      {"hardware too old",
       {ok, l10, ok},
       {ok, l11, ok},
       true,
       {sw},
       {{render_code::featureLevel, l10}, {render_code::gpuTooOld, l10}, {render_code::featureLevel, l11}}},
      {"hardware at 10.1", {ok, l101, ok}, {ok, l11, ok}, true, {hw},
       {{render_code::featureLevel, l101}, {render_code::computeOn10x, 0}}},
      {"the real hardware device fails",
       {ok, l11, removed},
       {ok, l11, ok},
       true,
       {hw, sw},
       {{render_code::featureLevel, l11}, {render_code::lostGpu, 0x887A0005u}, {render_code::featureLevel, l11}}},
      {"no driver at all",
       {E_FAIL, l11, ok},
       {E_OUTOFMEMORY, l11, ok},
       false,
       {},
       {{render_code::debugLayerMissing, 0x80004005u}, {diag::outOfGpuMemory, 0x8007000Eu}}},
  };
  for (const Case& c : cases) {
    // A fresh Runtime empties the call lists; otherwise the calls of the previous case would count
    // in this one.
    runtime = Runtime{};
    runtime.hardware = c.hardware;
    runtime.warp = c.warp;
    Collected collected;
    DiagnosticSink sink = {&collected, collect};
    RenderDevice d{};
    EXPECT_EQ(createD3dDevice(&d, false, &sink, standIn), c.made) << c.what;
    EXPECT_EQ(runtime.devices, c.devices) << c.what;
    // standIn adds to devices and requested in the same call, so one index serves both lists. Each
    // request must carry the level that the probe of the same driver type claimed.
    for (size_t i = 0; i < runtime.devices.size(); ++i) {
      EXPECT_EQ(runtime.requested[i], runtime.devices[i] == hw ? c.hardware.probeLevel : c.warp.probeLevel) << c.what;
    }
    // This must stop the test on a mismatch, because the loop below indexes both lists by the
    // expected size.
    ASSERT_EQ(collected.entries.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(collected.entries[i].first, c.expected[i].first) << c.what << " #" << i;
      if (c.expected[i].first != render_code::computeOn10x) {
        EXPECT_EQ(collected.entries[i].second, c.expected[i].second) << c.what << " #" << i;
      }
    }
    if (c.made) {
      ASSERT_NE(d.device, nullptr);
      EXPECT_NE(d.context, nullptr);
      // The argument of computeOn10x depends on the graphics hardware, so it is compared with the
      // device's own answer and not with the table. It is the last entry because that case expects
      // it after the feature level. Cases that make a device list at least one type, so back() has
      // an element.
      if (c.devices.back() == hw && c.hardware.probeLevel == l101) {
        EXPECT_EQ(d.device->GetFeatureLevel(), l101);
        D3D11_FEATURE_DATA_D3D10_X_HARDWARE_OPTIONS options = {};
        d.device->CheckFeatureSupport(D3D11_FEATURE_D3D10_X_HARDWARE_OPTIONS, &options, sizeof options);
        EXPECT_EQ(collected.entries.back().second,
                  uint64_t(options.ComputeShaders_Plus_RawAndStructuredBuffers_Via_Shader_4_x));
      }
      releaseRenderDevice(&d);
    } else {
      // After a failure of both drivers the pointer must still be null, and there is nothing to
      // release.
      EXPECT_EQ(d.device, nullptr);
    }
  }
  // WARP alone skips the hardware driver.
  runtime = Runtime{};
  // Hardware is scripted to succeed, so a probe list holding WARP alone shows that the flag
  // skipped hardware and not that hardware failed.
  runtime.hardware = {ok, l11, ok};
  runtime.warp = {ok, l11, ok};
  RenderDevice d{};
  ASSERT_TRUE(createD3dDevice(&d, true, nullptr, standIn));
  EXPECT_EQ(runtime.probes, std::vector<D3D_DRIVER_TYPE>{sw});
  releaseRenderDevice(&d);
}

}  // namespace

namespace {

// Reads the settings back with GetDesc, so it checks the state the runtime holds and not the
// descriptions passed at creation.
TEST(DeviceCreation, FixedObjectsHaveTheirSettings) {
  RenderDevice d{};
  if (!createRenderDevice(&d, false, nullptr)) GTEST_SKIP() << "no Direct3D 11 device";
  D3D11_RASTERIZER_DESC two, one;
  d.twoSided->GetDesc(&two);
  d.oneSided->GetDesc(&one);
  EXPECT_EQ(two.FillMode, D3D11_FILL_SOLID);
  EXPECT_EQ(two.CullMode, D3D11_CULL_NONE);
  EXPECT_FALSE(two.FrontCounterClockwise);
  EXPECT_FALSE(two.MultisampleEnable);
  // With counter-clockwise triangles as the front, back culling removes the clockwise ones.
  // Changing one of these two settings without the other would show the inside of a closed model.
  EXPECT_EQ(one.CullMode, D3D11_CULL_BACK);
  EXPECT_TRUE(one.FrontCounterClockwise);
  EXPECT_TRUE(one.MultisampleEnable);
  for (const D3D11_RASTERIZER_DESC& r : {two, one}) {
    EXPECT_EQ(r.DepthBias, 0);
    // With depth clipping off, geometry beyond the near or far plane is not cut away; its depth is
    // clamped to the viewport's range.
    EXPECT_FALSE(r.DepthClipEnable);
    EXPECT_FALSE(r.ScissorEnable);
    EXPECT_TRUE(r.AntialiasedLineEnable);
  }
  // The runtime stores a disabled depth test and stencil, and the comparison function of a
  // sampler without comparison filtering, in its own normalised form: only these fields tell.
  D3D11_DEPTH_STENCIL_DESC depth;
  d.depthOff->GetDesc(&depth);
  EXPECT_FALSE(depth.DepthEnable);
  EXPECT_FALSE(depth.StencilEnable);
  D3D11_SAMPLER_DESC sampler;
  d.defaultSampler->GetDesc(&sampler);
  EXPECT_EQ(sampler.Filter, D3D11_FILTER_MIN_MAG_MIP_LINEAR);
  EXPECT_EQ(sampler.AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
  EXPECT_EQ(sampler.AddressV, D3D11_TEXTURE_ADDRESS_WRAP);
  EXPECT_EQ(sampler.AddressW, D3D11_TEXTURE_ADDRESS_WRAP);
  EXPECT_EQ(sampler.MipLODBias, 0.0f);
  EXPECT_EQ(sampler.MinLOD, 0.0f);
  // No upper limit, so the whole mip chain of a texture can be used.
  EXPECT_EQ(sampler.MaxLOD, D3D11_FLOAT32_MAX);
  ID3D11Resource* resource = nullptr;
  // GetResource and QueryInterface each add a reference, which is why both pointers are released
  // below.
  d.defaultTexture->GetResource(&resource);
  ID3D11Texture2D* texture = nullptr;
  ASSERT_TRUE(SUCCEEDED(resource->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture))));
  D3D11_TEXTURE2D_DESC t;
  texture->GetDesc(&t);
  EXPECT_EQ(t.Width, 1u);
  EXPECT_EQ(t.Height, 1u);
  EXPECT_EQ(t.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
  EXPECT_EQ(t.Usage, D3D11_USAGE_IMMUTABLE);
  texture->Release();
  resource->Release();
  struct Buffer {
    ID3D11Buffer* buffer;
    UINT bytes;
  };
  // Direct3D 11 wants constant buffer sizes in multiples of 16 bytes: 80 is five rows of four
  // floats, 16 is one and 64 is four.
  for (const Buffer& b : {Buffer{d.frameConstants, 80}, Buffer{d.pixelFlags, 16}, Buffer{d.litPreset, 64},
                          Buffer{d.unlitPreset, 64}}) {
    D3D11_BUFFER_DESC desc;
    b.buffer->GetDesc(&desc);
    EXPECT_EQ(desc.ByteWidth, b.bytes);
    // Dynamic usage and CPU write access go together: they let Map rewrite the contents without
    // creating the buffer again.
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_CONSTANT_BUFFER));
    EXPECT_EQ(desc.CPUAccessFlags, UINT(D3D11_CPU_ACCESS_WRITE));
  }
  releaseRenderDevice(&d);
}

}  // namespace
