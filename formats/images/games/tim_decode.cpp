// PlayStation TIM: the colour table (CLUT) block and the pixel block, checked against the file
// and the console's 1024 × 512 frame buffer; pages are the palettes, converted on demand.
#include "formats/images/games/pcx_tim_codes.h"
#include "formats/images/games/pcx_tim_decoder.h"
#include "foundation/byte_view.h"

namespace {

// Checks a TIM file once, records where its colour table and pixels lie, and later converts pages
// straight from those bytes. decodeTim must succeed first: the renderer does no bounds checks of
// its own and relies on the sizes proved there. Each complete palette in the table makes one page
// over the same pixels, and an indexed picture without one is drawn in greys. Leaving the frame
// buffer only raises a warning, because the position plays no part in reading the data.
constexpr uint32_t frameBufferWidth = 1024, frameBufferHeight = 512, maxSide = 32768;
constexpr uint32_t clutFlag = 8;

// With 16 colours index 1 gives 38 / 15 = 2. The last index gives level 31 in both sizes, so the
// ramp ends at full white.
uint16_t defaultPaletteEntry(uint32_t colours, uint32_t i) {
  // 16 greys round(31 × i / 15), or 256 greys i / 8; bit 15 keeps black opaque.
  uint32_t level = colours == 16 ? (31 * i + 7) / 15 : i / 8;
  return uint16_t(0x8000 | level | level << 5 | level << 10);
}

}  // namespace

// The image keeps pointers into the file's bytes, which must outlive it. Nothing is allocated, so
// a failure has nothing to release.
bool decodeTim(TimImage* image, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  *image = TimImage{};
  uint64_t fileSize = fileRangeSize(first, end);
  if (fileSize < 8) return fail(sink, tim_code::pixelHeaderTruncated);
  ByteView file(first, fileSize);
  // Flags of 9 mean mode 1 with a colour table. Values of 16 and above are refused, so only the
  // mode and the table bit remain.
  uint32_t flags = file.u32le(4), mode = flags & 7;
  if (flags >= 16) return fail(sink, tim_code::unknownFlags);
  if (mode == 4) return fail(sink, tim_code::mixedMode);
  if (mode > 4) return fail(sink, tim_code::unknownPixelMode);

  uint64_t offset = 8;
  if (flags & clutFlag) {
    if (fileSize - 8 < 13) return fail(sink, tim_code::clutHeaderTruncated);
    uint32_t length = file.u32le(8);
    uint16_t x = file.u16le(12), y = file.u16le(14), w = file.u16le(16), h = file.u16le(18);
    if (w > maxSide || h > maxSide) return fail(sink, tim_code::tooWide);
    uint64_t colours = uint64_t(w) * h;
    // The length includes the block's own 12 bytes: 16 × 1 colours need at least 44. The upper
    // limit also keeps fileSize - offset from wrapping below.
    if (length < colours * 2 + 12 || length > fileSize - 8) return fail(sink, tim_code::clutTruncated);
    if ((uint32_t(x) + w > frameBufferWidth || uint32_t(y) + h > frameBufferHeight) &&
        !warn(sink, tim_code::clutOutsideFrameBuffer))
      return false;
    if (x % 16 && !warn(sink, tim_code::clutNotAligned)) return false;
    image->clutX = x;
    image->clutY = y;
    image->clutWidth = w;
    image->clutHeight = h;
    image->clut = first + 20;
    if (mode <= 1) {
      uint32_t perPalette = mode == 0 ? 16 : 256;
      // Colours are counted over the whole table, whatever its shape: 256 × 2 entries hold 32
      // palettes of 16. An incomplete palette at the end is dropped.
      uint64_t palettes = colours / perPalette;
      // A table smaller than one palette is no palette at all.
      if (palettes) {
        image->coloursPerPalette = uint16_t(perPalette);
        image->paletteCount = uint16_t(palettes > 0xFFFF ? 0xFFFF : palettes);
      }
    } else if (!warn(sink, tim_code::clutInTrueColour)) {
      return false;
    }
    // The stated length leads to the pixel block, so extra bytes after the colours are skipped.
    offset = 8 + uint64_t(length);
  }

  if (fileSize - offset < 12) return fail(sink, tim_code::pixelHeaderTruncated);
  uint32_t length = file.u32le(offset);
  uint16_t x = file.u16le(offset + 4), y = file.u16le(offset + 6);
  uint16_t w = file.u16le(offset + 8), h = file.u16le(offset + 10);
  if (w > maxSide || h > maxSide) return fail(sink, tim_code::tooWide);
  uint64_t blockSize = length, needed = uint64_t(w) * h * 2 + 12;
  // A length that is too small is replaced by what the sides require, and the file must still hold
  // that much. For 2 × 2 units this is 20 bytes.
  if (blockSize < needed) {
    if (!warn(sink, tim_code::sizeMismatch)) return false;
    blockSize = needed;
  }
  if (blockSize > fileSize - offset) return fail(sink, tim_code::pixelsTruncated);
  if ((uint32_t(x) + w > frameBufferWidth || uint32_t(y) + h > frameBufferHeight) &&
      !warn(sink, tim_code::pixelsOutsideFrameBuffer))
    return false;
  if ((w == 0 || h == 0) && !warn(sink, tim_code::noPixels)) return false;
  image->pixelX = x;
  image->pixelY = y;
  image->pixelWidthUnits = w;
  image->height = h;
  image->pixels = first + offset + 12;
  switch (mode) {
    case 0: image->pixelFormat = pixel_format::indexed4; image->widthPixels = uint32_t(w) * 4; break;
    case 1: image->pixelFormat = pixel_format::indexed8; image->widthPixels = uint32_t(w) * 2; break;
    case 2: image->pixelFormat = pixel_format::r5g5b5a1; image->widthPixels = w; break;
    // Three bytes make a pixel and a unit has two: 5 units give 3 pixels and leave one byte over.
    default: image->pixelFormat = pixel_format::b8g8r8; image->widthPixels = uint32_t(w) * 2 / 3; break;
  }
  if (offset + blockSize < fileSize && !warn(sink, tim_code::dataAfterPixels)) return false;
  return true;
}

