// The handler's class identifier and the shell interface identifiers it serves. The registration
// command (tools/thumb) names the same values, so they live in this header only.
#pragma once
#include <windows.h>

// {90F0E0FA-2536-4DA5-835B-8173D6027911}
inline constexpr CLSID thumbnailClassId = {0x90F0E0FA, 0x2536, 0x4DA5, {0x83, 0x5B, 0x81, 0x73, 0xD6, 0x02, 0x79, 0x11}};
inline constexpr wchar_t thumbnailClassIdText[] = L"{90F0E0FA-2536-4DA5-835B-8173D6027911}";
inline constexpr wchar_t thumbnailClassName[] = L"Ardel VRML Thumbnails";
inline constexpr wchar_t thumbnailDllName[] = L"ArdelVrmlThumbnails.dll";

// Published by Windows; mingw-w64's libuuid lacks the thumbnail provider's.
inline constexpr IID thumbnailProviderIid = {0xE357FCCD, 0xA995, 0x4576, {0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96}};
inline constexpr wchar_t thumbnailProviderIidText[] = L"{E357FCCD-A995-4576-B01F-234630154E96}";
inline constexpr IID initializeWithFileIid = {0xB7D14566, 0x0509, 0x4CCE, {0xA7, 0x1F, 0x0A, 0x55, 0x42, 0x33, 0xBD, 0x9B}};
