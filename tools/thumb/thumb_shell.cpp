/*
 * Loads a thumbnail DLL, asks it for a picture through COM and turns the returned bitmap into
 * plain memory. A HandlerModule filled by loadHandler can serve several makeThumbnail calls; each
 * releases its COM objects before it returns, so they do not keep the DLL in use when
 * unloadHandler asks. The pixels pass to the caller, who gives them back through freeThumbnail.
 */
#include "tools/thumb/thumb_shell.h"

#include <propsys.h>
#include <thumbcache.h>

#include "foundation/memory.h"
#include "thumbnails/thumbnail_class.h"

namespace {

template <class T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// The bitmap's pixels copied out as 32-bit top-down rows.
HRESULT copyPixels(HBITMAP bitmap, Thumbnail* out) {
  BITMAP described = {};
  if (!GetObjectW(bitmap, sizeof described, &described) || described.bmWidth <= 0 || described.bmHeight <= 0)
    return E_FAIL;
  const uint32_t width = uint32_t(described.bmWidth), height = uint32_t(described.bmHeight);
  uint32_t* pixels = static_cast<uint32_t*>(processAllocate(uint64_t(width) * height * 4));
  if (!pixels) return E_OUTOFMEMORY;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = LONG(width);
  // A negative height asks GDI for the top row first. At 32 bits the rows have no padding, so a
  // 256 × 256 bitmap fills exactly 262,144 bytes.
  info.bmiHeader.biHeight = -LONG(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, height, pixels, &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // A partial copy counts as a failure; `out` is filled only once all rows are there.
  if (rows != int(height)) {
    processFree(pixels);
    return E_FAIL;
  }
  out->topDown = pixels;
  out->width = width;
  out->height = height;
  return S_OK;
}

}  // namespace

bool loadHandler(const wchar_t* path, HandlerModule* out, DWORD* error) {
  *out = HandlerModule{};
  out->module = LoadLibraryW(path);
  if (!out->module) {
    *error = GetLastError();
    return false;
  }
  out->getClassObject = reinterpret_cast<decltype(out->getClassObject)>(
      reinterpret_cast<void*>(GetProcAddress(out->module, "DllGetClassObject")));
  out->canUnloadNow = reinterpret_cast<decltype(out->canUnloadNow)>(
      reinterpret_cast<void*>(GetProcAddress(out->module, "DllCanUnloadNow")));
  if (!out->getClassObject || !out->canUnloadNow) {
    *error = ERROR_PROC_NOT_FOUND;
    FreeLibrary(out->module);
    *out = HandlerModule{};
    return false;
  }
  return true;
}

HRESULT unloadHandler(HandlerModule* handler) {
  // Only S_OK frees the DLL; after another answer it stays loaded, as its code may still be in
  // use. The struct is cleared either way.
  const HRESULT answer = handler->canUnloadNow ? handler->canUnloadNow() : S_OK;
  if (answer == S_OK && handler->module) FreeLibrary(handler->module);
  *handler = HandlerModule{};
  return answer;
}

HRESULT makeThumbnail(const HandlerModule& handler, const wchar_t* file, uint32_t size, Thumbnail* out) {
  *out = Thumbnail{};
  // These start as null so that the cleanup at the end fits whichever step failed. The object must
  // be initialized with the file before it is asked for a thumbnail.
  IClassFactory* factory = nullptr;
  IInitializeWithFile* initializer = nullptr;
  IThumbnailProvider* provider = nullptr;
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  HRESULT result = handler.getClassObject(thumbnailClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(result))
    result = factory->CreateInstance(nullptr, initializeWithFileIid, reinterpret_cast<void**>(&initializer));
  if (SUCCEEDED(result)) result = initializer->Initialize(file, STGM_READ);
  if (SUCCEEDED(result))
    result = initializer->QueryInterface(thumbnailProviderIid, reinterpret_cast<void**>(&provider));
  if (SUCCEEDED(result)) result = provider->GetThumbnail(size, &bitmap, &alpha);
  if (SUCCEEDED(result)) result = copyPixels(bitmap, out);
  if (SUCCEEDED(result)) out->alphaType = uint32_t(alpha);
  if (bitmap) DeleteObject(bitmap);  // the bitmap belongs to the caller
  release(provider);
  release(initializer);
  release(factory);
  return result;
}

// Does no harm after a failed makeThumbnail or a second time, since the pointer is then null.
void freeThumbnail(Thumbnail* thumbnail) {
  if (thumbnail->topDown) processFree(thumbnail->topDown);
  *thumbnail = Thumbnail{};
}
