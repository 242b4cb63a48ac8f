// The GPU scene: the CPU geometry of scene_geometry.cpp turned into immutable buffers, with
// the textures and material blocks of the model.
#include <cstring>

#include "render/materials.h"
#include "render/render_codes.h"
#include "render/render_device.h"
#include "render/render_textures.h"

namespace {

// Clears the pointer as well, so releasing the same member twice does no harm.
template <class T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Zero bytes count as success with a null result, which drawFrame tests before drawing. The size
// is 64-bit so that callers can multiply counts without overflow before it is checked against the
// 32-bit ByteWidth.
bool createBuffer(ID3D11Device* device, const void* data, uint64_t bytes, UINT bind, D3D11_USAGE usage,
                  ID3D11Buffer** out, DiagnosticSink* sink) {
  *out = nullptr;
  if (bytes == 0) return true;  // a buffer of zero elements is not made
  if (bytes > 0xFFFFFFFFull) return fail(sink, diag::outOfGpuMemory);
  D3D11_BUFFER_DESC desc = {};
  desc.ByteWidth = UINT(bytes);
  desc.Usage = usage;
  desc.BindFlags = bind;
  D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
  const HRESULT hr = device->CreateBuffer(&desc, &initial, out);
  if (FAILED(hr)) return reportHresult(uint32_t(hr), sink);
  return true;
}

// A dynamic constant buffer holding the block; the lit preset (not referenced) when it cannot be made.
ID3D11Buffer* createMaterialBuffer(RenderDevice* d, const MaterialConstants& block, DiagnosticSink* sink) {
  D3D11_BUFFER_DESC desc = {};
  desc.ByteWidth = sizeof block;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  D3D11_SUBRESOURCE_DATA initial = {&block, 0, 0};
  ID3D11Buffer* buffer = nullptr;
  const HRESULT hr = d->device->CreateBuffer(&desc, &initial, &buffer);
  if (FAILED(hr)) {
    reportHresult(uint32_t(hr), sink);
    // The caller cannot tell from the reference count which case it got: a new buffer arrives with
    // one reference, the preset with none added. Both callers compare against the preset and add
    // the missing one.
    return d->litPreset;
  }
  return buffer;
}

// One dynamic constant buffer per material; a failure falls back to the lit preset.
bool buildMaterials(RenderDevice* d, const ModelRecord* model, RenderScene* scene, DiagnosticSink* sink) {
  const uint32_t count = materialCountOf(model);
  scene->materialCount = 0;
  if (count == 0) return true;
  scene->materials = allocateOf<ID3D11Buffer*>(scene->arena, count, sink);
  if (!scene->materials) return false;
  for (uint32_t i = 0; i < count; ++i) {
    MaterialConstants block;
    // A material for which no constants can be given is drawn with the unlit preset.
    ID3D11Buffer* buffer = d->unlitPreset;
    if (materialConstantsOf(model, i, &block)) buffer = createMaterialBuffer(d, block, sink);
    // The scene holds its own reference also on a preset, so that it can be freed after the
    // device that made it is gone.
    if (buffer == d->litPreset || buffer == d->unlitPreset) buffer->AddRef();
    scene->materials[i] = buffer;
    // Raised with each filled slot, so freeRenderScene releases exactly the slots that hold a
    // buffer.
    scene->materialCount = i + 1;
  }
  return true;
}

// The block of a material under vertex colours, made the first time a mesh needs it; a failure
// falls back to the lit preset.
bool vertexColourMaterial(RenderDevice* d, const ModelRecord* model, RenderScene* scene, uint32_t index,
                          ID3D11Buffer** out, DiagnosticSink* sink) {
  // The array is zeroed because a null slot means "not made yet", here and in freeRenderScene.
  if (!scene->vertexColourMaterials) {
    scene->vertexColourMaterials = static_cast<ID3D11Buffer**>(
        platformHeapAllocZeroed(scene->arena, uint64_t(scene->materialCount) * sizeof(ID3D11Buffer*)));
    if (!scene->vertexColourMaterials) return fail(sink, diag::outOfMemory);
  }
  ID3D11Buffer*& buffer = scene->vertexColourMaterials[index];
  MaterialConstants block;
  if (!buffer && vertexColourMaterialConstantsOf(model, index, &block)) {
    buffer = createMaterialBuffer(d, block, sink);
    if (buffer == d->litPreset) buffer->AddRef();  // a preset, too, is held by the scene
  }
  if (buffer) *out = buffer;
  return true;
}

}  // namespace

