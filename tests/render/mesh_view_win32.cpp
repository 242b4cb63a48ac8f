// The MeshView control in a bare test window: its no-device picture, a model painted and
// copied off-screen, the mouse and keyboard handling, and the sample-count change.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/mesh_view.h"
#include "test_scenes.h"

namespace {

// Diagnostics in order of arrival, as code and argument. The fixture's sink pairs a Collected with
// collect(), so a test can check that a step reported nothing, or clear the entries first and then
// look only at what the next step reports.
struct Collected {
  std::vector<std::pair<uint32_t, uint64_t>> entries;
};
// The context must be the Collected that the sink was made with. The message text is dropped, so
// no pointer to it is kept after the call.
uint64_t collect(void* context, uint32_t code, uint64_t argument, const char16_t*) {
  static_cast<Collected*>(context)->entries.push_back({code, argument});
  return 1;
}

// Empties this thread's queue without waiting: PeekMessageW returns 0 once nothing is left, where
// GetMessageW would block the test.
void pumpMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Each test gets a new host window and view, so camera, drag and device state do not carry over
// from one test to the next.
class MeshViewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // A window class can be registered only once under its name in a process, while SetUp runs
    // before each test. The static keeps the first result for the later ones.
    static bool registered = registerMeshViewClass(GetModuleHandleW(nullptr));
    ASSERT_TRUE(registered);
    parent = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 96, 96, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    // A skip in SetUp bypasses the test body but TearDown still runs, hence its check for a null
    // parent.
    if (!parent) GTEST_SKIP() << "no window station (no display)";
    view = CreateWindowExW(0, meshViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 64, 64, parent,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(view, nullptr);
    state = meshViewStateOf(view);
    ASSERT_NE(state, nullptr);
    // The view now holds a pointer to a member of the fixture. TearDown destroys the window before
    // the fixture itself goes, so that pointer does not outlive its target.
    state->sink = &sink;
    pumpMessages();
  }
  void TearDown() override {
    // Destroying the host destroys its child view too, so the view needs no call of its own.
    if (parent) DestroyWindow(parent);
  }

  // One solid in the fixture's own stl, with its normal toward +z. The tests below rely on its
  // bounds: centred on x = 0, with a diagonal of √8.
  ModelRecord* square() {
    const float n[3] = {0, 0, 1};
    addStlSquare(&stl, 1, n);
    stl.addSolid(0, 1, 0);
    return stl.finish(model_kind::binaryStl, 1);
  }

  HWND parent = nullptr, view = nullptr;
  MeshViewState* state = nullptr;
  Collected collected;
  DiagnosticSink sink = {&collected, collect};
  TestStl stl;
};

TEST_F(MeshViewWindow, StartsWithTheInitialCameraAndOptions) {
  EXPECT_EQ(state->width, 64);
  EXPECT_EQ(state->height, 64);
  EXPECT_EQ(state->camera.pitch, 0xEBA0CFA0u);
  EXPECT_EQ(state->camera.yaw, 0x145F3060u);
  EXPECT_FLOAT_EQ(state->camera.zoom, 4.75f);
  EXPECT_EQ(state->texturesOn, 1);
  EXPECT_EQ(state->lightingOn, 1);
  EXPECT_EQ(state->device.device, nullptr);
  // With this answer the dialog manager leaves every key to the control instead of using arrows or
  // Tab for navigation.
  EXPECT_EQ(SendMessageW(view, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTALLKEYS));
}

