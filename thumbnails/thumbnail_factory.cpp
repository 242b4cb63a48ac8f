/*
 * Hands out thumbnail objects through COM's class factory interface. createThumbnailFactory builds
 * a factory with one reference in memory from processAllocate, and CreateInstance passes requests
 * on to createThumbnailObject. Each factory reference is counted twice, in the factory and in the
 * module lock count, so DllCanUnloadNow answers S_FALSE while one is outstanding.
 */
#include "thumbnails/thumbnail_factory.h"

#include <new>

#include "foundation/memory.h"
#include "thumbnails/thumbnail_class.h"
#include "thumbnails/thumbnail_module.h"
#include "thumbnails/thumbnail_object.h"

namespace {

class ThumbnailFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(interfaceId, IID_IUnknown) && !IsEqualIID(interfaceId, IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override {
    moduleLock();
    return __atomic_add_fetch(&references, 1u, __ATOMIC_ACQ_REL);
  }

  ULONG STDMETHODCALLTYPE Release() override {
    const uint32_t left = __atomic_sub_fetch(&references, 1u, __ATOMIC_ACQ_REL);
    if (left == 0) {
      this->~ThumbnailFactory();
      processFree(this);
    }
    // Comes after the destructor and the free: the module count must stay above 0 while this DLL's
    // code still works on the factory. `left` is a local, so it outlives `this`.
    moduleUnlock();
    return left;
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID interfaceId, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return createThumbnailObject(interfaceId, object);
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) moduleLock();
    else moduleUnlock();
    return S_OK;
  }

  uint32_t references = 1;
};

}  // namespace

IClassFactory* createThumbnailFactory() {
  void* memory = processAllocate(sizeof(ThumbnailFactory));
  if (!memory) return nullptr;
  moduleLock();  // the factory's first reference
  return new (memory) ThumbnailFactory();
}
