// Device creation, the fixed objects and the render targets.
#include "render/render_codes.h"
#include "render/render_device.h"
#include "render/shader_bytecode.h"
#include "render/shader_programs.h"

namespace {

// Takes the pointer by reference and nulls it, so releasing the same field twice, or one never
// filled, does nothing.
template <class T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// True means failure, already reported, so callers write !failed(...) to go on.
bool failed(HRESULT hr, DiagnosticSink* sink) {
  if (SUCCEEDED(hr)) return false;
  reportHresult(uint32_t(hr), sink);
  return true;
}

// Dynamic with CPU write access, so the contents are replaced through Map. Direct3D wants the size
// to be a multiple of 16 bytes. Without initial data the contents are undefined until the first
// write.
ID3D11Buffer* createConstantBuffer(ID3D11Device* device, uint32_t bytes, const void* initial, DiagnosticSink* sink) {
  D3D11_BUFFER_DESC desc = {};
  desc.ByteWidth = bytes;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  D3D11_SUBRESOURCE_DATA data = {initial, 0, 0};
  ID3D11Buffer* buffer = nullptr;
  if (failed(device->CreateBuffer(&desc, initial ? &data : nullptr, &buffer), sink)) return nullptr;
  return buffer;
}

// Indexed by the format number of a mesh input element: 0 is three floats, 1 four normalised
// bytes, 2 two floats. The order must stay in step with the element table.
const DXGI_FORMAT inputFormats[] = {DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R32G32_FLOAT};

// The depth texture and view that go with a colour texture (same size and sample count).
bool createDepthFor(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& colour, ID3D11DepthStencilView** out,
                    DiagnosticSink* sink) {
  // The copy carries over size, sample count and sample quality, which must all agree when both
  // views are bound; the fields below are the ones that differ.
  D3D11_TEXTURE2D_DESC desc = colour;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  desc.CPUAccessFlags = 0;
  desc.MiscFlags = 0;
  ID3D11Texture2D* texture = nullptr;
  if (failed(device->CreateTexture2D(&desc, nullptr, &texture), sink)) return false;
  const HRESULT hr = device->CreateDepthStencilView(texture, nullptr, out);
  // The view holds its own reference to the texture, so the local one is dropped whether or not
  // the view was made.
  texture->Release();
  return !failed(hr, sink);
}

bool createSwapViews(ID3D11Device* device, SwapTarget* t, DiagnosticSink* sink) {
  ID3D11Texture2D* buffer = nullptr;
  // GetBuffer adds a reference. It is released below before the result is checked, as one left
  // behind would make every later ResizeBuffers fail.
  if (failed(t->swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer)), sink))
    return false;
  HRESULT hr = device->CreateRenderTargetView(buffer, nullptr, &t->renderTarget);
  D3D11_TEXTURE2D_DESC desc;
  buffer->GetDesc(&desc);
  buffer->Release();
  if (failed(hr, sink)) return false;
  // On failure the render-target view stays in the record; the caller releases the target.
  return createDepthFor(device, desc, &t->depthStencil, sink);
}

}  // namespace

// Tries the driver types in order and keeps the first that reaches level 10.1. A hardware failure
// is reported even if WARP succeeds afterwards, so entries in the sink do not mean that the result
// is false.
bool createD3dDevice(RenderDevice* out, bool warpOnly, DiagnosticSink* sink, CreateDeviceFunction create) {
  const D3D_DRIVER_TYPE all[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP};
  const UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
  for (D3D_DRIVER_TYPE type : all) {
    if (warpOnly && type != D3D_DRIVER_TYPE_WARP) continue;
    // A throw-away device tells the highest level the driver offers.
    ID3D11Device* probe = nullptr;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_9_1;
    // With a null level list the runtime tries its default levels, from 11.0 down to 9.1, and
    // returns the highest that works.
    HRESULT hr = create(nullptr, type, nullptr, flags, nullptr, 0, D3D11_SDK_VERSION, &probe, &level, nullptr);
    if (failed(hr, sink)) continue;
    probe->Release();
    warn(sink, render_code::featureLevel, uint32_t(level));
    // The level constants grow with the version, so a plain comparison works: hardware at 10.0 is
    // warned about and skipped, and WARP is tried next.
    if (level < D3D_FEATURE_LEVEL_10_1) {
      warn(sink, render_code::gpuTooOld, uint32_t(level));
      continue;
    }
    // Only the level found by the probe is requested, so the real device has exactly the level
    // that was checked.
    hr = create(nullptr, type, nullptr, flags, &level, 1, D3D11_SDK_VERSION, &out->device, nullptr, &out->context);
    if (failed(hr, sink)) continue;
    // Compute shaders are optional on 10.x hardware. The answer is only reported; it does not
    // affect the choice of device.
    if (level < D3D_FEATURE_LEVEL_11_0) {
      D3D11_FEATURE_DATA_D3D10_X_HARDWARE_OPTIONS options = {};
      if (SUCCEEDED(out->device->CheckFeatureSupport(D3D11_FEATURE_D3D10_X_HARDWARE_OPTIONS, &options, sizeof options)))
        warn(sink, render_code::computeOn10x, options.ComputeShaders_Plus_RawAndStructuredBuffers_Via_Shader_4_x);
    }
    return true;
  }
  return false;
}