TEST_F(MeshViewWindow, WithoutADeviceItPaintsTheWorkspaceColourAndChangesNothing) {
  // RDW_UPDATENOW makes the paint happen before the call returns, so the pixel read next belongs
  // to a finished picture.
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  HDC dc = GetDC(view);
  const COLORREF corner = GetPixel(dc, 2, 2);
  ReleaseDC(view, dc);
  // GetPixel gives CLR_INVALID when the point is outside the clipping region, for example when the
  // window is covered. That says nothing about the colour, so the comparison is left out.
  if (corner != CLR_INVALID) {
    EXPECT_EQ(corner, GetSysColor(COLOR_APPWORKSPACE));
  }
  bool called = false;
  // Without captures the lambda converts to a plain function pointer; what it has to change
  // reaches it through the context argument.
  auto receiver = [](void* c, const uint8_t*, int64_t, uint32_t, uint32_t) { *static_cast<bool*>(c) = true; };
  EXPECT_FALSE(meshViewSetSampleCount(view, 2));
  EXPECT_FALSE(meshViewRenderOffscreen(view, receiver, &called));
  EXPECT_FALSE(called);
  EXPECT_TRUE(collected.entries.empty());
}

TEST_F(MeshViewWindow, InstalledModelIsFramedPaintedAndCopied) {
  RenderScene* scene = meshViewBuildScene(view, u"square.stl", square(), nullptr, &sink);
  // Building the scene also makes the device when the view has none, so a null scene is taken here
  // as a machine without Direct3D 11.
  if (!scene) GTEST_SKIP() << "no Direct3D 11 device";
  meshViewInstallScene(view, scene);
  // Half the diagonal of the square's bounds: √(2² + 2²) / 2, about 1.414.
  EXPECT_FLOAT_EQ(state->camera.radius, std::sqrt(8.0f) / 2);
  EXPECT_FLOAT_EQ(state->camera.panCentre[0], 0);
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // Only codes that count as errors fail the test; notes and warnings may differ between drivers.
  for (const auto& e : collected.entries) EXPECT_FALSE(diag::isError(e.first)) << std::hex << e.first;

  struct Copy {
    std::vector<uint32_t> bottomUp;
    uint32_t width = 0, height = 0;
  } copy;
  // Stores the rows in the order they are handed over. The step is what must be added after a
  // row's own bytes, and it is signed: with w = 64 a row has 256 bytes, so a step of −512 moves
  // the pointer by −256, to the row before it in memory.
  auto receiver = [](void* c, const uint8_t* first, int64_t step, uint32_t w, uint32_t h) {
    Copy* out = static_cast<Copy*>(c);
    out->width = w, out->height = h;
    out->bottomUp.resize(uint64_t(w) * h);
    for (uint32_t y = 0; y < h; ++y, first += int64_t(w) * 4 + step) std::memcpy(&out->bottomUp[y * w], first, w * 4);
  };
  ASSERT_TRUE(meshViewRenderOffscreen(view, receiver, &copy));
  ASSERT_EQ(copy.width, 64u);
  // Row 32, column 32 of the 64-pixel-wide copy; the shift by 24 leaves the alpha byte.
  EXPECT_EQ(copy.bottomUp[32 * 64 + 32] >> 24, 255u) << "the model covers the middle";
  EXPECT_EQ(copy.bottomUp[0], 0u) << "transparent black around it";

  // Anti-aliasing the device cannot do keeps the old swap chain and reports why.
  IDXGISwapChain* before = state->swap.swapChain;
  // Earlier steps may have left entries, so the refusal is recognised by the count growing, not by
  // the list being non-empty.
  const size_t reported = collected.entries.size();
  EXPECT_FALSE(meshViewSetSampleCount(view, 32));
  EXPECT_EQ(state->swap.swapChain, before);
  EXPECT_GT(collected.entries.size(), reported);
  // A permitted change may replace the swap chain, so this checks that one exists and does not
  // compare it with the earlier pointer.
  EXPECT_TRUE(meshViewSetSampleCount(view, 1));
  EXPECT_NE(state->swap.swapChain, nullptr);
  // Painting once more shows that the changed swap chain can be presented: a failed Present would
  // have dropped the device.
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_NE(state->device.device, nullptr);
}

