/*
 * Runs the child window that shows the model: messages become camera moves and repaints, and each
 * paint draws the installed scene and presents it. The state sits in the window's user data from
 * WM_CREATE to WM_NCDESTROY. A load first makes the device, then builds a scene on it and installs
 * that scene, which passes its ownership to the view. The state's spin lock is held while a frame
 * is drawn and while the device or the installed scene is replaced, since a load may run on a
 * worker. A failed present or resize drops scene and device together.
 */
#include "render/mesh_view.h"

#include <windowsx.h>

#include <cmath>

#include "render/render_codes.h"

namespace {

// The standard sRGB decoding of one 8-bit channel.
float srgbToLinear(uint32_t byte) {
  const float c = float(byte) / 255.0f;
  // The render target encodes to sRGB on writing, so the clear colour has to be linear to come out
  // as the system colour. Byte 10 is 0.039 and takes the straight part, giving 0.0030; byte 171 is
  // 0.671 and takes the power, giving about 0.407.
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The installed scene goes with the device: its buffers must never reach a later device.
void releaseViewDevice(MeshViewState* s) {
  // The caller holds the view's lock. The scene goes first because freeing it takes the device
  // record, which the last call empties.
  if (s->scene) freeRenderScene(s->scene, &s->device);
  s->scene = nullptr;
  releaseSwapTarget(&s->swap);
  releaseRenderDevice(&s->device);
}

// Expects the view's lock to be held and does not take it. A second call finds the device and
// succeeds at once, so several load steps may ask for it.
bool createDeviceLocked(MeshViewState* s, DiagnosticSink* sink) {
  if (s->device.device) return true;
  if (!createRenderDevice(&s->device, false, sink)) return false;
  if (!createSwapTarget(&s->device, s->window, meshViewInitialSampleCount, &s->swap, sink)) {
    // Without this a device could remain with no swap chain, and the test at the top would then
    // report success for a view that cannot draw.
    releaseRenderDevice(&s->device);
    return false;
  }
  return true;
}

void paintWithoutDevice(MeshViewState* s) {
  PAINTSTRUCT ps;
  // BeginPaint also validates the update region, so this path needs no ValidateRect.
  HDC dc = BeginPaint(s->window, &ps);
  RECT client = {0, 0, s->width, s->height};
  GetClientRect(s->window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
  DrawIcon(dc, (client.right - client.left) / 2, (client.bottom - client.top) / 2, LoadIconW(nullptr, IDI_ERROR));
  EndPaint(s->window, &ps);
}

void onPaint(MeshViewState* s) {
  takeSpinLock(&s->lock);
  // True before the first load has made a device and after a failure has dropped it. The lock is
  // released first, as the GDI fallback touches neither device nor scene.
  if (!s->device.device || !s->swap.swapChain) {
    releaseSpinLock(&s->lock);
    paintWithoutDevice(s);
    return;
  }
  const COLORREF workspace = GetSysColor(COLOR_APPWORKSPACE);
  FrameSettings settings = {{srgbToLinear(GetRValue(workspace)), srgbToLinear(GetGValue(workspace)),
                             srgbToLinear(GetBValue(workspace)), 1.0f},
                            uint32_t(s->width), uint32_t(s->height), s->texturesOn != 0, s->lightingOn != 0};
  drawFrame(&s->device, s->scene, s->swap.renderTarget, s->swap.depthStencil, &s->camera, settings, s->sink);
  // Sync interval 1 waits for the vertical blank with the lock held, so a worker that wants the
  // lock can wait about a frame.
  const HRESULT hr = s->swap.swapChain->Present(1, 0);
  if (FAILED(hr)) {
    // A lost device is made again at the next model load.
    reportHresult(uint32_t(hr), s->sink);
    releaseViewDevice(s);
  }
  releaseSpinLock(&s->lock);
  // Drawing with Direct3D does not clear the update region; left invalid, it would make Windows
  // send WM_PAINT without end.
  ValidateRect(s->window, nullptr);
}

void onSize(MeshViewState* s, int32_t width, int32_t height) {
  if (width == 0 || height == 0) return;  // minimised: the swap chain keeps its size
  takeSpinLock(&s->lock);
  if (s->device.device && s->swap.swapChain && !resizeSwapTarget(&s->device, &s->swap, s->sink)) {
    // Without its buffers the swap chain cannot be drawn into: drop the whole device, so that
    // the next load makes a new one instead of finding a device without a swap chain.
    releaseViewDevice(s);
  }
  // Stored even without a device, because the frame and the off-screen image take their size from
  // here. It changes under the lock, together with the swap buffers.
  s->width = width;
  s->height = height;
  releaseSpinLock(&s->lock);
  InvalidateRect(s->window, nullptr, FALSE);
}

void endDrags(MeshViewState* s) {
  // Capture is given up only when a drag of this view is under way.
  if (s->rotating || s->panning) {
    ReleaseCapture();
    s->rotating = s->panning = 0;
  }
}

void onMouseMove(MeshViewState* s, int32_t x, int32_t y) {
  if (s->rotating) {
    // The camera gets the step since the last mouse message, not since the button went down: from
    // (100, 50) to (110, 45) it is (10, -5). If both flags are set, turning wins.
    cameraRotate(&s->camera, x - s->lastX, y - s->lastY);
    InvalidateRect(s->window, nullptr, FALSE);
  } else if (s->panning) {
    cameraPan(&s->camera, x - s->lastX, y - s->lastY);
    InvalidateRect(s->window, nullptr, FALSE);
  }
  // Updated without a drag too, so the stored position is that of the latest mouse message.
  s->lastX = x;
  s->lastY = y;
}

void beginDrag(MeshViewState* s, LPARAM lParam, bool rotate) {
  // Capture keeps the mouse messages coming when the pointer leaves the view during the drag.
  SetCapture(s->window);
  SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
  // The signed macros matter: with capture a point left of or above the client area is negative,
  // and plain LOWORD would turn -3 into 65533.
  s->lastX = GET_X_LPARAM(lParam);
  s->lastY = GET_Y_LPARAM(lParam);
  if (rotate) s->rotating = 1;
  else s->panning = 1;
}

bool onCreate(HWND window) {
  // Zeroed memory means no device, no swap chain, no scene and no drag. Nothing else sets up the
  // lock, so zero has to be its free value.
  MeshViewState* s = static_cast<MeshViewState*>(processAllocateZeroed(sizeof(MeshViewState)));
  if (!s) return false;
  s->window = window;
  s->texturesOn = 1;
  s->lightingOn = 1;
  cameraReset(&s->camera);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
  return true;
}

void onDestroy(MeshViewState* s) {
  takeSpinLock(&s->lock);
  // Freed here as well as in releaseViewDevice, which is skipped when there is no device; the null
  // stored next keeps the scene from being freed twice.
  if (s->scene) freeRenderScene(s->scene, &s->device);
  s->scene = nullptr;
  if (s->device.device) releaseViewDevice(s);
  releaseSpinLock(&s->lock);
}

}  // namespace

MeshViewState* meshViewStateOf(HWND view) {
  // Null before WM_CREATE has stored the state and after WM_NCDESTROY has cleared it, which is why
  // the callers test the result.
  return reinterpret_cast<MeshViewState*>(GetWindowLongPtrW(view, GWLP_USERDATA));
}

LRESULT CALLBACK meshViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MeshViewState* s = meshViewStateOf(window);
  // Returning -1 makes the window's creation fail. The messages that then destroy it find no state
  // and go to the default procedure.
  if (message == WM_CREATE) return onCreate(window) ? 0 : -1;
  if (!s) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY: onDestroy(s); return 0;
    // The last message of a window: the state is freed here and not in WM_DESTROY, so messages
    // between the two still find it.
    case WM_NCDESTROY:
      processFree(s);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_SIZE: onSize(s, int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))); return 0;
    case WM_KILLFOCUS: endDrags(s); return 0;
    case WM_PAINT: onPaint(s); return 0;
    case WM_MOUSEACTIVATE:
      // As a dialog control the view asks its parent to move the focus; with TRUE as the last
      // argument, WM_NEXTDLGCTL takes wParam as the handle of the control to focus.
      if (GetWindowLongW(window, GWL_STYLE) & WS_TABSTOP)
        SendMessageW(GetParent(window), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window), TRUE);
      return MA_ACTIVATE;
    // Keeps the dialog manager from using up Tab, arrow and Enter keys, so that they arrive as
    // WM_KEYDOWN and can be passed to the parent.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN: return SendMessageW(GetParent(window), WM_KEYDOWN, wParam, lParam) ? 0 : -1;
    case WM_LBUTTONDOWN: beginDrag(s, lParam, true); return 0;
    case WM_RBUTTONDOWN: beginDrag(s, lParam, false); return 0;
    case WM_LBUTTONUP:
      ReleaseCapture();
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      s->rotating = 0;
      return 0;
    case WM_RBUTTONUP:
      ReleaseCapture();
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      s->rotating = s->panning = 0;
      return 0;
    case WM_MOUSEMOVE: onMouseMove(s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_MOUSEWHEEL:
      cameraZoom(&s->camera, GET_WHEEL_DELTA_WPARAM(wParam), s->invertWheel != 0);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool registerMeshViewClass(HINSTANCE instance) {
  WNDCLASSEXW c = {};
  c.cbSize = sizeof c;
  c.lpfnWndProc = meshViewProcedure;
  c.hInstance = instance;
  c.lpszClassName = meshViewClassName;
  return RegisterClassExW(&c) != 0;
}

void meshViewSetTextureDecoder(HWND view, TextureDecoder decoder) {
  if (MeshViewState* s = meshViewStateOf(view)) s->textureDecoder = decoder;
}

bool meshViewCreateDevice(HWND view, DiagnosticSink* sink) {
  MeshViewState* s = meshViewStateOf(view);
  if (!s) return false;
  takeSpinLock(&s->lock);
  const bool ok = createDeviceLocked(s, sink);
  releaseSpinLock(&s->lock);
  return ok;
}

RenderScene* meshViewBuildScene(HWND view, const char16_t* modelPath, const ModelRecord* model,
                                const uint8_t* nodeVisibility, DiagnosticSink* sink) {
  MeshViewState* s = meshViewStateOf(view);
  if (!s || !meshViewCreateDevice(view, sink)) return nullptr;
  // The build runs on a worker while the UI thread may drop the view's device (a failed
  // Present): it works with references of its own, and the view's lock guards the context.
  takeSpinLock(&s->lock);
  RenderDevice own = s->device;
  addDeviceReferences(&own);
  releaseSpinLock(&s->lock);
  if (!own.device) return nullptr;
  RenderScene* scene = buildRenderScene(&s->device, modelPath, model, nodeVisibility, s->textureDecoder, &s->lock, sink);
  takeSpinLock(&s->lock);
  dropDeviceReferences(&own);
  releaseSpinLock(&s->lock);
  return scene;
}

void meshViewFreeScene(HWND view, RenderScene* scene) {
  MeshViewState* s = meshViewStateOf(view);
  if (s && scene) freeRenderScene(scene, &s->device);
}

void meshViewInstallScene(HWND view, RenderScene* scene) {
  MeshViewState* s = meshViewStateOf(view);
  if (!s) return;
  takeSpinLock(&s->lock);
  // A scene built on a device that the view has dropped since cannot be drawn with the next one.
  if (scene && scene->device != s->device.device) {
    freeRenderScene(scene, &s->device);
    scene = nullptr;
  }
  // A null scene leaves the camera as it is; the old scene is still freed, and the view then shows
  // only the clear colour.
  if (scene) cameraFrameBounds(&s->camera, scene->boundsMin, scene->boundsMax);
  if (s->scene) freeRenderScene(s->scene, &s->device);
  s->scene = scene;
  releaseSpinLock(&s->lock);
  InvalidateRect(view, nullptr, FALSE);
  ShowWindow(view, SW_SHOW);
}

void meshViewDetachScene(HWND view) {
  MeshViewState* s = meshViewStateOf(view);
  if (!s) return;
  takeSpinLock(&s->lock);
  if (s->scene) freeRenderScene(s->scene, &s->device);
  s->scene = nullptr;
  releaseSpinLock(&s->lock);
  InvalidateRect(view, nullptr, FALSE);
}

bool meshViewSetSampleCount(HWND view, uint32_t sampleCount) {
  MeshViewState* s = meshViewStateOf(view);
  if (!s) return false;
  takeSpinLock(&s->lock);
  bool ok = false;
  if (s->device.device) {
    // Left uninitialised because createSwapTarget clears it first. On success its references move
    // into the state by plain copy, so it must not be released here.
    SwapTarget fresh;
    ok = createSwapTarget(&s->device, view, sampleCount, &fresh, s->sink);
    if (ok) {
      releaseSwapTarget(&s->swap);
      s->swap = fresh;
    }
  }
  releaseSpinLock(&s->lock);
  if (ok) InvalidateRect(view, nullptr, FALSE);
  return ok;
}

bool meshViewRenderOffscreen(HWND view, OffscreenRowsReceiver receiver, void* context) {
  MeshViewState* s = meshViewStateOf(view);
  if (!s) return false;
  takeSpinLock(&s->lock);
  bool ok = false;
  if (s->device.device && s->width > 0 && s->height > 0) {
    // Asked for the format that the off-screen target uses, not that of the swap chain, so the
    // count may differ from the one on screen.
    const uint32_t samples = largestSampleCount(s->device.device, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
    ok = renderOffscreen(&s->device, s->scene, &s->camera, uint32_t(s->width), uint32_t(s->height),
                         samples ? samples : 1, s->texturesOn != 0, s->lightingOn != 0, receiver, context, s->sink);
  }
  // The receiver runs before this point, with the lock still held.
  releaseSpinLock(&s->lock);
  return ok;
}

void meshViewPrepareDevice(void* view) {
  const HWND window = static_cast<HWND>(view);
  MeshViewState* s = meshViewStateOf(window);
  // The result can be ignored: meshViewBuildScene asks for the device again and fails the load if
  // there is still none.
  if (s) meshViewCreateDevice(window, s->sink);
}

uint32_t meshViewDescribeParts(void*, const ModelRecord* model, uint8_t* partFlags) {
  // A null array asks only for the count; otherwise it needs room for one byte per node.
  if (partFlags) initialNodeVisibility(model, partFlags);
  return sceneNodeCountOf(model);
}

void* meshViewCreateModel(void* view, const char16_t* path, const ModelRecord* model, const uint8_t* partFlags,
                          uint32_t partCount, DiagnosticSink* sink) {
  // The flags must cover every node the scene draws.
  const uint8_t* visibility = partCount >= sceneNodeCountOf(model) ? partFlags : nullptr;
  return meshViewBuildScene(static_cast<HWND>(view), path, model, visibility, sink);
}

void meshViewReleaseModel(void* view, void* rendererModel) {
  meshViewFreeScene(static_cast<HWND>(view), static_cast<RenderScene*>(rendererModel));
}