// Each step runs only while all earlier ones succeeded. The unused fields must be null on entry,
// because a failure releases the whole record, device and context included.
bool createDeviceObjects(RenderDevice* d, DiagnosticSink* sink) {
  ID3D11Device* device = d->device;
  bool ok = !failed(device->CreateVertexShader(meshVertexShaderBytecode, sizeof meshVertexShaderBytecode, nullptr,
                                               &d->vertexShader), sink);
  if (ok) {
    D3D11_INPUT_ELEMENT_DESC elements[meshInputElementCount];
    for (uint32_t i = 0; i < meshInputElementCount; ++i) {
      const MeshInputElement& m = meshInputElements[i];
      // Slot 1 advances once per instance, hence step rate 1; Direct3D requires rate 0 for
      // per-vertex data. Offsets are appended in table order within each slot, so that order must
      // follow the layout of the buffers.
      const bool perInstance = m.slot == 1;
      elements[i] = {m.semantic, m.semanticIndex, inputFormats[m.format], m.slot, D3D11_APPEND_ALIGNED_ELEMENT,
                     perInstance ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA, perInstance ? 1u : 0u};
    }
    // Direct3D checks the layout against the input signature in the vertex shader's bytecode, so
    // both calls must get the same bytes.
    ok = !failed(device->CreateInputLayout(elements, meshInputElementCount, meshVertexShaderBytecode,
                                           sizeof meshVertexShaderBytecode, &d->inputLayout), sink);
  }
  if (ok) ok = !failed(device->CreatePixelShader(meshPixelShaderBytecode, sizeof meshPixelShaderBytecode, nullptr,
                                                 &d->pixelShader), sink);
  if (ok) {
    D3D11_RASTERIZER_DESC r = {};
    r.FillMode = D3D11_FILL_SOLID;
    r.CullMode = D3D11_CULL_NONE;
    r.FrontCounterClockwise = FALSE;
    // Triangles in front of the near plane or beyond the far plane are not clipped by depth.
    r.DepthClipEnable = FALSE;
    r.ScissorEnable = FALSE;
    r.MultisampleEnable = FALSE;
    r.AntialiasedLineEnable = TRUE;
    ok = !failed(device->CreateRasterizerState(&r, &d->twoSided), sink);
    if (ok) {
      // The same description is reused, so the one-sided state differs only in these three fields:
      // counter-clockwise triangles are front faces and the others are culled.
      r.CullMode = D3D11_CULL_BACK;
      r.FrontCounterClockwise = TRUE;
      r.MultisampleEnable = TRUE;
      ok = !failed(device->CreateRasterizerState(&r, &d->oneSided), sink);
    }
  }
  if (ok) {
    D3D11_DEPTH_STENCIL_DESC s = {};
    // Draws with this state neither test nor write depth, so later draws cover earlier ones.
    s.DepthEnable = FALSE;
    s.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    s.DepthFunc = D3D11_COMPARISON_ALWAYS;
    s.StencilEnable = FALSE;
    s.StencilReadMask = s.StencilWriteMask = 0xFF;
    s.FrontFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    s.BackFace = s.FrontFace;
    ok = !failed(device->CreateDepthStencilState(&s, &d->depthOff), sink);
  }
  if (ok) {
    // One opaque white texel for parts without a texture. 255 decodes from sRGB to exactly 1, so
    // multiplying by it changes nothing.
    const uint32_t white = 0xFFFFFFFFu;
    D3D11_TEXTURE2D_DESC t = {};
    t.Width = t.Height = 1;
    t.MipLevels = t.ArraySize = 1;
    t.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    t.SampleDesc = {1, 0};
    t.Usage = D3D11_USAGE_IMMUTABLE;
    t.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // An immutable texture must get its data at creation; the row pitch is 4 bytes, one texel.
    D3D11_SUBRESOURCE_DATA data = {&white, 4, 4};
    ID3D11Texture2D* texture = nullptr;
    ok = !failed(device->CreateTexture2D(&t, &data, &texture), sink);
    if (ok) {
      ok = !failed(device->CreateShaderResourceView(texture, nullptr, &d->defaultTexture), sink);
      texture->Release();
    }
  }
  if (ok) {
    D3D11_SAMPLER_DESC s = {};
    s.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    s.AddressU = s.AddressV = s.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    s.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    // The zeroed description would leave the maximum level at 0 and keep sampling on the largest
    // mip level.
    s.MaxLOD = D3D11_FLOAT32_MAX;
    ok = !failed(device->CreateSamplerState(&s, &d->defaultSampler), sink);
  }
  // These two start without contents and must be written before a draw reads them; the two presets
  // below are filled at creation.
  if (ok) ok = (d->frameConstants = createConstantBuffer(device, sizeof(FrameConstants), nullptr, sink)) != nullptr;
  if (ok) ok = (d->pixelFlags = createConstantBuffer(device, sizeof(PixelFlags), nullptr, sink)) != nullptr;
  if (ok) ok = (d->litPreset = createConstantBuffer(device, sizeof(MaterialConstants), &litPresetConstants, sink)) != nullptr;
  if (ok) ok = (d->unlitPreset = createConstantBuffer(device, sizeof(MaterialConstants), &unlitPresetConstants, sink)) != nullptr;
  if (!ok) releaseRenderDevice(d);
  return ok;
}