TEST_F(MeshViewWindow, DragsTurnPanAndEndAsTheButtonsSay) {
  // The turn per pixel is divided by the zoom; a zoom of 4 fixes the divisor used in the expected
  // yaw below.
  state->camera.zoom = 4;
  const uint32_t yaw = state->camera.yaw;
  // SendMessageW calls the view's window procedure directly on this thread, so the state can be
  // read as soon as it returns.
  SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(state->rotating, 1);
  SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 10));
  // Ten pixels times −0.04 / 4 is −0.1, and times 683565248 about −68.4 million. The cast goes
  // through int64_t because converting a negative float straight to an unsigned type is undefined;
  // the step to uint32_t then wraps, as the yaw itself does.
  EXPECT_EQ(state->camera.yaw, yaw + uint32_t(int64_t(10.0f * (-0.04f / 4) * 683565248.0f - 0.5f)));
  SendMessageW(view, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 10));
  EXPECT_EQ(state->panning, 1);
  const float pan = state->camera.panCentre[0];
  SendMessageW(view, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(30, 10));
  EXPECT_FLOAT_EQ(state->camera.panCentre[0], pan) << "rotating wins while both are down";
  SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(30, 10));
  EXPECT_EQ(state->rotating, 0);
  EXPECT_EQ(state->panning, 1) << "releasing the left button ends only the rotation";
  // The pointer was last at x = 30, so this is a real move of ten pixels, and with the rotation
  // over it now reaches the pan.
  SendMessageW(view, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(40, 10));
  EXPECT_NE(state->camera.panCentre[0], pan);
  // Starts a rotation on top of the running pan, so that both are active when the right button
  // goes up.
  SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 10));
  SendMessageW(view, WM_RBUTTONUP, 0, MAKELPARAM(40, 10));
  EXPECT_EQ(state->rotating, 0) << "releasing the right button ends both";
  EXPECT_EQ(state->panning, 0);
  SendMessageW(view, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 10));
  SendMessageW(view, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(state->panning, 0) << "losing the focus ends the drag";
}

TEST_F(MeshViewWindow, WheelZoomsBothWaysAndStopsAtTheLimits) {
  state->camera.zoom = 4;
  // One notch, 120, multiplies the zoom by 1.0625: 4 becomes 4.25.
  SendMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(5, 5));
  EXPECT_FLOAT_EQ(state->camera.zoom, 4.25f);
  state->invertWheel = 1;
  SendMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(5, 5));
  // Inverted, the same notch multiplies by 0.9375, giving 3.984375. The two factors are not exact
  // inverses, so the zoom does not come back to 4.
  EXPECT_FLOAT_EQ(state->camera.zoom, 4.25f * 0.9375f);
  // The delta travels as an unsigned high word: −1200 is sent as 64336 and read back as signed.
  // The wheel is still inverted, so negative deltas raise the zoom, and 200 of them run into the
  // upper limit.
  for (int i = 0; i < 200; ++i) SendMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(-1200)), 0);
  EXPECT_FLOAT_EQ(state->camera.zoom, 4096);
}

TEST_F(MeshViewWindow, MinimisingKeepsTheSize) {
  // A minimised window reports a size of 0 × 0. Taking it over would leave the view without a
  // usable size for its buffers.
  SendMessageW(view, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  EXPECT_EQ(state->width, 64);
  SendMessageW(view, WM_SIZE, SIZE_RESTORED, MAKELPARAM(50, 40));
  EXPECT_EQ(state->width, 50);
  EXPECT_EQ(state->height, 40);
}

}  // namespace