// A picture without a palette still has one page.
uint32_t timPageCount(const TimImage& image) { return image.paletteCount ? image.paletteCount : 1; }

// The page number is ignored because pages differ only in their colours.
ImagePageInfo timPageInfo(const TimImage& image, uint32_t) {
  return ImagePageInfo{image.widthPixels, image.height, page_role::palette, image.pixelFormat,
                       image.coloursPerPalette};
}

void timPalette(const TimImage& image, uint32_t page, DisplayPixel* output) {
  // The page must be below paletteCount when there are palettes. Page 2 of a 16-colour table
  // starts 64 bytes in.
  const uint8_t* words = image.clut + uint64_t(page) * image.coloursPerPalette * 2;
  for (uint32_t i = 0; i < image.coloursPerPalette; ++i)
    output[i] = displayFromPlayStation(uint16_t(words[2 * i] | words[2 * i + 1] << 8));
}

bool renderTim(const TimImage& image, uint32_t page, DisplayPixel* output, DiagnosticSink* sink) {
  const uint32_t width = image.widthPixels, height = image.height;
  // Taken from the units, not the pixel width, so that a byte left over in a 24-bit row is stepped
  // across.
  const uint64_t stride = uint64_t(image.pixelWidthUnits) * 2;
  if (image.pixelFormat == pixel_format::r5g5b5a1)  // rows of exactly `width` colours
    return convertPlayStationTopDown(image.pixels, stride * height, width, height, output);
  DisplayPixel palette[256];
  if (image.pixelFormat == pixel_format::indexed4 || image.pixelFormat == pixel_format::indexed8) {
    uint32_t colours = image.pixelFormat == pixel_format::indexed4 ? 16 : 256;
    if (image.coloursPerPalette < colours) {
      if (!warn(sink, tim_code::noPalette)) return false;
      for (uint32_t i = 0; i < colours; ++i) palette[i] = displayFromPlayStation(defaultPaletteEntry(colours, i));
    } else {
      // A page number out of range falls back to the first palette.
      timPalette(image, page < image.paletteCount ? page : 0, palette);
    }
  }
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = image.pixels + stride * y;
    DisplayPixel* out = output + uint64_t(height - 1 - y) * width;
    switch (image.pixelFormat) {
      case pixel_format::indexed4:
        // The low four bits come first: byte 0x21 gives index 1, then index 2.
        for (uint32_t x = 0; x < width; ++x) out[x] = palette[row[x >> 1] >> ((x & 1) * 4) & 15];
        break;
      case pixel_format::indexed8:
        for (uint32_t x = 0; x < width; ++x) out[x] = palette[row[x]];
        break;
      default:
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t* p = row + 3 * uint64_t(x);
          out[x] = displayFromRgb(p[0], p[1], p[2]);  // stored red, green, blue
        }
        break;
    }
  }
  return true;
}
