// Pages of BMP files (one page) and of icons and cursors (one page per entry).
#include "foundation/byte_view.h"
#include "formats/images/bmp_codes.h"
#include "formats/images/dib.h"

// Describes, renders and releases bitmap and icon pages through two operation tables that share
// the same helpers. Page info comes from the DIB header alone: compression picks the format first,
// and bit depth matters only within some cases. Pixels come from renderDib and colours from
// copyPalette. An icon entry holding a PNG leaves this path: it reports its size, refuses to
// render and yields no palette. Page indexes are used unchecked, so callers must keep them below
// the page count.
ImagePageInfo dibPageInfo(const DibImage& dib) {
  using namespace dib_compression;
  using namespace pixel_format;
  ImagePageInfo info{};
  info.width = dib.width;
  info.height = uint32_t(dibRowCount(dib.height));
  info.role = page_role::none;
  info.paletteSize = dib.paletteSize;
  // An uncompressed image whose bit depth has no case below keeps this value.
  uint8_t format = monochrome;
  switch (dib.compression) {
    case none:
      switch (dib.bitsPerPixel) {
        case 1: format = monochrome; break;
        case 2: format = indexed2; break;
        case 4: format = indexed4; break;
        case 8: format = indexed8; break;
        case 16: format = dib.alphaMask ? r5g5b5a1 : r5g5b5; break;
        case 24: format = b8g8r8; break;
        case 32: format = dib.alphaMask ? b8g8r8a8 : r8g8b8x8; break;
      }
      break;
    case bitFields:
    // With bit fields, 32 bits is reported with alpha even when the alpha mask is zero.
    case bitFieldsAlpha: format = dib.bitsPerPixel == 32 ? b8g8r8a8 : r5g5b5; break;
    case rle4: format = indexed4; break;
    case rle8: format = indexed8; break;
    case rle24: format = b8g8r8; break;
    default: format = monochrome; break;
  }
  info.pixelFormat = format;
  return info;
}

namespace {

void copyPalette(const DibImage& dib, DisplayPixel* output) {
  // Writes exactly paletteSize entries, the number the page info reports, so output needs that
  // much room; without a stored palette they are all 0.
  for (uint32_t i = 0; i < dib.paletteSize; ++i) output[i] = dib.palette ? dib.palette[i] : 0;
}

uint32_t bmpPageCount(const ImageRecord*) { return 1; }
ImagePageInfo bmpPageInfo(const ImageRecord* image, uint32_t) { return dibPageInfo(image->bmp); }
bool bmpRender(const ImageRecord* image, uint32_t, DisplayPixel* output, DiagnosticSink* sink) {
  return renderDib(image->bmp, output, sink);
}
void bmpPalette(const ImageRecord* image, uint32_t, DisplayPixel* output) { copyPalette(image->bmp, output); }
void bmpRelease(ImageRecord* image) { releaseDib(&image->bmp); }

// A PNG entry is a page of the size its IHDR gives, without pixels the viewer can convert.
ImagePageInfo pngEntryInfo(const IconEntry& entry) {
  // The 8-byte signature and the chunk's length and type take 16 bytes, so the big-endian width is
  // at 16 and the height at 20.
  ByteView png(entry.data, entry.dataSize);
  return ImagePageInfo{png.u32be(16), png.u32be(20), page_role::none, pixel_format::unknown, 0};
}

uint32_t iconPageCount(const ImageRecord* image) { return image->icon.entryCount; }
ImagePageInfo iconPageInfo(const ImageRecord* image, uint32_t page) {
  const IconEntry& entry = image->icon.entries[page];
  return entry.isPng ? pngEntryInfo(entry) : dibPageInfo(entry.dib);
}
bool iconRender(const ImageRecord* image, uint32_t page, DisplayPixel* output, DiagnosticSink* sink) {
  const IconEntry& entry = image->icon.entries[page];
  if (entry.isPng) return fail(sink, bmp_code::jpegPngUnsupported);
  return renderDib(entry.dib, output, sink);
}
void iconPalette(const ImageRecord* image, uint32_t page, DisplayPixel* output) {
  const IconEntry& entry = image->icon.entries[page];
  // A PNG entry leaves output untouched, which agrees with the palette size of 0 in its page info.
  if (!entry.isPng) copyPalette(entry.dib, output);
}
void iconRelease(ImageRecord* image) { releaseIcon(&image->icon); }

}  // namespace

const ImageKindOperations bmpImageOperations = {bmpPageCount, bmpPageInfo, bmpRender, bmpPalette, bmpRelease};
const ImageKindOperations iconImageOperations = {iconPageCount, iconPageInfo, iconRender, iconPalette,
                                                 iconRelease};
