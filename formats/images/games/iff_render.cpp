// IFF page conversion: ByteRun1 or stored rows, bit planes or chunky bytes into values, then
// colours by display mode. Row buffers live on the stack; reads stay inside BODY and TINY.
#include "formats/images/games/iff_decoder.h"
#include "foundation/memory.h"

namespace {

// Converts one page of a decoded IFF image into display pixels, a row at a time. renderIff picks
// the picture or thumbnail, brings a stored or packed row into a line buffer, turns it into one
// number per pixel, maps the numbers to colours by display mode and finally applies transparency.
// Packed rows share a read offset that moves on from row to row, so they must be unpacked from the
// top down. The buffers have fixed sizes derived from iffMaxWidth, which is why the width is
// checked before they are filled. iffPalette supplies the colours for both the renderer and
// outside callers.
constexpr uint32_t maxRowBytes = iffMaxWidth / 8;              // one plane row
constexpr uint32_t maxLineBytes = (32 + 1) * maxRowBytes;      // 32 planes and a mask
constexpr uint32_t maxChunkyLineBytes = 4 * iffMaxWidth;       // PBM, 4 bytes per pixel

// Plane rows are padded to whole 16-bit words: 16 pixels take 2 bytes, 17 take 4.
uint32_t planeRowBytes(uint32_t width) { return (width + 15) / 16 * 2; }

// What one page converts: the picture (BODY) or the thumbnail (TINY).
struct PageSource {
  uint32_t width, height;
  const uint8_t* data;
  uint64_t size;
  uint8_t masking;
};

// The thumbnail shares the picture's planes, compression and display mode but never its masking. A
// request for page 1 without a thumbnail gives the picture.
PageSource sourceOf(const IffImage& image, uint32_t page) {
  if (page == 1 && image.thumbnail)
    return PageSource{image.thumbnailWidth, image.thumbnailHeight, image.thumbnail,
                      image.thumbnailSize - 4u, iff_masking::none};
  return PageSource{image.width, image.height, image.body, image.bodySize, image.masking};
}

// Multiplying by 17 repeats the four bits: 5 becomes 0x55 and 15 becomes 255.
uint8_t expand4(uint32_t v) { return uint8_t((v & 15) * 17); }
// Repeats the top two bits at the bottom, so 63 reaches 255 and 32 becomes 130.
uint8_t widen6(uint32_t v) { return uint8_t((v & 63) << 2 | (v & 63) >> 4); }

// A stored row: copied when it lies inside the data, zero beyond it.
void copyStoredRow(const uint8_t* data, uint64_t size, uint64_t offset, uint8_t* out, uint32_t count) {
  // An offset beyond the data leaves nothing available, and the whole row becomes zero.
  uint64_t available = offset < size ? size - offset : 0;
  uint32_t copied = available < count ? uint32_t(available) : count;
  byteCopy(out, data + offset, copied);
  byteFill(out + copied, 0, count - copied);
}

// The line palette of a row: 16 colours of 12 bits. With more rows than palettes the palette
// changes every second row; rows past the last palette keep the last one.
void linePalette(const IffImage& image, uint32_t row, uint32_t rows, DisplayPixel* out) {
  uint32_t count = image.linePaletteCount;
  // With 400 rows and 200 palettes, rows 0 and 1 use palette 0 and row 399 uses palette 199.
  uint32_t line = rows > count ? row / 2 : row;
  // Needs a count of at least 1; readLinePalettes sets the pointer only for a picture with rows.
  if (line >= count) line = count - 1;
  const uint8_t* words = image.linePalettes + uint64_t(line) * 32;
  for (uint32_t i = 0; i < 16; ++i) {
    // The word 0x0F80 gives red 255, green 136 and blue 0.
    uint32_t v = uint32_t(words[2 * i]) << 8 | words[2 * i + 1];
    out[i] = displayFromRgb(expand4(v >> 8), expand4(v >> 4), expand4(v));
  }
}

// Hold-and-modify: small values are palette colours, larger ones change one channel of the
// previous pixel. `shift` is 4 for HAM6 (values 0–63), 6 for HAM8 (0–255).
void convertHam(const uint32_t* values, uint32_t width, const DisplayPixel* palette, uint32_t shift,
                DisplayPixel* out) {
  // Each row starts from palette colour 0, not from the last pixel of the row above.
  uint32_t colour = palette[0];
  uint32_t base = 1u << shift;
  for (uint32_t x = 0; x < width; ++x) {
    uint32_t v = values[x];
    // In HAM6 the value 0x2F has control 2 and level 15, which sets bits 16 to 23 to 255 and keeps
    // the other two channels. With 5 planes bit 5 is missing, so the control is only 0 or 1.
    uint32_t control = (v >> shift) & 3;
    uint32_t level = v & (base - 1);
    uint32_t channel = shift == 4 ? expand4(level) : widen6(level);
    switch (control) {
      case 0: colour = palette[level]; break;
      case 1: colour = (colour & 0xFFFFFF00u) | channel; break;
      case 2: colour = (colour & 0xFF00FFFFu) | channel << 16; break;
      default: colour = (colour & 0xFFFF00FFu) | channel << 8; break;
    }
    // Forces the pixel opaque, even where a missing palette entry supplied 0.
    out[x] = colour | 0xFF000000u;
  }
}

// Byte k of spreadBits[b] is bit 7 − k of b: eight pixels of one plane byte at once.
struct SpreadTable {
  // The byte 0x80 sets only the lowest bit of its word, and 0x01 only bit 56.
  uint64_t words[256];
  constexpr SpreadTable() : words() {
    for (uint32_t b = 0; b < 256; ++b)
      for (uint32_t k = 0; k < 8; ++k)
        if (b & (0x80 >> k)) words[b] |= uint64_t(1) << (8 * k);
  }
};
constexpr SpreadTable spreadBits;

// Bit planes to values: plane p gives bit p, the most significant bit of a byte comes first.
void planesToValues(const uint8_t* const* planeRows, uint32_t planes, uint32_t width, uint32_t* values) {
  if (planes <= 8) {  // eight pixels per step, one byte lane each
    for (uint32_t x = 0, i = 0; x < width; x += 8, ++i) {
      uint64_t lanes = 0;
      // Each byte lane holds 0 or 1 before the shift, and p is at most 7, so no bit reaches the
      // next lane. If planes 0 and 2 have their first bit set, the first pixel becomes 1 + 4 = 5.
      for (uint32_t p = 0; p < planes; ++p) lanes |= spreadBits.words[planeRows[p][i]] << p;
      // The last step may cover fewer than 8 pixels; the plane byte it reads still exists because
      // rows are padded.
      uint32_t count = width - x < 8 ? width - x : 8;
      for (uint32_t k = 0; k < count; ++k) values[x + k] = uint32_t(lanes >> (8 * k)) & 0xFF;
    }
    return;
  }
  // The loops below only set bits, so values of the previous row must be cleared first.
  byteFill(values, 0, uint64_t(width) * 4);
  for (uint32_t p = 0; p < planes; ++p) {
    const uint8_t* row = planeRows[p];
    uint32_t bit = 1u << p;
    for (uint32_t x = 0; x < width; ++x)
      if (row[x >> 3] & (0x80 >> (x & 7))) values[x] |= bit;
  }
}

}  // namespace

