// Copying what the viewer shows to the clipboard (Windows only): one CF_DIB block, a
// BITMAPV5HEADER with bit fields and an sRGB colour space followed by 32-bit bottom-up rows.
#pragma once
#include <windows.h>

#include <cstdint>

#include "formats/images/image.h"
#include "foundation/diagnostics.h"

inline constexpr uint32_t clipboardHeaderSize = 124;

// Block size: header + width · height · 4, in 64 bits; 0 when the picture cannot be described
// by the header (the image size field is 32-bit).
uint64_t clipboardBlockSize(uint32_t width, uint32_t height);

// Opens the clipboard with `owner` (the main window) as its owner, empties it and sets the
// block: height rows of width · 4 bytes, the first from `firstRow`, each next one from the end
// of the previous advanced by `rowStep` bytes. False (nothing reported) when the clipboard
// cannot be opened or the block allocated.
bool putPictureOnClipboard(HWND owner, uint32_t width, uint32_t height, const uint8_t* firstRow, int64_t rowStep);

// The page's display pixels, straight with their alpha (not composed), bottom row first.
bool copyImagePageToClipboard(HWND owner, const ImageRecord* image, uint32_t page, DiagnosticSink* sink);
// The 3D view rendered off-screen at its size (transparent background). A Direct3D failure is
// reported through the view's own sink.
bool copyMeshViewToClipboard(HWND owner, HWND meshView);
