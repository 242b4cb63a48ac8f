// Export (Windows only): what the viewer shows, written as a PNG file through the Windows
// Imaging Component after the standard save dialog. Failures reach the sink as one clear line.
#pragma once
#include <windows.h>

#include <cstdint>

#include "formats/images/image.h"
#include "foundation/diagnostics.h"

inline constexpr uint32_t exportPathUnits = 32767;

// The name the save dialog proposes, in the document's folder: the file's name with its last
// extension replaced by ".png", and for any page but the first "-N" (the page number as the
// pages list shows it) before it. A null path gives "image.png". Returns the units written
// (0 when they do not fit `capacity`, terminator included).
uint32_t exportDefaultPath(const char16_t* documentPath, uint32_t page, char16_t* out, uint32_t capacity);

// Writes width × height 32-bit pixels (blue, green, red, alpha; straight alpha) as a PNG with
// alpha. `topRow` is the picture's top row; each next row lies `stride` bytes further (negative
// for bottom-up memory). A file that could not be finished is deleted again.
bool writePngFile(const char16_t* path, uint32_t width, uint32_t height, const uint8_t* topRow, int64_t stride,
                  DiagnosticSink* sink);

// The standard save dialog, owned by `owner`, starting at the default path; false when the
// user cancels. `out` holds exportPathUnits units.
bool chooseExportPath(HWND owner, const char16_t* documentPath, uint32_t page, char16_t* out);

// The image page with its alpha (not composed over the background).
bool exportImagePage(HWND owner, const char16_t* documentPath, const ImageRecord* image, uint32_t page,
                     DiagnosticSink* sink);
// The 3D view rendered off-screen at the view's size.
bool exportMeshView(HWND owner, const char16_t* documentPath, HWND meshView, DiagnosticSink* sink);
// The same without the dialog, into a chosen path.
bool exportImagePageTo(const char16_t* path, const ImageRecord* image, uint32_t page, DiagnosticSink* sink);
bool exportMeshViewTo(const char16_t* path, HWND meshView, DiagnosticSink* sink);