// Rows are unpacked one after another with the same offset variable. Data that runs out early
// gives zero bytes, not an error.
void unpackByteRun1(const uint8_t* in, uint64_t inSize, uint64_t* offset, uint8_t* out, uint32_t outSize) {
  uint64_t at = *offset;
  uint32_t filled = 0;
  while (filled < outSize && at < inSize) {
    uint8_t control = in[at++];
    // Control 2 copies the next 3 bytes, 254 repeats the next byte 3 times, and 128 matches
    // neither branch and is passed over.
    if (control < 128) {
      uint64_t count = uint64_t(control) + 1;
      if (count > outSize - filled) count = outSize - filled;
      if (count > inSize - at) count = inSize - at;
      byteCopy(out + filled, in + at, count);
      filled += uint32_t(count);
      at += control + 1u;  // a literal cut by the row still consumes its bytes
      // The literal may claim more bytes than the input has; the offset is held at the end.
      if (at > inSize) at = inSize;
    } else if (control > 128) {
      if (at >= inSize) break;
      uint32_t count = 257u - control;
      if (count > outSize - filled) count = outSize - filled;
      byteFill(out + filled, in[at++], count);
      filled += count;
    }
  }
  byteFill(out + filled, 0, outSize - filled);
  *offset = at;
}

uint32_t iffPageCount(const IffImage& image) { return image.thumbnail ? 2 : 1; }

