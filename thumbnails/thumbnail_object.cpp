/*
 * Serves one file's thumbnail over COM in two steps: Initialize maps and parses the file, then
 * GetThumbnail draws the kept scene, as often as it is asked. The `initialized` flag joins them:
 * it is set only once the mapping, arena, model and path copy all exist, and GetThumbnail and
 * Release use those only when it is set. References are counted both in the object and in the
 * module lock count.
 */
#include "thumbnails/thumbnail_object.h"

#include <new>
#include <propsys.h>
#include <thumbcache.h>

#include "foundation/mapped_file.h"
#include "foundation/memory.h"
#include "thumbnails/thumbnail_class.h"
#include "thumbnails/thumbnail_model.h"
#include "thumbnails/thumbnail_module.h"
#include "thumbnails/thumbnail_render.h"

namespace {

// One object is used by one thread at a time, so its own count is a plain integer; the module
// count it feeds is atomic.
class ThumbnailObject final : public IInitializeWithFile, public IThumbnailProvider {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The two bases are separate subobjects, so the cast decides which vtable the caller gets.
    // IUnknown is answered with the IThumbnailProvider one each time, since COM compares objects
    // by that pointer.
    if (IsEqualIID(interfaceId, initializeWithFileIid)) *object = static_cast<IInitializeWithFile*>(this);
    else if (IsEqualIID(interfaceId, thumbnailProviderIid) || IsEqualIID(interfaceId, IID_IUnknown))
      *object = static_cast<IThumbnailProvider*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override {
    moduleLock();
    return ++references;
  }

  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references;
    if (left == 0) {
      if (initialized) {
        // The scene may point into the mapped text, so the arena goes before the mapping.
        arenaDestroy(documentArena);
        mappedFileClose(&file);
      }
      this->~ThumbnailObject();
      processFree(this);
    }
    moduleUnlock();
    return left;
  }

  HRESULT STDMETHODCALLTYPE Initialize(LPCWSTR path, DWORD) override {
    if (initialized) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    if (!path) return E_POINTER;
    if (!mappedFileOpen(&file, reinterpret_cast<const char16_t*>(path), nullptr))
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    HRESULT result = S_OK;
    documentArena = arenaCreate();
    if (!documentArena) result = E_OUTOFMEMORY;
    // The mapping stays open after loading because an uncompressed file's scene may point into it.
    // Any load failure, even for lack of memory, becomes E_INVALIDARG.
    if (result == S_OK && !loadThumbnailModel(file.view, file.size, documentArena, &model)) result = E_INVALIDARG;
    if (result == S_OK) {
      // The caller's string need not outlive this call, so it is copied with its terminator: a
      // path of 10 units takes (10 + 1) × 2 = 22 bytes.
      uint64_t units = 0;
      while (path[units]) ++units;
      char16_t* copy = allocateOf<char16_t>(documentArena, units + 1, nullptr);
      if (copy) byteCopy(copy, path, (units + 1) * 2);
      else result = E_OUTOFMEMORY;
      this->path = copy;
    }
    // Undoes whatever was made; with `initialized` still 0, Initialize may be called again.
    if (result != S_OK) {
      if (documentArena) arenaDestroy(documentArena);
      documentArena = nullptr;
      mappedFileClose(&file);
      return result;
    }
    initialized = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override {
    if (!bitmap || !alpha) return E_POINTER;
    *bitmap = nullptr;
    *alpha = WTSAT_UNKNOWN;
    if (!initialized) return E_UNEXPECTED;  // no scene to draw
    if (cx == 0) return E_INVALIDARG;
    const ThumbnailSource source = {model.kind, model.meshes, path, model.contentSize};
    const HRESULT result = renderThumbnail(source, cx, bitmap);
    if (result == S_OK) *alpha = WTSAT_ARGB;
    return result;
  }

  ULONG references = 1;
  MappedFile file;
  uint8_t initialized = 0;
  Arena documentArena;
  const char16_t* path;
  ThumbnailModel model;  // kind, meshes and the size of what the readers read
};

}  // namespace

HRESULT createThumbnailObject(REFIID interfaceId, void** object) {
  const bool asInitializer = IsEqualIID(interfaceId, initializeWithFileIid);
  if (!asInitializer && !IsEqualIID(interfaceId, thumbnailProviderIid) && !IsEqualIID(interfaceId, IID_IUnknown))
    return E_NOINTERFACE;
  void* memory = processAllocate(sizeof(ThumbnailObject));
  if (!memory) return E_OUTOFMEMORY;
  ThumbnailObject* created = new (memory) ThumbnailObject();
  moduleLock();  // the caller's reference
  if (asInitializer) *object = static_cast<IInitializeWithFile*>(created);
  else *object = static_cast<IThumbnailProvider*>(created);
  return S_OK;
}
