// The raster image model: pages, palettes and the one display format every page is
// converted to. The five operations dispatch on the record's kind through one table
// (image_model.cpp), one row per kind.
//
// Display pixel: 32 bits, bytes blue, green, red, alpha (the u32 0xAARRGGBB); alpha 255 is
// opaque. A rendered page is width × height display pixels without padding, bottom row first.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "formats/images/image.h"

using DisplayPixel = uint32_t;

// What a page is.
struct ImagePageInfo {
  uint32_t width;
  uint32_t height;
  uint8_t role;         // page_role
  uint8_t pixelFormat;  // pixel_format
  uint16_t paletteSize; // 0: the page has no palette
};
static_assert(sizeof(ImagePageInfo) == 12);

namespace page_role {
inline constexpr uint8_t none = 0, thumbnail = 1, page = 2, palette = 3, mipLevel = 4, frame = 5;
inline constexpr uint8_t count = 6;
}

namespace pixel_format {
inline constexpr uint8_t unknown = 0, monochrome = 1, indexed2 = 2, indexed3 = 3, indexed4 = 4,
                         indexed5 = 5, indexed6 = 6, indexed7 = 7, indexed8 = 8, ham6 = 9,
                         ham8 = 10, grayscale8 = 11, b5g6r5 = 12, r5g5b5 = 13, b8g8r8 = 14,
                         b8g8r8a8 = 15, r5g5b5a1 = 16, r8g8b8 = 17, r8g8b8a8 = 18, r8g8b8x8 = 19,
                         r6g6b6 = 20;
inline constexpr uint8_t count = 21;
}

// The names the panes show; an index out of range gives the name of 0.
const char* pageRoleName(uint8_t role);
const char* pixelFormatName(uint8_t format);

// The five operations. Page numbers count from 0 and must be below imagePageCount.
uint32_t imagePageCount(const ImageRecord* image);
ImagePageInfo imagePageInfo(const ImageRecord* image, uint32_t page);
// Fills width × height display pixels, bottom row first, into an output of `capacity` pixels
// that the caller allocates (below). An output smaller than the page fails without a message
// and is not written.
bool imageRenderPage(const ImageRecord* image, uint32_t page, DisplayPixel* output, uint64_t capacity,
                     DiagnosticSink* sink);
// Fills paletteSize display pixels into an output of `capacity`; false (nothing written) when
// the output is smaller.
bool imagePagePalette(const ImageRecord* image, uint32_t page, DisplayPixel* output, uint64_t capacity);
// Releases what the decoder allocated; the mapped file is not touched. The kind becomes 0.
void imageFree(ImageRecord* image);

// Bytes from `first` up to `end` as a decoder entry receives them; 0 for a null or reversed range.
inline uint64_t fileRangeSize(const uint8_t* first, const uint8_t* end) {
  return first && end > first ? uint64_t(end - first) : 0;
}

// The largest page the model converts: a bigger texel buffer is refused as "out of memory",
// whatever size a file claims.
inline constexpr uint64_t imageTexelLimit = uint64_t(1) << 28;
// width × height in 64 bits; false when it exceeds imageTexelLimit.
bool pageTexelCount(const ImagePageInfo& info, uint64_t* texels);
// A zeroed output buffer for a page on the process heap (free with processFree), its capacity
// in pixels stored in *capacity; null after reporting 0x80000005 when the page exceeds the limit
// or memory is short.
DisplayPixel* allocatePageTexels(const ImagePageInfo& info, DiagnosticSink* sink, uint64_t* capacity);

// The per-kind half of the model: each decoder provides one row.
struct ImageKindOperations {
  uint32_t (*pageCount)(const ImageRecord* image);
  ImagePageInfo (*pageInfo)(const ImageRecord* image, uint32_t page);
  bool (*renderPage)(const ImageRecord* image, uint32_t page, DisplayPixel* output, DiagnosticSink* sink);
  void (*pagePalette)(const ImageRecord* image, uint32_t page, DisplayPixel* output);
  void (*release)(ImageRecord* image);
};

// The rows of BMP files and icon or cursor files (dib_pages.cpp).
extern const ImageKindOperations bmpImageOperations;
extern const ImageKindOperations iconImageOperations;
// The other kinds are decoded in formats/images/games, which a program may leave out (the
// thumbnail handler decodes BMP files only): each entry there installs its kind's row before
// it decodes, so every record of that kind finds its row without this library linking them.
// Installing is idempotent and thread-safe.
void installImageKindOperations(ImageKind kind, const ImageKindOperations* operations);

// Palette conversions.
inline DisplayPixel displayFromRgb(uint8_t red, uint8_t green, uint8_t blue) {
  return 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}
inline uint8_t widenVga(uint8_t v) { return uint8_t((v & 63) << 2 | (v & 63) >> 4); }
// 6-bit VGA triplet, each value 0–63.
inline DisplayPixel displayFromVga(uint8_t red, uint8_t green, uint8_t blue) {
  return displayFromRgb(widenVga(red), widenVga(green), widenVga(blue));
}
inline uint8_t widen5(uint32_t v) { return uint8_t((v & 31) << 3 | (v & 31) >> 2); }
// 15-bit PlayStation colour (red bits 0–4, green 5–9, blue 10–14): 0 is transparent black,
// anything else opaque (bit 15 unused).
inline DisplayPixel displayFromPlayStation(uint16_t v) {
  if (v == 0) return 0;
  return displayFromRgb(widen5(v), widen5(v >> 5), widen5(v >> 10));
}
// 16-bit BMP colour (blue bits 0–4, green 5–9, red 10–14) with bit 15 as alpha.
inline DisplayPixel displayFromBmp16Alpha(uint16_t v) {
  uint32_t alpha = (v & 0x8000) ? 0xFF000000u : 0;
  return alpha | uint32_t(widen5(v >> 10)) << 16 | uint32_t(widen5(v >> 5)) << 8 | widen5(v);
}

// Indexed 8-bit top-down rows (raw screen, sprite frames, WAD levels, unpacked PCX) into
// bottom-up display pixels through a 256-entry palette. The source holds `height` rows of
// `width` bytes followed by `rowPadding` bytes; false (nothing written) when it is shorter.
bool convertIndexedTopDown(const uint8_t* source, uint64_t sourceBytes, uint32_t width,
                           uint32_t height, uint32_t rowPadding, const DisplayPixel* palette256,
                           DisplayPixel* output);
// 16-bit little-endian PlayStation colours, top-down rows of `width` values, into bottom-up
// display pixels; false (nothing written) when the source is shorter.
bool convertPlayStationTopDown(const uint8_t* source, uint64_t sourceBytes, uint32_t width,
                               uint32_t height, DisplayPixel* output);