ImagePageInfo iffPageInfo(const IffImage& image, uint32_t page) {
  // Starts as the picture's size with no palette; the mode then adds the pixel format, and the
  // palette size where one palette serves the whole page.
  ImagePageInfo info{image.width, image.height, page_role::none, 0, 0};
  if (page == 1 && image.thumbnail) {
    info.width = image.thumbnailWidth;
    info.height = image.thumbnailHeight;
    info.role = page_role::thumbnail;
  }
  switch (image.displayMode) {
    case iff_mode::paletteOnly:
      // A bare palette is shown as a picture one row high, with one pixel per colour.
      return ImagePageInfo{image.paletteCount, 1, page_role::palette, pixel_format::r8g8b8, image.paletteCount};
    case iff_mode::indexed:
      info.pixelFormat = image.planes;  // 1–8 planes name formats 1–8
      info.paletteSize = uint16_t(1u << image.planes);
      break;
    case iff_mode::extraHalfBrite: info.pixelFormat = pixel_format::indexed6; info.paletteSize = 64; break;
    // The colours change between rows, so no palette size is reported; the same holds for HAM with
    // line palettes.
    case iff_mode::linePalettes4: info.pixelFormat = pixel_format::r8g8b8; break;
    case iff_mode::ham6: info.pixelFormat = pixel_format::ham6; info.paletteSize = 16; break;
    case iff_mode::hamLinePalettes: info.pixelFormat = pixel_format::ham6; break;
    case iff_mode::ham8: info.pixelFormat = pixel_format::ham8; info.paletteSize = 64; break;
    case iff_mode::grayscale: info.pixelFormat = pixel_format::grayscale8; break;
    case iff_mode::deep24: info.pixelFormat = pixel_format::r8g8b8; break;
    default: info.pixelFormat = pixel_format::r8g8b8a8; break;
  }
  return info;
}

// The output must hold as many entries as the mode needs: up to 256 for pictures, the full CMAP
// count for palette-only files. Modes without a common palette leave it unwritten.
void iffPalette(const IffImage& image, DisplayPixel* output) {
  uint32_t size = 0;
  switch (image.displayMode) {
    case iff_mode::paletteOnly: size = image.paletteCount; break;
    case iff_mode::indexed: size = 1u << image.planes; break;
    case iff_mode::extraHalfBrite: size = 32; break;
    case iff_mode::ham6: size = 16; break;
    case iff_mode::ham8: size = 64; break;
    default: return;
  }
  for (uint32_t i = 0; i < size; ++i) {
    const uint8_t* rgb = image.palette + uint64_t(i) * 3;
    // Entries beyond the CMAP become 0, so a short palette is never read past its end.
    output[i] = i < image.paletteCount ? displayFromRgb(rgb[0], rgb[1], rgb[2]) : 0;
  }
  // Halves each channel of the first 32 colours; the mask removes bits shifted in from the
  // neighbouring channel. 0xFFC08040 becomes 0xFF604020.
  if (image.displayMode == iff_mode::extraHalfBrite)
    for (uint32_t i = 0; i < 32; ++i) output[32 + i] = 0xFF000000u | (output[i] >> 1 & 0x7F7F7F);
}

