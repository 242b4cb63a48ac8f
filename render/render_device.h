// The Direct3D 11 back end (Windows only): the device and its fixed objects, the swap and
// off-screen targets, the GPU scene and the frame. Every failure is reported through the sink
// with the code of its HRESULT (render_codes.h).
#pragma once
#include <d3d11.h>
#include <dxgi.h>

#include "foundation/diagnostics.h"
#include "foundation/memory.h"
#include "foundation/spin_lock.h"
#include "formats/common/model_record.h"
#include "render/camera.h"
#include "render/scene_geometry.h"
#include "render/texture_decoder.h"

struct RenderDevice {
  ID3D11Device* device;
  ID3D11DeviceContext* context;
  ID3D11VertexShader* vertexShader;
  ID3D11InputLayout* inputLayout;
  ID3D11PixelShader* pixelShader;
  ID3D11RasterizerState* twoSided;
  ID3D11RasterizerState* oneSided;
  ID3D11DepthStencilState* depthOff;
  ID3D11ShaderResourceView* defaultTexture;
  ID3D11SamplerState* defaultSampler;
  ID3D11Buffer* frameConstants;
  ID3D11Buffer* pixelFlags;
  ID3D11Buffer* litPreset;
  ID3D11Buffer* unlitPreset;
};

struct SwapTarget {
  IDXGISwapChain* swapChain;
  ID3D11RenderTargetView* renderTarget;
  ID3D11DepthStencilView* depthStencil;
};

struct OffscreenTarget {
  ID3D11Texture2D* colour;  // multisampled
  ID3D11RenderTargetView* renderTarget;
  ID3D11DepthStencilView* depthStencil;
  ID3D11Texture2D* resolved;  // single-sample
};

struct DrawItem {
  uint32_t firstIndex;
  uint32_t triangleCount;
  ID3D11ShaderResourceView* texture;  // the part's or the default white texture
  ID3D11SamplerState* sampler;        // the texture's or the default sampler
  ID3D11Buffer* material;             // the part's block or a preset
  int32_t twoSided;                   // −1 or 0
  int32_t cutOut;                     // −1 or 0
};

// The draw items of one part: one per run (a 3DS mesh has one per material).
struct PartDraws {
  uint32_t firstItem;
  uint32_t itemCount;
};

struct TextureReference;
struct TextureFile {
  const char* name;  // the reference: name, length, code page
  uint32_t nameLength;
  uint32_t codePage;
  const char16_t* path;  // zero-terminated
  ID3D11ShaderResourceView* view;  // null when the file could not be loaded
  uint8_t hasTransparency;
};

struct TextureBinding {
  ID3D11ShaderResourceView* view;  // that of its TextureFile; may be null
  ID3D11SamplerState* sampler;
  uint8_t cutOut;
};

struct RenderScene {
  Arena arena;
  ID3D11Device* device;  // the device the scene's objects belong to (a reference of its own)
  uint32_t partCount;
  uint32_t nodeCount;
  NodeInstance* nodes;
  const uint8_t* nodeVisibility;  // one byte per node, owned by the caller; may be null
  DrawItem* drawItems;  // drawItemCount, part by part (partDraws)
  ID3D11Buffer* vertexBuffer;
  uint32_t vertexCount;
  ID3D11Buffer* indexBuffer;
  uint32_t indexCount;
  TextureFile* textureFiles;
  uint32_t textureFileCount;
  TextureBinding* textureBindings;
  uint32_t textureBindingCount;
  ID3D11Buffer** materials;
  uint32_t materialCount;
  BackgroundEntry* backgrounds;
  uint32_t backgroundCount;
  float boundsMin[3];
  float boundsMax[3];
  ID3D11Buffer* instanceBuffer;
  uint32_t instanceCount;
  ID3D11Buffer* identityInstance;
  uint32_t identityInstanceCount;
  BillboardEntry* billboards;
  uint32_t billboardCount;
  uint32_t* backgroundParts;
  uint32_t backgroundPartCount;
  uint32_t drawItemCount;
  PartDraws* partDraws;                  // one per part
  ID3D11Buffer** vertexColourMaterials;  // per material, made for meshes whose vertex colours replace the diffuse; may be null
};