bool createRenderDevice(RenderDevice* out, bool warpOnly, DiagnosticSink* sink) {
  *out = RenderDevice{};
  // The record was cleared just before, so a failure at any step can release it without meeting
  // stray pointers.
  return createD3dDevice(out, warpOnly, sink) && createDeviceObjects(out, sink);
}

void releaseRenderDevice(RenderDevice* d) {
  release(d->unlitPreset);
  release(d->litPreset);
  release(d->pixelFlags);
  release(d->frameConstants);
  release(d->defaultSampler);
  release(d->defaultTexture);
  release(d->depthOff);
  release(d->oneSided);
  release(d->twoSided);
  release(d->pixelShader);
  release(d->inputLayout);
  release(d->vertexShader);
  // Unbinding drops the references that the pipeline holds, and the flush lets Direct3D carry out
  // destruction it has deferred. Both need the context, so they come before its release.
  if (d->context) {
    d->context->ClearState();
    d->context->Flush();
  }
  release(d->context);
  release(d->device);
}

namespace {
// Every interface of the record, in the order of its fields.
template <class F>
void forEachDeviceObject(RenderDevice* d, F f) {
  // An interface added to RenderDevice must be listed here too; otherwise a copy would hold a
  // pointer without a reference and could outlive the object.
  IUnknown* objects[] = {d->device,      d->context,        d->vertexShader,   d->inputLayout,
                         d->pixelShader, d->twoSided,       d->oneSided,       d->depthOff,
                         d->defaultTexture, d->defaultSampler, d->frameConstants, d->pixelFlags,
                         d->litPreset,   d->unlitPreset};
  for (IUnknown* object : objects)
    if (object) f(object);
}
}  // namespace

void addDeviceReferences(RenderDevice* copy) {
  forEachDeviceObject(copy, [](IUnknown* object) { object->AddRef(); });
}

void dropDeviceReferences(RenderDevice* copy) {
  // If the original has been released meanwhile, these are the last references and the device is
  // destroyed here.
  forEachDeviceObject(copy, [](IUnknown* object) { object->Release(); });
  *copy = RenderDevice{};
}

uint32_t largestSampleCount(ID3D11Device* device, DXGI_FORMAT colourFormat) {
  // Counts a device does not support yield zero levels and are passed over. If colour allows 8 and
  // 4 but depth only 4, the result is 4.
  for (uint32_t count = 16; count >= 1; --count) {
    UINT colourLevels = 0, depthLevels = 0;
    if (FAILED(device->CheckMultisampleQualityLevels(colourFormat, count, &colourLevels))) continue;
    if (FAILED(device->CheckMultisampleQualityLevels(DXGI_FORMAT_D24_UNORM_S8_UINT, count, &depthLevels))) continue;
    if (colourLevels > 0 && depthLevels > 0) return count;
  }
  return 0;
}