// The output must hold the width times height that iffPageInfo reports for the page.
bool renderIff(const IffImage& image, uint32_t page, DisplayPixel* output) {
  if (image.displayMode == iff_mode::paletteOnly) {
    iffPalette(image, output);
    return true;
  }
  PageSource source = sourceOf(image, page);
  const uint32_t width = source.width, height = source.height, planes = image.planes;
  // Guards the fixed row buffers below; on false nothing has been written.
  if (width == 0 || width > iffMaxWidth) return false;

  // Zeroed because iffPalette writes nothing in some modes and may fill fewer than 256 entries.
  DisplayPixel palette[256] = {};
  iffPalette(image, palette);
  const bool chunky = image.formType == iff_form::pbm;
  const bool contiguous = image.formType == iff_form::acbm;
  const uint32_t rowBytes = planeRowBytes(width);
  // A mask plane is read only where planes are interleaved by row; it then follows the last colour
  // plane.
  const bool hasMaskPlane = source.masking == iff_masking::maskPlane && !chunky && !contiguous;
  const uint32_t pixelBytes = (planes + 7) / 8;
  // Chunky rows are padded to an even size, so 5 one-byte pixels take 6 bytes. A planar row of 320
  // pixels with 5 planes and a mask takes 6 × 40 = 240.
  const uint32_t lineBytes = chunky ? (width * pixelBytes + 1) / 2 * 2
                                    : (planes + (hasMaskPlane ? 1 : 0)) * rowBytes;

  alignas(8) uint8_t line[maxLineBytes > maxChunkyLineBytes + 2 ? maxLineBytes : maxChunkyLineBytes + 2];
  uint32_t values[iffMaxWidth];
  DisplayPixel rowPalette[16];
  const uint8_t* planeRows[33];
  // One pointer more than there are planes, so that planeRows[planes] is the mask row when there
  // is one.
  for (uint32_t p = 0; p < planes + 1; ++p) planeRows[p] = line + uint64_t(p) * rowBytes;

  uint64_t readOffset = 0;
  for (uint32_t y = 0; y < height; ++y) {
    // With 200 rows of 40 bytes, plane 1 starts at byte 8000. Compression is not considered here
    // because readBmhd rejects it for this form.
    if (contiguous) {  // each plane stored whole
      for (uint32_t p = 0; p < planes; ++p)
        copyStoredRow(source.data, source.size, (uint64_t(p) * height + y) * rowBytes, line + p * rowBytes, rowBytes);
    } else if (image.compression == 1) {
      // Unpacks all planes of a row in one call, so a run may cross from one plane to the next but
      // not into the next row.
      unpackByteRun1(source.data, source.size, &readOffset, line, lineBytes);
    } else {
      copyStoredRow(source.data, source.size, uint64_t(y) * lineBytes, line, lineBytes);
    }

    if (chunky) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* bytes = line + uint64_t(x) * pixelBytes;
        uint32_t v = 0;
        for (uint32_t b = 0; b < pixelBytes; ++b) v = v << 8 | bytes[b];
        values[x] = v;
      }
    } else {
      planesToValues(planeRows, planes, width, values);
    }

    // The output is stored bottom row first: in a 200-row page, row 0 lands at 199 × width.
    DisplayPixel* out = output + uint64_t(height - 1 - y) * width;
    switch (image.displayMode) {
      case iff_mode::indexed:
      case iff_mode::extraHalfBrite:
        for (uint32_t x = 0; x < width; ++x) out[x] = palette[values[x] & 0xFF];
        break;
      case iff_mode::linePalettes4:
        linePalette(image, y, height, rowPalette);
        for (uint32_t x = 0; x < width; ++x) out[x] = rowPalette[values[x] & 15];
        break;
      case iff_mode::ham6:
        convertHam(values, width, palette, 4, out);
        break;
      case iff_mode::hamLinePalettes:
        linePalette(image, y, height, rowPalette);
        convertHam(values, width, rowPalette, 4, out);
        break;
      case iff_mode::ham8:
        convertHam(values, width, palette, 6, out);
        break;
      case iff_mode::grayscale:
        for (uint32_t x = 0; x < width; ++x) out[x] = displayFromRgb(uint8_t(values[x]), uint8_t(values[x]), uint8_t(values[x]));
        break;
      case iff_mode::deep24:
      case iff_mode::deep32:
        for (uint32_t x = 0; x < width; ++x) {
          uint32_t v = values[x];
          // Without an alpha byte the pixel is opaque. The low byte of the value moves to bits 16
          // to 23: 0x332211 becomes 0xFF112233.
          uint32_t alpha = image.displayMode == iff_mode::deep32 ? (v >> 24) : 0xFF;
          out[x] = alpha << 24 | (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
        }
        break;
      default:
        break;
    }

    // Transparency comes last because the conversions above write whole pixels, alpha included. A
    // clear mask bit turns the pixel into 0.
    if (hasMaskPlane) {
      const uint8_t* mask = planeRows[planes];
      for (uint32_t x = 0; x < width; ++x)
        if (!(mask[x >> 3] & (0x80 >> (x & 7)))) out[x] = 0;
    } else if (source.masking == iff_masking::colourKey) {
      // Compares the pixel's value, not its colour, so another palette entry of the same colour
      // stays visible.
      for (uint32_t x = 0; x < width; ++x)
        if (values[x] == image.transparentColour) out[x] = 0;
    }
  }
  return true;
}
