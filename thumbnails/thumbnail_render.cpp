/*
 * Draws a loaded scene off-screen at twice the requested side and returns the square around its
 * content as a bitmap. renderThumbnail takes the memory guard and a scratch arena, drawAndCrop
 * sets up the device and scene, and renderOffscreen hands the pixels to cropIntoDib, which reports
 * through the CropOutcome that drawAndCrop passes as context. Scene, device, arena and guard are
 * released in the reverse order of their making. On success the bitmap belongs to the caller.
 */
#include "thumbnails/thumbnail_render.h"

#include "formats/common/model_record.h"
#include "formats/images/bmp_file.h"
#include "foundation/memory.h"
#include "render/render_device.h"
#include "render/scene_geometry.h"
#include "thumbnails/memory_guard.h"
#include "thumbnails/thumbnail_crop.h"

CreateDeviceFunction thumbnailDeviceFactory = D3D11CreateDevice;

namespace {

struct CropOutcome {
  HRESULT result;
  HBITMAP bitmap;
};

HBITMAP createTopDownDib(uint32_t side, void** bits) {
  BITMAPINFO info = {};
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = sizeof h;
  h.biWidth = LONG(side);
  // A negative height makes row 0 the top one. At 32 bits a pixel the rows need no padding, so
  // each takes side × 4 bytes.
  h.biHeight = -LONG(side);
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  h.biSizeImage = DWORD(side) * side * 4;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// The renderer hands the rows bottom-up: row i (from the bottom) starts i × (width × 4 +
// rowStep) bytes after the first.
void cropIntoDib(void* context, const uint8_t* firstRow, int64_t rowStep, uint32_t width, uint32_t height) {
  CropOutcome* outcome = static_cast<CropOutcome*>(context);
  // With width and height 512 and rowStep 0, rows lie 2048 bytes apart, the top one begins 511 ×
  // 2048 = 1046528 bytes in, and a pitch of −2048 walks down from there.
  const int64_t upward = int64_t(width) * 4 + rowStep;
  const ThumbnailPixels pixels = {firstRow + int64_t(height - 1) * upward, -upward, width};
  CropSquare square;
  if (width != height || !contentSquare(pixels, &square)) {
    outcome->result = E_NOTIMPL;  // nothing drawn
    return;
  }
  void* bits = nullptr;
  HBITMAP dib = createTopDownDib(square.side, &bits);
  if (!dib || !bits) {
    if (dib) DeleteObject(dib);
    outcome->result = E_OUTOFMEMORY;
    return;
  }
  const uint64_t rowBytes = uint64_t(square.side) * 4;
  for (uint32_t y = 0; y < square.side; ++y)
    byteCopy(static_cast<uint8_t*>(bits) + y * rowBytes,
             pixels.top + int64_t(square.top + y) * pixels.pitch + int64_t(square.left) * 4, rowBytes);
  outcome->bitmap = dib;
  outcome->result = S_OK;
}

// The viewer's camera turned to the thumbnail's view and framed on the bounds (a zero or
// non-finite radius falls back to 1 there).
MeshCamera thumbnailCamera(const RenderScene* scene) {
  MeshCamera camera;
  cameraReset(&camera);
  // Both angles are fractions of a turn scaled to 2^32: 0x145F306E / 2^32 × 2π is 0.5 rad.
  camera.pitch = thumbnailPitch;
  camera.yaw = thumbnailYaw;
  cameraUpdateRotation(&camera);
  cameraFrameBounds(&camera, scene->boundsMin, scene->boundsMax);
  return camera;
}

HRESULT drawAndCrop(const ThumbnailSource& source, uint32_t n, Arena renderArena, HBITMAP* bitmap) {
  ModelRecord model{};
  model.kind = source.kind;
  model.scene = const_cast<MeshScene*>(source.meshes);
  const uint32_t nodes = sceneNodeCountOf(&model);
  uint8_t* visibility = allocateOf<uint8_t>(renderArena, nodes ? nodes : 1, nullptr);
  if (!visibility) return E_OUTOFMEMORY;
  initialNodeVisibility(&model, visibility);

  RenderDevice device{};
  if (!createD3dDevice(&device, true, nullptr, thumbnailDeviceFactory) || !createDeviceObjects(&device, nullptr)) {
    releaseRenderDevice(&device);
    return E_NOTIMPL;
  }
  // This result stands if the scene cannot be built, as cropIntoDib then never runs.
  CropOutcome outcome = {E_OUTOFMEMORY, nullptr};
  if (RenderScene* scene = buildRenderScene(&device, source.path, &model, visibility, loadBmpOrIconFile, nullptr, nullptr)) {
    const MeshCamera camera = thumbnailCamera(scene);
    if (!renderOffscreen(&device, scene, &camera, n, n, thumbnailSampleCount, true, true, cropIntoDib, &outcome,
                         nullptr))
      outcome.result = E_OUTOFMEMORY;
    freeRenderScene(scene, &device);
  }
  releaseRenderDevice(&device);
  *bitmap = outcome.result == S_OK ? outcome.bitmap : nullptr;
  // Frees a bitmap that cropIntoDib made before renderOffscreen reported failure.
  if (outcome.result != S_OK && outcome.bitmap) DeleteObject(outcome.bitmap);
  return outcome.result;
}

}  // namespace

HRESULT renderThumbnail(const ThumbnailSource& source, uint32_t cx, HBITMAP* bitmap) {
  *bitmap = nullptr;
  // A cx of 256 is drawn at 512 × 512; a cx of 5000 is cut to 1536 and drawn at 3072 × 3072. The
  // bitmap takes the crop's side, so it can differ from cx.
  const uint32_t s = cx < largestThumbnailSide ? cx : largestThumbnailSide;
  const uint32_t n = 2 * s;
  MemoryGuard guard;
  enterMemoryGuard(source.contentSize, &guard);
  HRESULT result = E_OUTOFMEMORY;
  if (const Arena renderArena = arenaCreate()) {
    result = drawAndCrop(source, n, renderArena, bitmap);
    arenaDestroy(renderArena);
  }
  leaveMemoryGuard(&guard);
  return result;
}
