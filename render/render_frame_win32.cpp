// One frame of a RenderScene: clear, billboards, the background pass, the main pass with state
// changes only where a part differs from the previous draw; and the off-screen read-back.
#include <cstring>

#include "render/render_codes.h"
#include "render/render_device.h"

namespace {

// Maps with discard, so draws already queued keep the old contents while the new value goes into
// fresh memory. The whole value has to be written each time, since what a discarded buffer held
// before is undefined. The buffer must be dynamic and at least as large as T.
template <class T>
bool writeDynamic(ID3D11DeviceContext* context, ID3D11Buffer* buffer, const T& value) {
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return false;  // skip this update only
  std::memcpy(mapped.pData, &value, sizeof value);
  context->Unmap(buffer, 0);
  return true;
}

// What the context currently has bound, so that drawPart can skip calls that would change nothing.
// It has to mirror the context exactly: code that binds one of these states outside drawPart must
// update this record too, or later parts draw with the wrong state.
struct BoundState {
  ID3D11ShaderResourceView* texture;
  ID3D11SamplerState* sampler;
  ID3D11Buffer* material;
  int32_t twoSided, cutOut;
  uint32_t displayColours;  // 1 in the background pass
  bool flagsSet;
};

// Compares the item with the bound state, issues the calls that differ, records them, then draws.
// The order of parts therefore affects the number of state changes but not the picture.
void drawPart(RenderDevice* d, const DrawItem& item, uint32_t instance, const FrameSettings& settings,
              BoundState* bound) {
  ID3D11DeviceContext* c = d->context;
  if (settings.texturesOn && item.texture != bound->texture) {
    c->PSSetShaderResources(0, 1, &item.texture);
    bound->texture = item.texture;
  }
  if (item.sampler != bound->sampler) {
    c->PSSetSamplers(0, 1, &item.sampler);
    bound->sampler = item.sampler;
  }
  // With textures off every part samples the white texture, so cut-out keeps every sample.
  const int32_t cutOut = settings.texturesOn ? item.cutOut : 0;
  // Culling and the pixel flags share one test because both depend on twoSided. A false flagsSet
  // forces the first write of a pass, whatever values the record holds.
  if (!bound->flagsSet || item.twoSided != bound->twoSided || cutOut != bound->cutOut) {
    c->RSSetState(item.twoSided ? d->twoSided : d->oneSided);
    const PixelFlags flags = {item.twoSided ? 1u : 0u, cutOut ? 1u : 0u, bound->displayColours, 0};
    writeDynamic(c, d->pixelFlags, flags);
    bound->twoSided = item.twoSided;
    bound->cutOut = cutOut;
    bound->flagsSet = true;
  }
  if (settings.lightingOn && item.material != bound->material) {
    c->VSSetConstantBuffers(1, 1, &item.material);
    bound->material = item.material;
  }
  // Indices are absolute within the scene's index buffer, so the base vertex is 0. The last
  // argument offsets the per-instance stream: passing 5 makes the single instance read element 5
  // of the buffer in slot 1.
  c->DrawIndexedInstanced(3 * item.triangleCount, 1, item.firstIndex, 0, instance);
}

// Every item of a part that has triangles.
void drawItemsOf(RenderDevice* d, const RenderScene* scene, uint32_t part, uint32_t instance,
                 const FrameSettings& settings, BoundState* bound) {
  // The part index is not checked here; both callers in drawFrame compare it with partCount first.
  const PartDraws& draws = scene->partDraws[part];
  for (uint32_t k = 0; k < draws.itemCount; ++k) {
    const DrawItem& item = scene->drawItems[draws.firstItem + k];
    if (item.triangleCount) drawPart(d, item, instance, settings, bound);
  }
}

// Turns the subtree of each billboard towards the camera by rewriting its rows in the instance
// buffer. The node matrices themselves stay unchanged, so every frame starts from the original
// pose and nothing accumulates.
void updateBillboards(RenderDevice* d, const RenderScene* scene, const MeshCamera* camera) {
  for (uint32_t b = 0; b < scene->billboardCount; ++b) {
    const BillboardEntry& entry = scene->billboards[b];
    if (entry.nodeIndex >= scene->nodeCount) continue;
    const NodeInstance& node = scene->nodes[entry.nodeIndex];
    float frame[4][3];
    billboardFrame(camera, entry.mode, entry.axis, node.world[3], frame);
    // Compares with the remaining count instead of adding first, so a huge subtreeSize cannot
    // overflow. With 10 nodes, index 7 and size 5, only 3 nodes remain and end becomes 10.
    const uint32_t end = entry.subtreeSize > scene->nodeCount - entry.nodeIndex ? scene->nodeCount
                                                                                : entry.nodeIndex + entry.subtreeSize;
    for (uint32_t i = entry.nodeIndex; i < end; ++i) {
      float world[4][3];
      multiplyAffine(scene->nodes[i].world, frame, world);
      InstanceRows rows;
      instanceRowsOf(world, &rows);
      // For a buffer the box is a byte range: node 2 covers 2 to 3 times the row size. Partial
      // updates like this need a buffer of default usage, which is how buildRenderScene creates
      // it.
      const D3D11_BOX box = {i * uint32_t(sizeof rows), 0, 0, (i + 1) * uint32_t(sizeof rows), 1, 1};
      d->context->UpdateSubresource(scene->instanceBuffer, 0, &box, &rows, 0, 0);
    }
  }
}

}  // namespace

