// The DLL's entry point: nothing to set up per thread.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return FALSE;
  DisableThreadLibraryCalls(module);
  return TRUE;
}