namespace {

// A stand-in for the main dialog: counts what the view passes up and answers keys as told.
struct DialogLog {
  int keyDowns = 0;
  // The control named in the last WM_NEXTDLGCTL; null when none has asked since the log was reset.
  HWND focusRequest = nullptr;
  // What the dialog returns for a key: non-zero stands for handled, 0 for not handled.
  LRESULT keyAnswer = 0;
};
// Global because a window procedure gets no context argument. A test must reset it before
// counting.
DialogLog dialogLog;

LRESULT CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) {
    ++dialogLog.keyDowns;
    return dialogLog.keyAnswer;
  }
  // A non-zero low word of lParam means that wParam is a window handle. With 0 it would be a
  // direction, next or previous, and must not be cast to one.
  if (message == WM_NEXTDLGCTL && LOWORD(lParam)) {
    dialogLog.focusRequest = reinterpret_cast<HWND>(wParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(MeshViewInDialog, KeysGoToTheDialogAndAClickAsksForTheFocus) {
  // The fixture's tests may have registered the class earlier in this process, so that one failure
  // is accepted. The error code is read at once, before another call can replace it.
  ASSERT_TRUE(registerMeshViewClass(GetModuleHandleW(nullptr)) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
  WNDCLASSEXW c = {};
  c.cbSize = sizeof c;
  c.lpfnWndProc = dialogProcedure;
  c.hInstance = GetModuleHandleW(nullptr);
  c.lpszClassName = L"MeshViewTestDialog";
  RegisterClassExW(&c);
  HWND dialog = CreateWindowExW(0, L"MeshViewTestDialog", L"", WS_POPUP, 0, 0, 80, 80, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!dialog) GTEST_SKIP() << "no window station (no display)";
  HWND view = CreateWindowExW(0, meshViewClassName, L"", WS_CHILD | WS_TABSTOP, 0, 0, 40, 40, dialog, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(view, nullptr);
  // Cleared after both windows exist, so that nothing sent while they were created is counted.
  dialogLog = DialogLog{};
  dialogLog.keyAnswer = 1;
  EXPECT_EQ(SendMessageW(view, WM_KEYDOWN, VK_RIGHT, 0), 0) << "handled by the dialog";
  dialogLog.keyAnswer = 0;
  // The view translates the dialog's answer: non-zero becomes 0, handled, and 0 becomes −1, so the
  // caller can tell that nobody took the key.
  EXPECT_EQ(SendMessageW(view, WM_KEYDOWN, VK_RIGHT, 0), -1);
  EXPECT_EQ(dialogLog.keyDowns, 2);
  EXPECT_EQ(SendMessageW(view, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(dialog), 0), LRESULT(MA_ACTIVATE));
  EXPECT_EQ(dialogLog.focusRequest, view);
  // Replaces the whole style, which removes WS_TABSTOP and keeps the window a child.
  SetWindowLongW(view, GWL_STYLE, WS_CHILD);
  dialogLog.focusRequest = nullptr;
  SendMessageW(view, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(dialog), 0);
  EXPECT_EQ(dialogLog.focusRequest, nullptr) << "only a tab stop takes the focus";
  DestroyWindow(dialog);
}

}  // namespace

namespace {

TEST_F(MeshViewWindow, LoadHooksDescribeBuildAndReleaseTheModel) {
  ModelRecord* model = square();
  // The 7s are neither 0 nor 1, so the checks below show that both entries were really written.
  uint8_t flags[2] = {7, 7};
  // With a null array the call only counts, so a caller can ask for the size first and fill its
  // array with a second call. The one solid yields two entries.
  EXPECT_EQ(meshViewDescribeParts(view, model, nullptr), 2u);
  EXPECT_EQ(meshViewDescribeParts(view, model, flags), 2u);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 1);
  meshViewPrepareDevice(view);
  if (!state->device.device) GTEST_SKIP() << "no Direct3D 11 device";
  EXPECT_NE(state->swap.swapChain, nullptr);
  ID3D11Device* made = state->device.device;
  meshViewPrepareDevice(view);
  EXPECT_EQ(state->device.device, made) << "a second preparation finds the device made";
  RenderScene* scene = static_cast<RenderScene*>(meshViewCreateModel(view, u"s.stl", model, flags, 2, &sink));
  ASSERT_NE(scene, nullptr);
  // The scene keeps the caller's pointer and not a copy. The array must therefore live as long as
  // the scene, and later changes to it are seen by the scene.
  EXPECT_EQ(scene->nodeVisibility, flags);
  // This scene was not installed, so it has to be released here; the one installed below is left
  // to the view.
  meshViewReleaseModel(view, scene);
  // The same array is passed with a count of 1 although the model has two entries.
  RenderScene* shown = static_cast<RenderScene*>(meshViewCreateModel(view, u"s.stl", model, flags, 1, &sink));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->nodeVisibility, nullptr) << "too few flags: every node shown";
  meshViewInstallScene(view, shown);
  EXPECT_EQ(state->scene, shown);
}

}  // namespace

namespace {

// A swap chain cannot resize while its back buffer is still referenced; the view then drops the
// whole device (and its scene), so that the next load makes a new one.
TEST_F(MeshViewWindow, FailedResizeReleasesTheWholeDevice) {
  RenderScene* scene = meshViewBuildScene(view, u"square.stl", square(), nullptr, &sink);
  if (!scene) GTEST_SKIP() << "no Direct3D 11 device";
  meshViewInstallScene(view, scene);
  // GetBuffer adds a reference to the back buffer, and ResizeBuffers fails while such a reference
  // exists.
  ID3D11Texture2D* held = nullptr;
  ASSERT_TRUE(SUCCEEDED(state->swap.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&held))));
  // Cleared so that the first entry below comes from the resize and not from building the scene.
  collected.entries.clear();
  SendMessageW(view, WM_SIZE, SIZE_RESTORED, MAKELPARAM(48, 48));
  // Released before the skip and the assertions, which can leave the test early and would
  // otherwise keep the old buffer alive.
  held->Release();
  if (state->device.device) GTEST_SKIP() << "this runtime resized despite the reference";
  EXPECT_EQ(state->swap.swapChain, nullptr);
  EXPECT_EQ(state->scene, nullptr);
  ASSERT_FALSE(collected.entries.empty());
  EXPECT_TRUE(diag::isError(collected.entries[0].first));
  // The size is recorded even though the buffers could not follow, so the view's state still
  // matches the last size message.
  EXPECT_EQ(state->width, 48);
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);  // the no-device picture
  EXPECT_TRUE(meshViewCreateDevice(view, &sink)) << "a new device can be made";
  EXPECT_NE(state->swap.swapChain, nullptr);
}

