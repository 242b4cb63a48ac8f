// The handler's registration with the shell: its class under CLSID with the DLL as the
// in-process server, and the thumbnail provider's shell extension key of each VRML file type.
// Per user under HKEY_CURRENT_USER\Software\Classes, per machine under HKEY_LOCAL_MACHINE.
#pragma once
#include <windows.h>

// The file types the handler draws: VRML, and VRML compressed with gzip.
inline constexpr const wchar_t* thumbnailExtensions[] = {L".wrl", L".wrz"};

// Writes every key and value; the Win32 error of the first write that failed, or 0.
LONG registerThumbnailHandler(HKEY root, const wchar_t* dllPath);
// Removes the class and every file type's entry that names it; entries of other handlers stay.
LONG unregisterThumbnailHandler(HKEY root);