// Sets all the pipeline state it relies on, because renderOffscreen clears the context after its
// frame. The caller must have exclusive use of the context while this runs.
void drawFrame(RenderDevice* d, const RenderScene* scene, ID3D11RenderTargetView* target,
               ID3D11DepthStencilView* depth, const MeshCamera* camera, const FrameSettings& settings,
               DiagnosticSink* sink) {
  ID3D11DeviceContext* c = d->context;
  const float* clear = settings.clearColour;
  // A first background with a positive alpha replaces the clear colour of the settings; with alpha
  // 0 the settings win.
  if (scene && scene->backgroundCount && scene->backgrounds[0].colour[3] > 0.0f) clear = scene->backgrounds[0].colour;
  c->ClearRenderTargetView(target, clear);
  c->ClearDepthStencilView(depth, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);

  c->VSSetShader(d->vertexShader, nullptr, 0);
  c->IASetInputLayout(d->inputLayout);
  c->PSSetConstantBuffers(0, 1, &d->pixelFlags);
  c->RSSetState(d->twoSided);
  const D3D11_VIEWPORT viewport = {0, 0, float(settings.width), float(settings.height), 0, 1};
  c->RSSetViewports(1, &viewport);
  c->PSSetShader(d->pixelShader, nullptr, 0);
  c->PSSetSamplers(0, 1, &d->defaultSampler);
  c->PSSetShaderResources(0, 1, &d->defaultTexture);
  c->OMSetRenderTargets(1, &target, depth);
  // A null state selects the Direct3D default: depth test "less" with depth writes on, which fits
  // the clear to 1.0.
  c->OMSetDepthStencilState(nullptr, 0);
  // A scene with no vertices, indices or nodes has null buffers, as createBuffer makes none for
  // zero bytes. Such a scene shows just the clear colour.
  if (!scene || !scene->vertexBuffer || !scene->indexBuffer || !scene->instanceBuffer) return;

  updateBillboards(d, scene, camera);
  // Starts with the texture and sampler bound above. The null material makes the first lit part
  // bind its own block.
  BoundState bound = {d->defaultTexture, d->defaultSampler, nullptr, 0, 0, 1, false};
  // Without lighting drawPart leaves slot 1 alone, so this one block serves the whole frame.
  if (!settings.lightingOn) c->VSSetConstantBuffers(1, 1, &d->unlitPreset);
  const UINT vertexStride = sizeof(GpuVertex), instanceStride = sizeof(InstanceRows), offset = 0;
  c->IASetVertexBuffers(0, 1, &scene->vertexBuffer, &vertexStride, &offset);
  c->IASetIndexBuffer(scene->indexBuffer, DXGI_FORMAT_R32_UINT, 0);
  c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);

  FrameConstants frame;
  // Background parts are drawn first and without depth, so whatever the main pass draws covers
  // them. Later list entries also cover earlier ones.
  if (scene->backgroundCount && scene->backgrounds[0].listCount) {
    cameraFrameConstants(camera, settings.width, settings.height, true, &frame);
    writeDynamic(c, d->frameConstants, frame);
    c->VSSetConstantBuffers(0, 1, &d->frameConstants);
    c->OMSetDepthStencilState(d->depthOff, 0);
    // Background parts belong to no node, so slot 1 gets the one-element identity buffer and they
    // are drawn as instance 0.
    c->IASetVertexBuffers(1, 1, &scene->identityInstance, &instanceStride, &offset);
    const BackgroundEntry& bg = scene->backgrounds[0];
    for (uint32_t k = 0; k < bg.listCount; ++k) {
      const uint32_t part = scene->backgroundParts[bg.firstListIndex + k];
      if (part < scene->partCount) drawItemsOf(d, scene, part, 0, settings, &bound);
    }
    c->OMSetDepthStencilState(nullptr, 0);
  }
  // The scene's emissive colours are squared like every vertex colour.
  bound.displayColours = 0;
  // displayColours is not part of the comparison in drawPart, so the flags must be forced out
  // again here. Otherwise a first part with the same twoSided and cutOut would keep the
  // background's flags.
  bound.flagsSet = false;
  cameraFrameConstants(camera, settings.width, settings.height, false, &frame);
  writeDynamic(c, d->frameConstants, frame);
  c->VSSetConstantBuffers(0, 1, &d->frameConstants);
  c->IASetVertexBuffers(1, 1, &scene->instanceBuffer, &instanceStride, &offset);
  // The node index doubles as the instance index, so nodes and instance rows must stay in the same
  // order. A null visibility array shows every node, and a zero entry hides that node alone.
  for (uint32_t i = 0; i < scene->nodeCount; ++i) {
    if (scene->nodeVisibility && !scene->nodeVisibility[i]) continue;
    const uint32_t part = scene->nodes[i].partIndex;
    if (part < scene->partCount) drawItemsOf(d, scene, part, i, settings, &bound);
  }
  (void)sink;
}