// A scene built for a device that the view has dropped since (a failed Present or resize) holds
// objects of that device: it is not drawn with the next one.
TEST_F(MeshViewWindow, ASceneBuiltBeforeTheDeviceWasDroppedIsNotInstalled) {
  RenderScene* scene = meshViewBuildScene(view, u"square.stl", square(), nullptr, &sink);
  if (!scene) GTEST_SKIP() << "no Direct3D 11 device";
  ID3D11Texture2D* held = nullptr;
  ASSERT_TRUE(SUCCEEDED(state->swap.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&held))));
  SendMessageW(view, WM_SIZE, SIZE_RESTORED, MAKELPARAM(48, 48));
  held->Release();
  if (state->device.device) {
    // The view was not given this scene, so leaving early means freeing it here.
    meshViewFreeScene(view, scene);
    GTEST_SKIP() << "this runtime resized despite the reference";
  }
  ASSERT_TRUE(meshViewCreateDevice(view, &sink)) << "the next load's device";
  // A device exists again, so checking merely for a device would let this scene through; it has to
  // belong to the current one.
  meshViewInstallScene(view, scene);
  EXPECT_EQ(state->scene, nullptr);
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_NE(state->device.device, nullptr);
}

}  // namespace

namespace {

// A painted frame leaves the swap chain's views bound to the immediate context; resizing
// after it keeps the device and gives the swap chain the new size.
TEST_F(MeshViewWindow, ResizeAfterAPaintedFrameKeepsTheDevice) {
  RenderScene* scene = meshViewBuildScene(view, u"square.stl", square(), nullptr, &sink);
  if (!scene) GTEST_SKIP() << "no Direct3D 11 device";
  meshViewInstallScene(view, scene);
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ID3D11RenderTargetView* bound = nullptr;
  state->device.context->OMGetRenderTargets(1, &bound, nullptr);
  ASSERT_NE(bound, nullptr) << "the frame's target is still bound";
  // OMGetRenderTargets added a reference. Kept, it would hold the back buffer and make the resize
  // below fail because of the test itself.
  bound->Release();
  collected.entries.clear();
  // This really changes the window, and WM_SIZE arrives before the call returns. The child has no
  // border, so its client area is exactly 48 × 40.
  SetWindowPos(view, nullptr, 0, 0, 48, 40, SWP_NOMOVE | SWP_NOZORDER);  // the size message
  EXPECT_TRUE(collected.entries.empty());
  EXPECT_EQ(state->width, 48);
  ASSERT_NE(state->device.device, nullptr);
  ASSERT_NE(state->swap.swapChain, nullptr);
  DXGI_SWAP_CHAIN_DESC desc;
  ASSERT_TRUE(SUCCEEDED(state->swap.swapChain->GetDesc(&desc)));
  EXPECT_EQ(desc.BufferDesc.Width, 48u);
  EXPECT_EQ(desc.BufferDesc.Height, 40u);
  EXPECT_EQ(desc.BufferDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
  EXPECT_EQ(desc.SampleDesc.Count, meshViewInitialSampleCount);
  EXPECT_EQ(desc.SampleDesc.Quality, 0u);
  EXPECT_EQ(desc.BufferCount, 1u);
  EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_DISCARD);
  EXPECT_TRUE(desc.Windowed);
  EXPECT_EQ(desc.OutputWindow, view);
  EXPECT_EQ(desc.Flags, 0u);
  // The depth buffer follows the back buffer's size and sample count.
  ID3D11Resource* resource = nullptr;
  state->swap.depthStencil->GetResource(&resource);
  ID3D11Texture2D* depthTexture = nullptr;
  ASSERT_TRUE(SUCCEEDED(resource->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&depthTexture))));
  D3D11_TEXTURE2D_DESC depthDesc;
  depthTexture->GetDesc(&depthDesc);
  // GetResource and QueryInterface each added a reference, so both pointers are released before
  // the buffers are resized again.
  depthTexture->Release();
  resource->Release();
  EXPECT_EQ(depthDesc.Width, 48u);
  EXPECT_EQ(depthDesc.Height, 40u);
  EXPECT_EQ(depthDesc.Format, DXGI_FORMAT_D24_UNORM_S8_UINT);
  EXPECT_EQ(depthDesc.SampleDesc.Count, meshViewInitialSampleCount);
  EXPECT_EQ(depthDesc.MipLevels, 1u);
  EXPECT_EQ(depthDesc.BindFlags, UINT(D3D11_BIND_DEPTH_STENCIL));

  // Before the buffers are resized the context lets go of the views it was drawing into.
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // The lock is held while the test uses the context and swap chain directly. Up to its release
  // the checks are EXPECTs: a failing ASSERT would return with the lock still taken.
  takeSpinLock(&state->lock);
  detachSwapViews(state->device.context, &state->swap);
  ID3D11RenderTargetView* target = nullptr;
  ID3D11DepthStencilView* depth = nullptr;
  state->device.context->OMGetRenderTargets(1, &target, &depth);
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(depth, nullptr);
  // Null when the checks above hold; otherwise the references just obtained are given back, so
  // that the resize is not blocked as well.
  if (target) target->Release();
  if (depth) depth->Release();
  EXPECT_EQ(state->swap.renderTarget, nullptr);
  EXPECT_EQ(state->swap.depthStencil, nullptr);
  EXPECT_TRUE(resizeSwapTarget(&state->device, &state->swap, &sink)) << "the views are made again";
  EXPECT_NE(state->swap.renderTarget, nullptr);
  releaseSpinLock(&state->lock);
}

}  // namespace

