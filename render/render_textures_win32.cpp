/*
 * Turns the texture references of a model into shader views and samplers held by the scene.
 * loadTextures resolves each name against the model's folder, loads each distinct reference once
 * and gives every texture index a binding that shares the file's view but has its own sampler. A
 * file goes to the supplied decoder first; if that declines, GDI+ reads it and the GPU builds a
 * mip chain. A picture that cannot be loaded leaves a null view and loading goes on, while failing
 * to start GDI+ or to allocate the scene's arrays or paths stops it.
 */
#include <windows.h>
#include <objidl.h>  // IStream and PROPID, left out by WIN32_LEAN_AND_MEAN
#include <gdiplus.h>

#include "formats/images/image.h"
#include "formats/images/image_model.h"
#include "render/materials.h"
#include "render/render_codes.h"
#include "render/render_textures.h"

namespace {

using namespace Gdiplus;

// A B8G8R8A8 sRGB texture of width × height texels with the given levels, usage and bindings, and
// its shader view; null (reported) on failure.
ID3D11ShaderResourceView* createTextureView(ID3D11Device* device, uint32_t width, uint32_t height, uint32_t levels,
                                            D3D11_USAGE usage, UINT bindFlags, UINT miscFlags,
                                            const D3D11_SUBRESOURCE_DATA* data, DiagnosticSink* sink) {
  D3D11_TEXTURE2D_DESC desc = {};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = levels;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
  desc.SampleDesc = {1, 0};
  desc.Usage = usage;
  desc.BindFlags = bindFlags;
  desc.MiscFlags = miscFlags;
  ID3D11Texture2D* texture = nullptr;
  HRESULT hr = device->CreateTexture2D(&desc, data, &texture);
  ID3D11ShaderResourceView* view = nullptr;
  if (SUCCEEDED(hr)) {
    hr = device->CreateShaderResourceView(texture, nullptr, &view);
    // The view holds its own reference to the texture, so releasing this one leaves the view as
    // sole owner. It also frees the texture when creating the view failed.
    texture->Release();
  }
  if (FAILED(hr)) {
    reportHresult(uint32_t(hr), sink);
    return nullptr;
  }
  return view;
}

ID3D11ShaderResourceView* createImmutableTexture(ID3D11Device* device, const void* texels, uint32_t width,
                                                 uint32_t height, DiagnosticSink* sink) {
  // Rows are tightly packed, so the pitch is exactly 4 bytes times the width.
  const D3D11_SUBRESOURCE_DATA data = {texels, 4 * width, 0};
  return createTextureView(device, width, height, 1, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, &data, sink);
}

// A full mip chain generated on the GPU; every level's initial data points at the same rows.
ID3D11ShaderResourceView* createMippedTexture(RenderDevice* d, const uint8_t* rows, uint32_t width, uint32_t height,
                                              volatile uint32_t* lock, DiagnosticSink* sink) {
  uint32_t levels = 1;
  // One level per halving of the longer side down to 1. For 300 × 200 the sizes are 300, 150, 75,
  // 37, 18, 9, 4, 2 and 1, so levels is 9.
  for (uint32_t size = width > height ? width : height; size > 1; size >>= 1) ++levels;
  // Enough for the 65535 limit in loadWithGdiPlus, which gives 16 levels. A caller with larger
  // pictures would have to enlarge it.
  D3D11_SUBRESOURCE_DATA data[17];
  // Direct3D wants initial data for every level once any is given. The smaller levels read a
  // corner of the full picture, which stays inside the rows, and GenerateMips then overwrites
  // them.
  for (uint32_t i = 0; i < levels; ++i) data[i] = {rows, 4 * width, 0};
  // Generating mips requires the render target binding as well as the shader binding.
  const UINT bindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
  ID3D11ShaderResourceView* view = createTextureView(d->device, width, height, levels, D3D11_USAGE_DEFAULT, bindFlags,
                                                     D3D11_RESOURCE_MISC_GENERATE_MIPS, data, sink);
  if (!view) return nullptr;
  // The immediate context may be used by one thread at a time, unlike the device, so just this
  // call is guarded. A null lock means the caller needs no guarding.
  if (lock) takeSpinLock(lock);
  d->context->GenerateMips(view);
  if (lock) releaseSpinLock(lock);
  return view;
}

// A picture the texture decoder has decoded: page 0 at its size, bottom row first.
void loadDecodedImage(ID3D11Device* device, ImageRecord& image, TextureFile* file, DiagnosticSink* sink) {
  if (imagePageCount(&image) > 0) {
    const ImagePageInfo info = imagePageInfo(&image, 0);
    uint64_t capacity = 0;
    DisplayPixel* texels = info.width && info.height ? allocatePageTexels(info, sink, &capacity) : nullptr;
    if (texels && imageRenderPage(&image, 0, texels, capacity, nullptr)) {
      file->hasTransparency = hasZeroTexel(texels, uint64_t(info.width) * info.height) ? 1 : 0;
      file->view = createImmutableTexture(device, texels, info.width, info.height, sink);
    }
    if (texels) processFree(texels);
  }
  imageFree(&image);
}

// A file that GDI+ cannot open, or one of unsuitable size, returns without a report and leaves the
// view null.
void loadWithGdiPlus(RenderDevice* d, const char16_t* path, TextureFile* file, volatile uint32_t* lock,
                     DiagnosticSink* sink) {
  GpBitmap* bitmap = nullptr;
  if (DllExports::GdipCreateBitmapFromFile(reinterpret_cast<const WCHAR*>(path), &bitmap) != Ok || !bitmap) return;
  UINT width = 0, height = 0;
  DllExports::GdipGetImageWidth(bitmap, &width);
  DllExports::GdipGetImageHeight(bitmap, &height);
  // The limit keeps the level count within the array of createMippedTexture.
  if (width && height && width <= 65535 && height <= 65535) {
    const GpRect rect = {0, 0, INT(width), INT(height)};
    BitmapData locked = {};
    // GDI+ converts to 32-bit ARGB while locking, so one pixel layout is enough below, whatever
    // the file format.
    if (DllExports::GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat32bppARGB, &locked) == Ok) {
      // A positive stride means the rows run top-down in memory, the layout the flip below
      // expects.
      if (locked.Stride > 0) {
        uint8_t* rows = static_cast<uint8_t*>(processAllocate(uint64_t(width) * height * 4));
        if (rows) {
          file->hasTransparency = premultiplyAndFlip(static_cast<const uint8_t*>(locked.Scan0), locked.Stride, width,
                                                     height, rows) ? 1 : 0;
          file->view = createMippedTexture(d, rows, width, height, lock, sink);
          // Creating the texture has already copied the rows, so the buffer can go whether or not
          // a view was made.
          processFree(rows);
        } else {
          fail(sink, diag::outOfMemory);
        }
      }
      // Must precede disposing of the bitmap, and is reached even when the rows could not be
      // allocated.
      DllExports::GdipBitmapUnlockBits(bitmap, &locked);
    }
  }
  DllExports::GdipDisposeImage(reinterpret_cast<GpImage*>(bitmap));
}