bool createSwapTarget(const RenderDevice* d, HWND window, uint32_t sampleCount, SwapTarget* out, DiagnosticSink* sink) {
  *out = SwapTarget{};
  // Zero asks for the largest count; if the query finds none, a single sample is used.
  if (sampleCount == 0) sampleCount = largestSampleCount(d->device, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
  if (sampleCount == 0) sampleCount = 1;
  DXGI_SWAP_CHAIN_DESC desc = {};
  // Width and height stay 0, so DXGI takes the size of the window's client area.
  desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
  desc.SampleDesc = {sampleCount, 0};
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 1;
  desc.OutputWindow = window;
  desc.Windowed = TRUE;
  // This effect allows a multisampled back buffer, which the flip effects do not.
  desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  IDXGIDevice1* dxgiDevice = nullptr;
  IDXGIAdapter1* adapter = nullptr;
  IDXGIFactory1* factory = nullptr;
  // The swap chain has to come from the factory behind this device's adapter, so the code climbs
  // from device to adapter to factory instead of creating a new factory.
  bool ok = !failed(d->device->QueryInterface(__uuidof(IDXGIDevice1), reinterpret_cast<void**>(&dxgiDevice)), sink);
  if (ok) ok = !failed(dxgiDevice->GetParent(__uuidof(IDXGIAdapter1), reinterpret_cast<void**>(&adapter)), sink);
  if (ok) ok = !failed(adapter->GetParent(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory)), sink);
  if (ok) ok = !failed(factory->CreateSwapChain(d->device, &desc, &out->swapChain), sink);
  release(factory);
  release(adapter);
  release(dxgiDevice);
  if (ok) ok = createSwapViews(d->device, out, sink);
  if (!ok) releaseSwapTarget(out);
  return ok;
}

void releaseSwapTarget(SwapTarget* t) {
  release(t->depthStencil);
  release(t->renderTarget);
  release(t->swapChain);
}

void detachSwapViews(ID3D11DeviceContext* context, SwapTarget* t) {
  // The last frame left the views bound; DXGI resizes only buffers that nothing refers to,
  // the immediate context's bindings included.
  context->ClearState();
  release(t->depthStencil);
  release(t->renderTarget);
}

bool resizeSwapTarget(const RenderDevice* d, SwapTarget* t, DiagnosticSink* sink) {
  detachSwapViews(d->context, t);
  // Zeros and the unknown format keep buffer count and format and take the window's present client
  // size. After a failure the target has a swap chain but no views, so the caller must not draw
  // into it.
  if (failed(t->swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), sink)) return false;
  const bool ok = createSwapViews(d->device, t, sink);
  // Leaves nothing bound and lets the deferred destruction of the old views and buffers happen
  // now.
  d->context->ClearState();
  d->context->Flush();
  return ok;
}

bool createOffscreenTarget(const RenderDevice* d, uint32_t width, uint32_t height, uint32_t sampleCount,
                           OffscreenTarget* out, DiagnosticSink* sink) {
  *out = OffscreenTarget{};
  D3D11_TEXTURE2D_DESC desc = {};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
  desc.SampleDesc = {sampleCount ? sampleCount : 1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_RENDER_TARGET;
  // The standard pattern puts the samples where the cut-out shader expects them; a device
  // without it for this count gets quality 0. Only the last attempt reports its failure.
  const bool tryStandard = desc.SampleDesc.Count > 1;
  // With 4 samples attempt 0 uses the standard pattern and attempt 1 quality 0; with 1 sample only
  // attempt 1 runs.
  for (int attempt = tryStandard ? 0 : 1; attempt < 2; ++attempt) {
    DiagnosticSink* attemptSink = attempt == 1 ? sink : nullptr;
    desc.SampleDesc.Quality = attempt == 0 ? UINT(D3D11_STANDARD_MULTISAMPLE_PATTERN) : 0;
    bool ok = !failed(d->device->CreateTexture2D(&desc, nullptr, &out->colour), attemptSink);
    if (ok) ok = !failed(d->device->CreateRenderTargetView(out->colour, nullptr, &out->renderTarget), attemptSink);
    if (ok) ok = createDepthFor(d->device, desc, &out->depthStencil, attemptSink);
    if (ok) {
      // A multisampled texture cannot be copied for reading directly, so this one receives the
      // resolved image; size and format stay those of the colour texture.
      D3D11_TEXTURE2D_DESC single = desc;
      single.SampleDesc = {1, 0};
      single.BindFlags = D3D11_BIND_SHADER_RESOURCE;
      ok = !failed(d->device->CreateTexture2D(&single, nullptr, &out->resolved), attemptSink);
    }
    if (ok) return true;
    // The next attempt writes to the same fields, so whatever this one made must go first or it
    // would leak. After the last attempt the record is left empty.
    releaseOffscreenTarget(out);
  }
  return false;
}

void releaseOffscreenTarget(OffscreenTarget* t) {
  release(t->resolved);
  release(t->depthStencil);
  release(t->renderTarget);
  release(t->colour);
}
