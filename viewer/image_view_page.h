// Preparing an image page for the ImageView (Windows only): the page's display pixels composed
// over the window background and copied into a device-compatible bitmap.
#pragma once
#include <windows.h>

#include <cstdint>

#include "formats/images/image_model.h"

// How a page's alpha meets the background.
namespace page_composition {
inline constexpr uint8_t straight = 0;       // out = (p·a + b·(255 − a)) / 255
inline constexpr uint8_t premultiplied = 1;  // out = (p·255 + b·(255 − a)) / 255
inline constexpr uint8_t opaque = 2;         // out = p: the colours without their alpha
}  // namespace page_composition

// The page's display pixels (straight, bottom row first) in a new process-heap block that the
// caller frees with processFree, with the page's info; null after the reports of the failure.
DisplayPixel* renderPageTexels(const ImageRecord* image, uint32_t page, ImagePageInfo* info, DiagnosticSink* sink);

// Premultiplied for DID sprites, PCX images and additive Half-Life sprites, straight for every
// other kind; opaque whatever the kind when alpha is not shown.
uint8_t pageCompositionOf(const ImageRecord* image, bool alphaShown);

// Composes `count` display pixels in place over the opaque background colour (a display pixel).
void composeOverBackground(DisplayPixel* texels, uint64_t count, DisplayPixel background, uint8_t composition);

// The background of the image view (the application-workspace colour) as a display pixel.
DisplayPixel imageViewBackground();

// The largest side a picture may have: 16 × side must fit a 32-bit offset with room for the
// 512-sixteenth margin.
inline constexpr uint32_t pagePictureSideLimit = (uint32_t(1) << 27) - 64;

// A memory DC compatible with the screen holding a compatible bitmap of the texels (bottom-up,
// 32-bit); null after reporting image_view_code::pageTooLarge when the bitmap cannot be made.
HDC createPagePicture(const DisplayPixel* texels, uint32_t width, uint32_t height, DiagnosticSink* sink);
// Deletes the DC and its bitmap; null is allowed.
void deletePagePicture(HDC picture);

// Converts, composes and installs one page. A page that cannot be converted or made into a
// picture leaves the view's picture as it was and answers false (reported through the sink).
bool imageViewShowPage(HWND view, const ImageRecord* image, uint32_t page, bool firstPage, bool alphaShown,
                       DiagnosticSink* sink);