// directory + name in UTF-16, zero-terminated, in the scene arena; an empty name gives "".
// A byte never yields more than one UTF-16 unit, so the name's byte count bounds its units.
char16_t* texturePath(const char16_t* directory, uint32_t directoryUnits, const TextureReference& ref, Arena arena,
                      DiagnosticSink* sink) {
  // Room for the directory, one unit per name byte and the terminator: a directory of 10 units and
  // a name of 8 bytes need 19. The sum is 64-bit so that it cannot wrap.
  char16_t* path = allocateOf<char16_t>(arena, uint64_t(directoryUnits) + ref.length + 1, sink);
  if (!path) return nullptr;
  const uint32_t prefix = ref.length ? directoryUnits : 0;
  for (uint32_t i = 0; i < prefix; ++i) path[i] = directory[i];
  const uint32_t nameUnits = ref.length ? platformMultiByteToWide(ref.codePage, ref.name, ref.length, path + prefix, ref.length) : 0;
  path[prefix + nameUnits] = 0;
  return path;
}

// Returns null after reporting a failure; buildRenderScene then keeps the default sampler for that
// texture.
ID3D11SamplerState* createTextureSampler(ID3D11Device* device, bool repeatU, bool repeatV, DiagnosticSink* sink) {
  D3D11_SAMPLER_DESC s = {};
  s.Filter = D3D11_FILTER_ANISOTROPIC;
  s.MaxAnisotropy = 16;
  s.AddressU = repeatU ? D3D11_TEXTURE_ADDRESS_WRAP : D3D11_TEXTURE_ADDRESS_CLAMP;
  s.AddressV = repeatV ? D3D11_TEXTURE_ADDRESS_WRAP : D3D11_TEXTURE_ADDRESS_CLAMP;
  s.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
  s.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
  // The zeroed description would otherwise limit sampling to level 0 and leave the mip chain
  // unused.
  s.MaxLOD = D3D11_FLOAT32_MAX;
  ID3D11SamplerState* sampler = nullptr;
  const HRESULT hr = device->CreateSamplerState(&s, &sampler);
  if (FAILED(hr)) reportHresult(uint32_t(hr), sink);
  return sampler;
}