// Draws one frame into a temporary target, resolves it and hands the rows to the receiver. The
// pointer given to the receiver refers to mapped memory and is valid only during the call.
bool renderOffscreen(RenderDevice* d, const RenderScene* scene, const MeshCamera* camera, uint32_t width,
                     uint32_t height, uint32_t sampleCount, bool texturesOn, bool lightingOn,
                     OffscreenRowsReceiver receiver, void* context, DiagnosticSink* sink) {
  if (!d->device || width == 0 || height == 0) return false;
  OffscreenTarget target;
  if (!createOffscreenTarget(d, width, height, sampleCount, &target, sink)) return false;
  const FrameSettings settings = {{0, 0, 0, 0}, width, height, texturesOn, lightingOn};
  drawFrame(d, scene, target.renderTarget, target.depthStencil, camera, settings, sink);
  ID3D11DeviceContext* c = d->context;
  c->ResolveSubresource(target.resolved, 0, target.colour, 0, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB);
  // Unbinds the target's views so the context keeps no reference to them when the target is
  // released below.
  c->ClearState();
  c->Flush();
  D3D11_TEXTURE2D_DESC desc;
  target.resolved->GetDesc(&desc);
  // The CPU cannot read the resolved texture directly, so a staging copy of the same size and
  // format is made. Staging textures may not have bind flags.
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ID3D11Texture2D* staging = nullptr;
  HRESULT hr = d->device->CreateTexture2D(&desc, nullptr, &staging);
  bool ok = SUCCEEDED(hr);
  if (ok) {
    c->CopyResource(staging, target.resolved);
    D3D11_MAPPED_SUBRESOURCE mapped;
    // A read map waits until the GPU has finished the frame and the copy.
    hr = c->Map(staging, 0, D3D11_MAP_READ, 0, &mapped);
    ok = SUCCEEDED(hr);
    if (ok) {
      const uint8_t* top = static_cast<const uint8_t*>(mapped.pData);
      const int64_t pitch = mapped.RowPitch;
      // Bottom-up: start at the last row; after each row of width × 4 bytes step back over it
      // and one whole row.
      receiver(context, top + (height - 1) * pitch, -(pitch + int64_t(width) * 4), width, height);
      c->Unmap(staging, 0);
    }
    staging->Release();
  }
  if (!ok) reportHresult(uint32_t(hr), sink);
  releaseOffscreenTarget(&target);
  return ok;
}
