// PCX page conversion: bit planes, packed indices or three colour planes, bottom row first.
#include "formats/images/games/pcx_tim_decoder.h"
#include "foundation/memory.h"
#include "foundation/scope_exit.h"

// Describes a decoded PcxImage as a page and converts its palette and pixels. It relies on
// decodePcx having succeeded, since that limits the bit and plane combinations and leaves a
// palette for every picture except the 8-bit one with three planes. That picture takes its colours
// straight from the planes; the others build an index and look it up.
ImagePageInfo pcxPageInfo(const PcxImage& image) {
  uint8_t format = pixel_format::indexed8;
  if (image.bitsPerPixel == 1) format = image.planes == 4 ? pixel_format::indexed4 : image.planes;  // 1–3 planes: formats 1–3
  else if (image.bitsPerPixel == 2) format = pixel_format::indexed2;
  else if (image.bitsPerPixel == 4) format = pixel_format::indexed4;
  else if (image.planes == 3) format = pixel_format::r8g8b8;
  return ImagePageInfo{image.width, image.height, page_role::none, format, image.paletteSize};
}

// Without a palette the output stays untouched; otherwise it needs room for paletteSize entries.
void pcxPalette(const PcxImage& image, DisplayPixel* output) {
  if (image.palette) byteCopy(output, image.palette, uint64_t(image.paletteSize) * 4);
}

bool renderPcx(const PcxImage& image, DisplayPixel* output) {
  const uint32_t width = image.width, height = image.height, planes = image.planes;
  const uint64_t line = image.bytesPerPlaneLine, scanline = line * planes;
  const uint32_t bits = image.bitsPerPixel;
  const DisplayPixel* palette = image.palette;
  uint8_t* spare = nullptr;  // a row past the pixels that exist: what exists, then zeroes
  ScopeExit release([&spare] { processFree(spare); });
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = image.pixels + scanline * y;
    // decodePcx accepts truncated pixels after a warning, so each row is tested. With scanlines of
    // 100 bytes and 250 bytes held, row 2 copies 50 and clears 50, and row 3 is all zeroes.
    if (scanline * (y + 1) > image.pixelBytes) {
      if (!spare) spare = static_cast<uint8_t*>(processAllocate(scanline));
      if (!spare) return false;
      uint64_t start = scanline * y, kept = start < image.pixelBytes ? image.pixelBytes - start : 0;
      byteCopy(spare, image.pixels + start, kept);
      byteFill(spare + kept, 0, scanline - kept);
      row = spare;
    }
    DisplayPixel* out = output + uint64_t(height - 1 - y) * width;
    if (bits == 8 && planes == 3) {
      for (uint32_t x = 0; x < width; ++x) out[x] = displayFromRgb(row[x], row[line + x], row[2 * line + x]);
    } else if (bits == 1) {
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t value = 0;
        // Plane 0 gives the lowest index bit. For x = 10 each plane supplies bit 5 of its byte 1.
        for (uint32_t p = 0; p < planes; ++p)
          value |= uint32_t(row[p * line + (x >> 3)] >> (7 - (x & 7)) & 1) << p;
        out[x] = palette[value];
      }
    } else {  // packed indices, the most significant first
      const uint32_t perByte = 8 / bits, mask = (1u << bits) - 1;
      for (uint32_t x = 0; x < width; ++x) {
        // With 2 bits, x = 0 to 3 give shifts 6, 4, 2 and 0.
        uint32_t shift = 8 - bits * (x % perByte + 1);
        out[x] = palette[row[x / perByte] >> shift & mask];
      }
    }
  }
  return true;
}