namespace {

// The copy's target: the largest sample count for its format with a depth buffer to match, and a
// single-sample texture of the same format to resolve into.
TEST(OffscreenTarget, LargestCountWithItsDepthAndResolveTextures) {
  RenderDevice d{};
  if (!createRenderDevice(&d, false, nullptr)) GTEST_SKIP() << "no Direct3D 11 device";
  const uint32_t samples = largestSampleCount(d.device, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
  ASSERT_GE(samples, 1u);
  UINT levels = 0;
  // Every higher count up to 16 must be impossible for the colour or the depth format, as both are
  // needed together. If 8 was chosen, 9 to 16 are tried; if 16 was, the loop does not run.
  for (uint32_t count = samples + 1; count <= 16; ++count) {
    UINT colour = 0, depth = 0;
    d.device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, count, &colour);
    d.device->CheckMultisampleQualityLevels(DXGI_FORMAT_D24_UNORM_S8_UINT, count, &depth);
    EXPECT_TRUE(colour == 0 || depth == 0) << count << " samples would have been possible";
  }
  d.device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, samples, &levels);
  EXPECT_GT(levels, 0u);
  OffscreenTarget t;
  // Width and height differ, so mixing them up would show in the descriptions.
  ASSERT_TRUE(createOffscreenTarget(&d, 30, 20, samples, &t, nullptr));
  D3D11_TEXTURE2D_DESC colour, resolved, depth;
  t.colour->GetDesc(&colour);
  t.resolved->GetDesc(&resolved);
  ID3D11Resource* resource = nullptr;
  t.depthStencil->GetResource(&resource);
  ID3D11Texture2D* depthTexture = nullptr;
  ASSERT_TRUE(SUCCEEDED(resource->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&depthTexture))));
  depthTexture->GetDesc(&depth);
  depthTexture->Release();
  resource->Release();
  EXPECT_EQ(colour.Format, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
  EXPECT_EQ(colour.SampleDesc.Count, samples);
  EXPECT_EQ(colour.Width, 30u);
  EXPECT_EQ(colour.Height, 20u);
  EXPECT_EQ(colour.MipLevels, 1u);
  EXPECT_EQ(colour.BindFlags, UINT(D3D11_BIND_RENDER_TARGET));
  EXPECT_EQ(depth.Format, DXGI_FORMAT_D24_UNORM_S8_UINT);
  EXPECT_EQ(depth.SampleDesc.Count, samples);
  // Direct3D 11 requires a render target and its depth buffer to agree in sample count and quality
  // to be bound together.
  EXPECT_EQ(depth.SampleDesc.Quality, colour.SampleDesc.Quality);
  EXPECT_EQ(depth.BindFlags, UINT(D3D11_BIND_DEPTH_STENCIL));
  EXPECT_EQ(resolved.Format, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
  EXPECT_EQ(resolved.SampleDesc.Count, 1u);
  EXPECT_EQ(resolved.Width, 30u);
  EXPECT_EQ(resolved.BindFlags, UINT(D3D11_BIND_SHADER_RESOURCE));
  // The textures go before the device that made them.
  releaseOffscreenTarget(&t);
  releaseRenderDevice(&d);
}

}  // namespace

