/*
 * Turns one image page into a screen-compatible picture for the image view. The page is rendered
 * to 32-bit pixels, blended in place over the background colour, copied into a bitmap held by a
 * memory DC, and handed to the view, which owns it from then on. The pixel block is temporary and
 * is freed as soon as the bitmap has been made or has failed. A failure at any step comes before
 * the hand-over, so the view keeps its picture.
 */
#include "viewer/image_view_page.h"

#include "foundation/memory.h"
#include "viewer/image_view.h"
#include "viewer/image_view_codes.h"

namespace {

// x / 255 for x up to 2 · 255 · 255, as the composition rule computes it.
inline uint32_t divide255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

}  // namespace

// The caller owns the block returned. A null image or a page past the last gives null with info
// untouched and nothing reported.
DisplayPixel* renderPageTexels(const ImageRecord* image, uint32_t page, ImagePageInfo* info, DiagnosticSink* sink) {
  if (!image || page >= imagePageCount(image)) return nullptr;
  *info = imagePageInfo(image, page);
  uint64_t capacity = 0;
  DisplayPixel* texels = allocatePageTexels(*info, sink, &capacity);
  if (texels && !imageRenderPage(image, page, texels, capacity, sink)) {
    processFree(texels);
    return nullptr;
  }
  return texels;
}

uint8_t pageCompositionOf(const ImageRecord* image, bool alphaShown) {
  if (!alphaShown) return page_composition::opaque;
  switch (image->kind) {
    case image_kind::didSprite:
    case image_kind::pcx: return page_composition::premultiplied;
    case image_kind::halfLifeSprite:
      return image->halfLifeSprite.textureFormat == 1 ? page_composition::premultiplied : page_composition::straight;
    default: return page_composition::straight;
  }
}

// Alpha is the top byte and the three colours lie below it. Straight, with p = 200, a = 128 and b
// = 100: 200 · 128 + 100 · 127 = 38300, which divide255 turns into 150. Premultiplied, the same
// values give 63700 and so 249. The result's alpha is set to 255 in each case.
void composeOverBackground(DisplayPixel* texels, uint64_t count, DisplayPixel background, uint8_t composition) {
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t t = texels[i], a = t >> 24;
    uint32_t out = 0xFF000000u;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
      const uint32_t p = (t >> shift) & 255, b = (background >> shift) & 255;
      uint32_t v = p;
      if (composition == page_composition::straight) v = divide255(p * a + b * (255 - a));
      else if (composition == page_composition::premultiplied) v = divide255(p * 255 + b * (255 - a));
      out |= (v > 255 ? 255 : v) << shift;  // premultiplied colours above their alpha saturate
    }
    texels[i] = out;
  }
}

DisplayPixel imageViewBackground() {
  const COLORREF c = GetSysColor(COLOR_APPWORKSPACE);
  return displayFromRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

HDC createPagePicture(const DisplayPixel* texels, uint32_t width, uint32_t height, DiagnosticSink* sink) {
  // Checked before the sizes are cast to int and LONG. The report carries the width in its upper
  // 32 bits and the height in the lower.
  if (width > pagePictureSideLimit || height > pagePictureSideLimit) {
    fail(sink, image_view_code::pageTooLarge, uint64_t(width) << 32 | height);
    return nullptr;
  }
  HDC screen = GetDC(nullptr);
  HDC picture = CreateCompatibleDC(screen);
  HBITMAP bitmap = nullptr;
  bool ok = picture != nullptr;
  if (ok && width && height) {  // an empty page keeps the DC's own 1 × 1 bitmap
    // Made from the screen DC, not the new memory DC: that one still holds a monochrome bitmap,
    // and a bitmap compatible with it would be monochrome too.
    bitmap = CreateCompatibleBitmap(screen, int(width), int(height));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LONG(width);
    info.bmiHeader.biHeight = LONG(height);  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biXPelsPerMeter = 100;
    info.bmiHeader.biYPelsPerMeter = 100;
    // The bitmap takes its bits before it is selected into the DC.
    ok = bitmap && SetDIBits(screen, bitmap, 0, height, texels, &info, DIB_RGB_COLORS) == int(height);
    if (ok) SelectObject(picture, bitmap);
  }
  ReleaseDC(nullptr, screen);
  if (!ok) {
    if (bitmap) DeleteObject(bitmap);
    if (picture) DeleteDC(picture);
    fail(sink, image_view_code::pageTooLarge, uint64_t(width) << 32 | height);
    return nullptr;
  }
  return picture;
}

// The bitmap's handle has to be fetched before the DC goes, as nothing else keeps it.
void deletePagePicture(HDC picture) {
  if (!picture) return;
  HGDIOBJ bitmap = GetCurrentObject(picture, OBJ_BITMAP);
  DeleteDC(picture);  // lets go of the bitmap, which can then be deleted (the DC's stock one is kept)
  if (bitmap) DeleteObject(bitmap);
}

bool imageViewShowPage(HWND view, const ImageRecord* image, uint32_t page, bool firstPage, bool alphaShown,
                       DiagnosticSink* sink) {
  if (!image || page >= imagePageCount(image)) return false;
  ImagePageInfo info = imagePageInfo(image, page);
  // Tested before rendering, so an oversized page is refused without allocating and converting its
  // pixels.
  if (info.width > pagePictureSideLimit || info.height > pagePictureSideLimit)
    return fail(sink, image_view_code::pageTooLarge, uint64_t(info.width) << 32 | info.height);
  DisplayPixel* texels = renderPageTexels(image, page, &info, sink);
  if (!texels) return false;
  composeOverBackground(texels, uint64_t(info.width) * info.height, imageViewBackground(),
                        pageCompositionOf(image, alphaShown));
  HDC picture = createPagePicture(texels, info.width, info.height, sink);
  // Freed before the picture is checked, so both outcomes release it; the bitmap has its own copy
  // of the pixels.
  processFree(texels);
  if (!picture) return false;
  imageViewSetPage(view, picture, info.width, info.height, firstPage);
  return true;
}
