// The DLL's exports: the class object for the handler's one class, and whether the DLL may be
// unloaded.
#include <windows.h>

#include "thumbnails/thumbnail_class.h"
#include "thumbnails/thumbnail_factory.h"
#include "thumbnails/thumbnail_module.h"

namespace {
// Atomic: the shell calls from several threads.
uint32_t lockCount = 0;
}  // namespace

void moduleLock() { __atomic_add_fetch(&lockCount, 1u, __ATOMIC_ACQ_REL); }
void moduleUnlock() { __atomic_sub_fetch(&lockCount, 1u, __ATOMIC_ACQ_REL); }
uint32_t moduleLockCount() { return __atomic_load_n(&lockCount, __ATOMIC_ACQUIRE); }

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return moduleLockCount() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID interfaceId, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(classId, thumbnailClassId)) return CLASS_E_CLASSNOTAVAILABLE;
  IClassFactory* factory = createThumbnailFactory();
  if (!factory) return E_OUTOFMEMORY;
  // The factory starts with one reference of its own; QueryInterface adds the caller's.
  const HRESULT result = factory->QueryInterface(interfaceId, object);
  factory->Release();
  return result;
}