namespace {

// A newly installed model is framed by its own bounds; the angles and the zoom stay as the user
// left them. A model without triangles orbits the origin at radius 1.
TEST_F(MeshViewWindow, NewModelsKeepTheAnglesAndZoomAndFrameTheirBounds) {
  RenderScene* first = meshViewBuildScene(view, u"square.stl", square(), nullptr, &sink);
  if (!first) GTEST_SKIP() << "no Direct3D 11 device";
  meshViewInstallScene(view, first);
  state->camera.pitch = 0x01234567u;
  state->camera.yaw = 0x89ABCDEFu;
  state->camera.zoom = 7.5f;
  // The angles were written directly, so the rotation derived from them has to be recomputed by
  // hand.
  cameraUpdateRotation(&state->camera);
  state->camera.panCentre[0] = 3;  // panned away
  TestStl other;
  const float n[3] = {0, 0, 1};
  // The bounds measure 4 × 3 × 0, so the diagonal is 5 and the radius 2.5; the centre is (12,
  // 21.5, 30), far from the first model's.
  const float a[3] = {10, 20, 30}, b[3] = {14, 20, 30}, c[3] = {10, 23, 30};
  other.triangles.push_back(TestStl::triangle(n, a, b, c));
  other.addSolid(0, 1, 0);
  RenderScene* second = meshViewBuildScene(view, u"other.stl", other.finish(model_kind::binaryStl, 1), nullptr, &sink);
  ASSERT_NE(second, nullptr);
  meshViewInstallScene(view, second);
  EXPECT_EQ(state->camera.pitch, 0x01234567u);
  EXPECT_EQ(state->camera.yaw, 0x89ABCDEFu);
  EXPECT_FLOAT_EQ(state->camera.zoom, 7.5f);
  EXPECT_FLOAT_EQ(state->camera.radius, 2.5f);
  const float centre[3] = {12, 21.5f, 30};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(state->camera.panCentre[i], centre[i]) << i;
    EXPECT_FLOAT_EQ(state->camera.boundsCentre[i], centre[i]) << i;
  }
  TestStl empty;
  empty.addSolid(0, 0, 0);
  RenderScene* third = meshViewBuildScene(view, u"empty.stl", empty.finish(model_kind::binaryStl, 1), nullptr, &sink);
  ASSERT_NE(third, nullptr);
  meshViewInstallScene(view, third);
  EXPECT_FLOAT_EQ(state->camera.radius, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(state->camera.panCentre[i], 0.0f);
  // A scene without triangles must still paint without costing the view its device.
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_NE(state->device.device, nullptr);
}

}  // namespace