// Leaves the view null on failure and returns nothing, so one bad file does not stop the others.
void loadTextureFile(RenderDevice* d, TextureFile* file, TextureDecoder decoder, volatile uint32_t* lock,
                     DiagnosticSink* sink) {
  const char16_t* path = file->path;
  const uint8_t* bytes = nullptr;
  uint64_t size = 0;
  uint32_t error = 0;
  if (!platformMapFile(path, &bytes, &size, &error)) {
    fail(sink, diag::windowsError, error);
    return;
  }
  ImageRecord image = {};
  // GDI+ is the fallback when there is no decoder, no mapped data or the decoder declines. Once
  // the decoder accepts a file there is no second attempt, even if rendering its page fails.
  if (bytes && decoder && decoder(&image, bytes, bytes + size)) loadDecodedImage(d->device, image, file, sink);
  else loadWithGdiPlus(d, path, file, lock, sink);
  // Unmapped last, after the decoded image has been used and freed.
  platformUnmapFile(bytes, size);
}

}  // namespace

bool loadTextures(RenderDevice* d, const ModelRecord* model, const char16_t* modelPath, TextureDecoder decoder,
                  RenderScene* scene, volatile uint32_t* lock, DiagnosticSink* sink) {
  const uint32_t count = textureCountOf(model);
  // Both counts start at zero and grow with the filled entries, so freeRenderScene can clean up
  // after a failure at any point.
  scene->textureFileCount = scene->textureBindingCount = 0;
  if (count == 0) return true;
  // The directory of the model's absolute path, so that names resolve against the model's
  // folder whatever the current directory is.
  char16_t* directory = nullptr;
  uint32_t directoryUnits = 0;
  // The first call returns the size including the terminator, the second the length without it:
  // 21, then 20 for a path of 20 units. A second result that is not smaller means the path did not
  // fit, and no directory is used.
  const DWORD fullUnits = GetFullPathNameW(reinterpret_cast<const WCHAR*>(modelPath), 0, nullptr, nullptr);
  if (fullUnits) {
    directory = allocateOf<char16_t>(scene->arena, fullUnits, sink);
    if (!directory) return false;
    const DWORD written = GetFullPathNameW(reinterpret_cast<const WCHAR*>(modelPath), fullUnits,
                                           reinterpret_cast<WCHAR*>(directory), nullptr);
    directoryUnits = written < fullUnits ? directoryLength(directory, written) : 0;
  }
  // One entry per texture index is the upper limit, as each index adds at most one file.
  scene->textureFiles = allocateOf<TextureFile>(scene->arena, count, sink);
  scene->textureBindings = allocateOf<TextureBinding>(scene->arena, count, sink);
  if (!scene->textureFiles || !scene->textureBindings) return false;

  GdiplusStartupInput input;
  ULONG_PTR token = 0;
  // From here on the code leaves the loop with break instead of returning, so that GdiplusShutdown
  // is reached.
  if (GdiplusStartup(&token, &input, nullptr) != Ok) return false;
  bool ok = true;
  for (uint32_t i = 0; i < count && ok; ++i) {
    const TextureReference ref = textureReferenceOf(model, i);
    TextureFile* file = nullptr;
    // A linear search for a reference already seen. For names a, b, a there are two files and
    // three bindings, and binding 2 shares the view of file 0. A file that failed is found too, so
    // it is not tried again.
    for (uint32_t k = 0; k < scene->textureFileCount && !file; ++k) {
      const TextureFile& f = scene->textureFiles[k];
      const TextureReference known = {f.name, f.nameLength, f.codePage};
      if (sameTextureReference(known, ref)) file = &scene->textureFiles[k];
    }
    if (!file) {
      // Counted before loading with a null view, so the entry is valid for cleanup even if the
      // path cannot be made.
      file = &scene->textureFiles[scene->textureFileCount++];
      *file = TextureFile{ref.name, ref.length, ref.codePage, nullptr, nullptr, 0};
      char16_t* path = texturePath(directory, directoryUnits, ref, scene->arena, sink);
      if (!path) {
        ok = false;
        break;
      }
      file->path = path;
      uint32_t nameUnits = 0;
      while (path[nameUnits]) ++nameUnits;
      // An empty path has no directory part, so the prefix must be 0; subtracting directoryUnits
      // from a length of 0 would wrap around.
      const uint32_t prefix = nameUnits ? directoryUnits : 0;
      // A name that leaves the model's folder by a root, a drive or a stream is not opened.
      if (!isRelativeTextureName(path + prefix, nameUnits - prefix)) fail(sink, diag::windowsError, ERROR_INVALID_NAME);
      else loadTextureFile(d, file, decoder, lock, sink);
    }
    bool repeatU, repeatV;
    textureRepeatOf(model, i, &repeatU, &repeatV);
    TextureBinding& binding = scene->textureBindings[i];
    // Borrowed from the file entry without an added reference.
    binding.view = file->view;
    binding.cutOut = file->hasTransparency;
    // Made per index rather than per file, because two indices may show the same picture with
    // different repeat settings.
    binding.sampler = createTextureSampler(d->device, repeatU, repeatV, sink);
    scene->textureBindingCount = i + 1;
  }
  // Every bitmap has been disposed of by now, as GDI+ requires before it shuts down. The views are
  // Direct3D objects and stay valid.
  GdiplusShutdown(token);
  return ok;
}
