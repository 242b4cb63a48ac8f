// The device a thumbnail is drawn on: WARP only, and E_NOTIMPL when the software device is
// missing or below feature level 10.1. A stand-in for the runtime takes the handler's calls
// (the handler's code linked into this program) and hands on to the real one.
#include <vector>

#include "handler_support.h"
#include "thumbnails/thumbnail_render.h"

using namespace thumbnail_test;

namespace {

struct Runtime {
  HRESULT answer = S_OK;                           // a failure returned instead of a device
  D3D_FEATURE_LEVEL claimed = D3D_FEATURE_LEVEL_11_0;  // the level the throw-away device reports
  std::vector<D3D_DRIVER_TYPE> types;              // every driver type asked for
};
Runtime runtime;

HRESULT WINAPI standIn(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, HMODULE software, UINT flags,
                       const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdk, ID3D11Device** device,
                       D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
  runtime.types.push_back(type);
  if (FAILED(runtime.answer)) return runtime.answer;
  const HRESULT hr = D3D11CreateDevice(adapter, type, software, flags, levels, levelCount, sdk, device, level, context);
  if (SUCCEEDED(hr) && !levels && level) *level = runtime.claimed;
  return hr;
}

class ThumbnailDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = Runtime{};
    thumbnailDeviceFactory = standIn;
  }
  void TearDown() override { thumbnailDeviceFactory = D3D11CreateDevice; }
  Handler linked = linkedHandler();
};

TEST_F(ThumbnailDevice, OnlyTheSoftwareDeviceIsAskedFor) {
  const Outcome outcome = thumbnailOf(linked, fixture(L"sky-box.wrl"), 16);
  EXPECT_EQ(outcome.thumbnail, S_OK);
  ASSERT_FALSE(runtime.types.empty());
  for (D3D_DRIVER_TYPE type : runtime.types) EXPECT_EQ(type, D3D_DRIVER_TYPE_WARP);
}

TEST_F(ThumbnailDevice, NoSoftwareDeviceOrOneBelowLevel10_1IsNotImplemented) {
  runtime.answer = DXGI_ERROR_UNSUPPORTED;
  Outcome outcome = thumbnailOf(linked, fixture(L"sky-box.wrl"), 16);
  EXPECT_EQ(outcome.initialize, S_OK);
  EXPECT_EQ(outcome.thumbnail, E_NOTIMPL);
  EXPECT_EQ(outcome.alpha, WTSAT_UNKNOWN);

  runtime = Runtime{};
  runtime.claimed = D3D_FEATURE_LEVEL_10_0;
  outcome = thumbnailOf(linked, fixture(L"sky-box.wrl"), 16);
  EXPECT_EQ(outcome.thumbnail, E_NOTIMPL);
  EXPECT_EQ(runtime.types.size(), 1u) << "no device is made below 10.1";

  runtime = Runtime{};
  runtime.claimed = D3D_FEATURE_LEVEL_10_1;
  outcome = thumbnailOf(linked, fixture(L"sky-box.wrl"), 16);
  EXPECT_EQ(outcome.thumbnail, S_OK) << "10.1 is enough";
  EXPECT_EQ(linked.canUnloadNow(), S_OK);
}

}  // namespace
