// GetThumbnail's work: the meshes drawn off-screen on the software device with the viewer's
// renderer, cropped to what was drawn, handed back as a top-down 32-bit DIB section with alpha.
#pragma once
#include <windows.h>
#include <cstdint>

#include "formats/common/kinds.h"
#include "render/render_device.h"

struct MeshScene;

struct ThumbnailSource {
  ModelKind kind;
  const MeshScene* meshes;
  const char16_t* path;  // textures resolve against its folder
  uint64_t contentSize;  // decides the memory guard: the file's size, or its inflated size
};

// Side limit of the requested size: the image is drawn at twice it, at most 3072 × 3072.
inline constexpr uint32_t largestThumbnailSide = 1536;
// The view of a new thumbnail: −0.5 rad pitch, +0.5 rad yaw.
inline constexpr uint32_t thumbnailPitch = 0xEBA0CF92u;
inline constexpr uint32_t thumbnailYaw = 0x145F306Eu;
inline constexpr uint32_t thumbnailSampleCount = 4;

// Where the WARP device comes from; tests stand in for the runtime.
extern CreateDeviceFunction thumbnailDeviceFactory;

// S_OK with the bitmap; E_NOTIMPL without a WARP device or when nothing was drawn;
// E_OUTOFMEMORY when the GPU scene, the target, the read-back or the bitmap cannot be made.
HRESULT renderThumbnail(const ThumbnailSource& source, uint32_t cx, HBITMAP* bitmap);