namespace {

// What the view's decoder saw; it decodes nothing, so GDI+ gets every file after it.
std::atomic<int> decoderCalls{0};
bool countingDecoder(ImageRecord*, const uint8_t* first, const uint8_t* end) {
  // Null or empty input is not counted, so the counter stands for files whose bytes really
  // arrived.
  if (first && end > first) ++decoderCalls;
  return false;
}

// The view decodes its models' textures with the decoder its creator set: each distinct texture
// file goes to it once; without one, none does.
TEST_F(MeshViewWindow, ScenesDecodeTexturesWithTheViewsDecoder) {
  EXPECT_EQ(state->textureDecoder, nullptr) << "a new view leaves every texture to GDI+";
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // GetTempPathW ends its result with a backslash, so the folder name follows directly. The casts
  // work because wchar_t has 16 bits on Windows.
  const std::u16string directory = std::u16string(reinterpret_cast<const char16_t*>(temp)) + u"plimm-view-test\\";
  CreateDirectoryW(reinterpret_cast<const wchar_t*>(directory.c_str()), nullptr);
  HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>((directory + u"t.bin").c_str()), GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // The 13 characters without the terminating zero: a file that can be read but is no image.
  WriteFile(h, "not a picture", 13, &written, nullptr);
  CloseHandle(h);
  // No model file is written there; the path supplies the folder in which the relative name t.bin
  // is looked up.
  const std::u16string modelPath = directory + u"m.wrl";

  TestMeshScene s;
  MeshTexture t{};
  t.kind = meshTextureImageFile;
  t.url = {"t.bin", 5};
  s.textures.push_back(t);
  s.textures.push_back(t);  // the same file again
  const float toward[3] = {0, 0, 1};
  const ModelRecord* model = squareShapeScene(&s, toward, 0, 0xFFFFFFFF, 0, 0, false, 1, 0);

  meshViewSetTextureDecoder(view, countingDecoder);
  EXPECT_EQ(state->textureDecoder, countingDecoder);
  decoderCalls = 0;
  RenderScene* scene = meshViewBuildScene(view, modelPath.c_str(), model, nullptr, &sink);
  if (!scene) GTEST_SKIP() << "no Direct3D 11 device";
  EXPECT_EQ(decoderCalls.load(), 1) << "one distinct file";
  EXPECT_EQ(scene->textureFiles[0].view, nullptr) << "neither the decoder nor GDI+ reads it";
  meshViewFreeScene(view, scene);

  meshViewSetTextureDecoder(view, nullptr);
  // The same model is built a second time, so the unchanged count is due to the removed decoder
  // alone.
  scene = meshViewBuildScene(view, modelPath.c_str(), model, nullptr, &sink);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(decoderCalls.load(), 1) << "no decoder: GDI+ alone";
  meshViewFreeScene(view, scene);
}

}  // namespace