// Loads textures and materials first, since the draw items point at them, then builds the geometry
// and uploads it. Any failure ends in freeRenderScene, which copes with a half-built scene because
// the record starts zeroed.
RenderScene* buildRenderScene(RenderDevice* d, const char16_t* modelPath, const ModelRecord* model,
                              const uint8_t* nodeVisibility, TextureDecoder decoder, volatile uint32_t* lock,
                              DiagnosticSink* sink) {
  if (!d->device) return nullptr;
  const Arena arena = arenaCreate();
  if (!arena) return fail(sink, diag::outOfMemory), nullptr;
  RenderScene* scene = static_cast<RenderScene*>(platformHeapAllocZeroed(arena, sizeof(RenderScene)));
  if (!scene) {
    arenaDestroy(arena);
    return fail(sink, diag::outOfMemory), nullptr;
  }
  scene->arena = arena;
  scene->device = d->device;
  // Keeps the device alive for as long as the scene; freeRenderScene gives this reference back.
  scene->device->AddRef();
  // The pointer is kept, not copied: the array must outlive the scene and hold an entry per node.
  // Changes to it show in the next frame.
  scene->nodeVisibility = nodeVisibility;
  scene->identityInstanceCount = 1;
  SceneGeometry g;
  bool ok = loadTextures(d, model, modelPath, decoder, scene, lock, sink);
  if (ok) ok = buildMaterials(d, model, scene, sink);
  // The else branch runs when an earlier step failed and the geometry was not built; zeroing g
  // gives freeSceneUploadArrays defined values to work on.
  if (ok) ok = buildSceneGeometry(model, arena, &g, sink);
  else std::memset(&g, 0, sizeof g);
  if (ok) {
    scene->partCount = g.partCount;
    scene->nodeCount = g.nodeCount;
    scene->nodes = g.nodes;
    scene->backgrounds = g.backgrounds;
    scene->backgroundCount = g.backgroundCount;
    scene->backgroundParts = g.backgroundParts;
    scene->backgroundPartCount = g.backgroundPartCount;
    scene->billboards = g.billboards;
    scene->billboardCount = g.billboardCount;
    std::memcpy(scene->boundsMin, g.boundsMin, 12);
    std::memcpy(scene->boundsMax, g.boundsMax, 12);
    // At least one element is requested, so a null result can be treated as failure even for an
    // empty scene.
    scene->drawItems = allocateOf<DrawItem>(arena, g.runCount ? g.runCount : 1, sink);
    scene->partDraws = allocateOf<PartDraws>(arena, g.partCount ? g.partCount : 1, sink);
    ok = scene->drawItems && scene->partDraws;
  }
  for (uint32_t p = 0; ok && p < g.partCount; ++p) scene->partDraws[p] = {g.parts[p].firstRun, g.parts[p].runCount};
  // Runs and draw items share the same index, which is why the run ranges of a part can be copied
  // unchanged into partDraws.
  for (uint32_t r = 0; ok && r < g.runCount; ++r) {
    const DrawRun& run = g.runs[r];
    DrawItem& item = scene->drawItems[r];
    item.firstIndex = run.firstIndex;
    item.triangleCount = run.triangleCount;
    item.twoSided = g.parts[run.part].twoSided ? -1 : 0;
    item.texture = d->defaultTexture;
    item.sampler = d->defaultSampler;
    item.cutOut = 0;
    // An index out of range keeps the default texture and sampler. A texture that failed to load
    // keeps the default picture too, but still takes its own sampler.
    if (run.textureIndex < scene->textureBindingCount) {
      const TextureBinding& binding = scene->textureBindings[run.textureIndex];
      if (binding.view) {
        item.texture = binding.view;
        item.cutOut = binding.cutOut ? -1 : 0;
      }
      if (binding.sampler) item.sampler = binding.sampler;
    }
    // Draw items borrow their pointers; the references belong to the scene's arrays or to the
    // device.
    item.material = run.materialIndex < scene->materialCount ? scene->materials[run.materialIndex] : d->litPreset;
    if (run.vertexColours && run.materialIndex < scene->materialCount)
      ok = vertexColourMaterial(d, model, scene, run.materialIndex, &item.material, sink);
    scene->drawItemCount = r + 1;
  }
  if (ok) {
    ok = createBuffer(d->device, g.vertices, uint64_t(g.vertexCount) * sizeof(GpuVertex), D3D11_BIND_VERTEX_BUFFER,
                      D3D11_USAGE_IMMUTABLE, &scene->vertexBuffer, sink);
    scene->vertexCount = g.vertexCount;
  }
  if (ok) {
    // Four bytes per index, matching the R32_UINT format that drawFrame binds.
    ok = createBuffer(d->device, g.indices, uint64_t(g.indexCount) * 4, D3D11_BIND_INDEX_BUFFER,
                      D3D11_USAGE_IMMUTABLE, &scene->indexBuffer, sink);
    scene->indexCount = g.indexCount;
  }
  if (ok) {
    // Default usage rather than immutable, because updateBillboards rewrites rows of it each
    // frame.
    ok = createBuffer(d->device, g.instances, uint64_t(g.nodeCount) * sizeof(InstanceRows), D3D11_BIND_VERTEX_BUFFER,
                      D3D11_USAGE_DEFAULT, &scene->instanceBuffer, sink);
    scene->instanceCount = g.nodeCount;
  }
  if (ok) {
    // The single instance for background parts: unit axes and a zero fourth row, so their vertices
    // stay where they are.
    static constexpr InstanceRows identityRows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
                                                  {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    ok = createBuffer(d->device, &identityRows, sizeof identityRows, D3D11_BIND_VERTEX_BUFFER, D3D11_USAGE_IMMUTABLE,
                      &scene->identityInstance, sink);
  }
  // Runs on success and failure alike. The buffers hold their own copies by now; the nodes,
  // backgrounds and billboards taken over above are still used by the scene.
  freeSceneUploadArrays(&g);
  if (!ok) {
    freeRenderScene(scene, d);
    return nullptr;
  }
  return scene;
}

// Accepts null and partly built scenes. Counts cover just the filled slots, so unfilled ones are
// not touched.
void freeRenderScene(RenderScene* scene, const RenderDevice* d) {
  if (!scene) return;
  release(scene->vertexBuffer);
  release(scene->indexBuffer);
  release(scene->instanceBuffer);
  release(scene->identityInstance);
  for (uint32_t i = 0; i < scene->materialCount; ++i) {
    if (ID3D11Buffer* b = scene->materials[i]) b->Release();  // presets included: see buildMaterials
    if (scene->vertexColourMaterials)
      if (ID3D11Buffer* b = scene->vertexColourMaterials[i]) b->Release();
  }
  (void)d;
  // Views are owned by the file entries. Bindings share them, so only their samplers are released,
  // otherwise a view used by two bindings would be released twice.
  for (uint32_t i = 0; i < scene->textureFileCount; ++i) release(scene->textureFiles[i].view);
  for (uint32_t i = 0; i < scene->textureBindingCount; ++i) release(scene->textureBindings[i].sampler);
  release(scene->device);
  // Has to come last, because the scene record itself lies in this arena.
  arenaDestroy(scene->arena);
}
