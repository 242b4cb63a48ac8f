// The handler driven as the shell drives it: LoadLibrary, DllGetClassObject, IClassFactory,
// IInitializeWithFile::Initialize, IThumbnailProvider::GetThumbnail.
#pragma once
#include <windows.h>
#include <cstdint>

struct HandlerModule {
  HMODULE module;
  HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**);
  HRESULT(STDAPICALLTYPE* canUnloadNow)();
};

// Loads the DLL at `path`; false (with the Win32 error) when it or its exports are missing.
bool loadHandler(const wchar_t* path, HandlerModule* out, DWORD* error);
// Frees the DLL when it says it can be unloaded; returns that answer.
HRESULT unloadHandler(HandlerModule* handler);

// A thumbnail as the shell receives it: top-down 32-bit pixels with alpha, on the process heap.
struct Thumbnail {
  uint32_t* topDown;
  uint32_t width, height;
  uint32_t alphaType;  // WTS_ALPHATYPE
};

// One file through a new factory and object; the HRESULT of the first step that failed.
HRESULT makeThumbnail(const HandlerModule& handler, const wchar_t* file, uint32_t size, Thumbnail* out);
void freeThumbnail(Thumbnail* thumbnail);
