// The MeshView control (Windows only): a child window that shows the installed GPU scene with
// the orbit camera; left drag turns, right drag pans, the wheel zooms, keys go to the dialog.
#pragma once
#include <windows.h>

#include "render/render_device.h"

// The swap chain's sample count when the device is made (4 works on every D3D 10.1 device).
inline constexpr uint32_t meshViewInitialSampleCount = 4;

// Naturally aligned (not packed): it holds interface pointers and the lock word that atomic
// instructions work on.
struct MeshViewState {
  HWND window;
  int32_t width, height;  // client size, updated on every non-zero size change
  uint8_t rotating, panning;
  uint8_t invertWheel, texturesOn, lightingOn;  // options, written by the main window
  int32_t lastX, lastY;
  MeshCamera camera;
  RenderDevice device;
  SwapTarget swap;
  RenderScene* scene;
  DiagnosticSink* sink;  // where Direct3D failures are reported (the current document's)
  TextureDecoder textureDecoder;  // set by the view's creator; null: GDI+ decodes every texture
  volatile uint32_t lock;
};

inline constexpr wchar_t meshViewClassName[] = L"MeshView";

LRESULT CALLBACK meshViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// No class styles, no cursor, no background brush.
bool registerMeshViewClass(HINSTANCE instance);
MeshViewState* meshViewStateOf(HWND view);
// The decoder of the view's model textures in the program's own raster formats (null: GDI+
// only); set once after the view is created.
void meshViewSetTextureDecoder(HWND view, TextureDecoder decoder);

// Creates the device, its objects and the swap target (under the view's lock); does nothing
// when the view already has a device. Either the load's worker or the scene builder runs it.
bool meshViewCreateDevice(HWND view, DiagnosticSink* sink);
// Makes sure the device exists, then builds the scene (textures through the view's decoder,
// mip generation under the view's lock).
RenderScene* meshViewBuildScene(HWND view, const char16_t* modelPath, const ModelRecord* model,
                                const uint8_t* nodeVisibility, DiagnosticSink* sink);
// Frees a scene that was built for the view but never installed (a superseded load).
void meshViewFreeScene(HWND view, RenderScene* scene);
// Frames the scene's bounds, frees the scene installed before, shows the view.
void meshViewInstallScene(HWND view, RenderScene* scene);
// Frees the installed scene under the view's lock, so that nothing reads the visibility bytes of
// a document that is being closed; the view then paints only its background.
void meshViewDetachScene(HWND view);
// The renderer's side of a model load (the load job's hooks), with the view's handle as the
// context: the device made while the file is parsed (diagnostics to the view's sink), the
// node count and visibility bytes, the scene built over those bytes, and its release.
void meshViewPrepareDevice(void* view);
uint32_t meshViewDescribeParts(void* view, const ModelRecord* model, uint8_t* partFlags);
void* meshViewCreateModel(void* view, const char16_t* path, const ModelRecord* model, const uint8_t* partFlags,
                          uint32_t partCount, DiagnosticSink* sink);
void meshViewReleaseModel(void* view, void* rendererModel);

// A new swap target with the count (1, 2, 4 or 8); the old one stays when it cannot be made.
// Nothing happens without a device.
bool meshViewSetSampleCount(HWND view, uint32_t sampleCount);
// Renders the view at its size off-screen and hands the rows bottom-up to `receiver` (the
// clipboard writer). False, with nothing reported, when there is no device.
bool meshViewRenderOffscreen(HWND view, OffscreenRowsReceiver receiver, void* context);