// The signature of D3D11CreateDevice, so that tests can stand in for the runtime.
using CreateDeviceFunction = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*,
                                              UINT, UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
// Device: hardware, then WARP (only WARP with `warpOnly`), with every diagnostic on the way.
bool createD3dDevice(RenderDevice* out, bool warpOnly, DiagnosticSink* sink,
                     CreateDeviceFunction create = D3D11CreateDevice);
// The fixed objects, in order; at the first failure everything made is released again.
bool createDeviceObjects(RenderDevice* device, DiagnosticSink* sink);
// Both of the above.
bool createRenderDevice(RenderDevice* out, bool warpOnly, DiagnosticSink* sink);
// Releases the objects in reverse order, then clears the context state, flushes and
// releases the context and the device. Safe on a partly made or empty record.
void releaseRenderDevice(RenderDevice* device);
// A copy of the record that holds references of its own, so that it outlives a release of the
// original (a scene built on a worker while the view drops its device); dropped again with
// dropDeviceReferences, which leaves the context's state alone.
void addDeviceReferences(RenderDevice* copy);
void dropDeviceReferences(RenderDevice* copy);

// The largest count from 16 down to 1 that has quality levels for the colour format and for
// D24_UNORM_S8_UINT; 0 when none has.
uint32_t largestSampleCount(ID3D11Device* device, DXGI_FORMAT colourFormat);

// sampleCount 0 = the largest supported.
bool createSwapTarget(const RenderDevice* device, HWND window, uint32_t sampleCount, SwapTarget* out,
                      DiagnosticSink* sink);
void releaseSwapTarget(SwapTarget* target);  // depth view, render-target view, swap chain
// Unbinds everything from the context and releases the depth and render-target views, so that
// the swap chain's buffers can be resized.
void detachSwapViews(ID3D11DeviceContext* context, SwapTarget* target);
bool resizeSwapTarget(const RenderDevice* device, SwapTarget* target, DiagnosticSink* sink);

bool createOffscreenTarget(const RenderDevice* device, uint32_t width, uint32_t height, uint32_t sampleCount,
                           OffscreenTarget* out, DiagnosticSink* sink);
void releaseOffscreenTarget(OffscreenTarget* target);

struct FrameSettings {
  float clearColour[4];
  uint32_t width, height;
  bool texturesOn;
  bool lightingOn;
};
// Draws one frame of `scene` (may be null: only the clear) into the views.
void drawFrame(RenderDevice* device, const RenderScene* scene, ID3D11RenderTargetView* target,
               ID3D11DepthStencilView* depth, const MeshCamera* camera, const FrameSettings& settings,
               DiagnosticSink* sink);

// Receives the read-back image: the first row to copy, and the step the clipboard writer adds
// after each row of width × 4 bytes (−(row pitch + width × 4) gives bottom-up rows).
using OffscreenRowsReceiver = void (*)(void* context, const uint8_t* firstRow, int64_t rowStep,
                                       uint32_t width, uint32_t height);
// Draws into a new multisampled target (transparent black clear), resolves, reads back through a
// staging copy and hands the rows bottom-up to `receiver`; releases everything.
bool renderOffscreen(RenderDevice* device, const RenderScene* scene, const MeshCamera* camera,
                     uint32_t width, uint32_t height, uint32_t sampleCount, bool texturesOn, bool lightingOn,
                     OffscreenRowsReceiver receiver, void* context, DiagnosticSink* sink);

// Builds the GPU scene of a loaded model. `modelPath` locates the textures; `decoder` (may be
// null) decodes those in the project's own formats, GDI+ the others. Under `lock` (may be null)
// the mip generation of textures is done.
RenderScene* buildRenderScene(RenderDevice* device, const char16_t* modelPath, const ModelRecord* model,
                              const uint8_t* nodeVisibility, TextureDecoder decoder, volatile uint32_t* lock,
                              DiagnosticSink* sink);
void freeRenderScene(RenderScene* scene, const RenderDevice* device);

