// PCX: header checks, run-length unpacking into a heap copy (or the stored pixels in place),
// and the palette rules of the header, the CGA modes and the 256-colour trailer.
#include "formats/images/games/pcx_tim_codes.h"
#include "formats/images/games/pcx_tim_decoder.h"
#include "foundation/byte_view.h"
#include "foundation/memory.h"
#include "foundation/scope_exit.h"

namespace {

constexpr uint64_t headerSize = 128, headerPaletteOffset = 16, paddingOffset = 74;
constexpr uint64_t vgaPaletteBytes = 768;

// The 16 EGA colours (red, green, blue).
constexpr uint8_t egaColours[16][3] = {
    {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},   {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

DisplayPixel ega(uint32_t index) {
  const uint8_t* c = egaColours[index & 15];
  return displayFromRgb(c[0], c[1], c[2]);
}

int16_t i16At(ByteView v, uint64_t o) { return int16_t(v.u16le(o)); }

// Run-length unpacking: a byte of 192 or more repeats the next byte (its low 6 bits) times.
// The picture needs `needed` bytes; `out` holds `capacity` of them, at least as many as the
// data could produce. Returns false when the sink says stop; *consumed is where the data ended.
bool unpackRuns(ByteView file, uint8_t* out, uint64_t capacity, uint64_t needed, uint64_t* consumed,
                DiagnosticSink* sink) {
  uint64_t at = headerSize, filled = 0;
  auto fill = [&](uint8_t value, uint64_t count) {
    uint64_t kept = filled < capacity ? (capacity - filled < count ? capacity - filled : count) : 0;
    byteFill(out + filled, value, kept);
    filled += count;
  };
  while (filled < needed) {
    if (at >= file.size) {
      *consumed = at;
      return warn(sink, pcx_code::pixelsTruncated);
    }
    uint8_t b = file.u8(at++);
    if (b < 192) {
      fill(b, 1);
      continue;
    }
    uint32_t count = b & 63;
    if (at >= file.size) {
      *consumed = at;
      return warn(sink, pcx_code::pixelsTruncated);
    }
    uint8_t value = file.u8(at++);
    if (count > needed - filled) {
      fill(value, needed - filled);
      *consumed = at;
      return warn(sink, pcx_code::runOverrun);
    }
    fill(value, count);
  }
  *consumed = at;
  return true;
}

bool allZero(ByteView v, uint64_t from, uint64_t to) {
  for (uint64_t i = from; i < to; ++i)
    if (v.u8(i)) return false;
  return true;
}

// Palettes of 16 colours or fewer: the header's, the CGA conventions, or EGA for an empty one.
bool headerPalette(PcxImage* image, ByteView file, uint64_t dataEnd, DiagnosticSink* sink) {
  if (dataEnd < file.size && !warn(sink, pcx_code::dataAfterPixels)) return false;
  const uint32_t size = image->paletteSize;
  DisplayPixel* palette = image->palette;
  const bool cga = image->planes == 1 && image->height == 200;
  if (cga && image->width == 320 && image->bitsPerPixel == 2) {
    uint8_t background = file.u8(16) >> 4, b = file.u8(19);
    uint32_t i = ((b & 0x20) ? 8 : 0) + ((b & 0x40) ? 1 : 0);
    palette[0] = ega(background);
    palette[1] = ega(2 + i);
    palette[2] = ega(4 + i);
    palette[3] = ega(6 + i);
  } else if (cga && image->width == 640 && image->bitsPerPixel == 1) {
    palette[0] = ega(file.u8(16) >> 4);
    palette[1] = displayFromRgb(0, 0, 0);
  } else {
    bool useEga = false;
    if (size == 16 && allZero(file, headerPaletteOffset, headerPaletteOffset + 48))
      useEga = warn(sink, pcx_code::paletteAllEqual);
    for (uint32_t i = 0; i < size; ++i) {
      uint64_t o = headerPaletteOffset + 3 * i;
      palette[i] = useEga ? ega(i) : displayFromRgb(file.u8(o), file.u8(o + 1), file.u8(o + 2));
    }
  }
  if (size < 16 && !allZero(file, headerPaletteOffset + 3 * size, headerPaletteOffset + 48) &&
      !warn(sink, pcx_code::palettePadding, argumentOf(file.data + headerPaletteOffset)))
    return false;
  if (size == 2 && palette[0] == palette[1] && warn(sink, pcx_code::paletteAllEqual))
    palette[1] = 0xFF000000u | (~palette[0] & 0xFFFFFFu);
  return true;
}

// The palette of an indexed picture: the 256-colour trailer, or the header's rules.
bool readPalette(PcxImage* image, ByteView file, uint64_t dataEnd, DiagnosticSink* sink) {
  const uint32_t bits = image->bitsPerPixel;
  image->paletteSize = uint16_t(bits == 1 ? 1u << image->planes : 1u << bits);
  image->palette = static_cast<DisplayPixel*>(allocateArray(platformProcessHeap(), image->paletteSize, 4, nullptr));
  if (!image->palette) return fail(sink, diag::outOfMemory);
  if (image->paletteSize != 256) return headerPalette(image, file, dataEnd, sink);
  if (file.size < headerSize + 1 + vgaPaletteBytes) return fail(sink, pcx_code::paletteTruncated);
  uint64_t marker = file.size - vgaPaletteBytes - 1;
  if (marker != dataEnd && !warn(sink, pcx_code::paletteMisplaced)) return false;
  if (file.u8(marker) != 12 && !warn(sink, pcx_code::paletteMarker)) return false;
  for (uint32_t i = 0; i < 256; ++i) {
    uint64_t o = marker + 1 + 3 * i;
    image->palette[i] = displayFromRgb(file.u8(o), file.u8(o + 1), file.u8(o + 2));
  }
  return true;
}

}  // namespace

void freePcx(PcxImage* image) {
  processFree(image->palette);
  if (image->pixelsOwned) processFree(const_cast<uint8_t*>(image->pixels));
  image->palette = nullptr;
  image->pixels = nullptr;
  image->pixelsOwned = 0;
}

bool decodePcx(PcxImage* image, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  *image = PcxImage{};
  uint64_t fileSize = fileRangeSize(first, end);
  if (fileSize < headerSize) return fail(sink, pcx_code::headerTruncated);
  ByteView file(first, fileSize);
  uint8_t version = file.u8(1), encoding = file.u8(2), bits = file.u8(3), planes = file.u8(65);
  if (file.u8(0) != 10) return fail(sink, pcx_code::notPcx);
  if (version == 1 || version > 5) return fail(sink, pcx_code::badVersion);
  if (encoding > 1) return fail(sink, pcx_code::badEncoding);
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return fail(sink, pcx_code::badBitsPerPixel);
  int32_t xmin = i16At(file, 4), ymin = i16At(file, 6), xmax = i16At(file, 8), ymax = i16At(file, 10);
  if (xmin > xmax || ymin > ymax) return fail(sink, pcx_code::badDimensions);
  if (planes < 1 || planes > 4) return fail(sink, pcx_code::badPlanes);
  image->width = uint32_t(xmax - xmin + 1);  // up to 65,536
  image->height = uint32_t(ymax - ymin + 1);
  image->planes = planes;
  image->bitsPerPixel = bits;

  const uint32_t rowBytes = uint32_t((uint64_t(bits) * image->width + 7) / 8);
  const uint32_t minimumLine = rowBytes + (rowBytes & 1);
  uint32_t line = file.u16le(66);
  if ((line & 1) || line < minimumLine) {
    if (!warn(sink, pcx_code::badPlaneLine)) return false;
    // An odd line that still holds a whole row is how the writer laid out the data: keep it.
    if (line < rowBytes) line = minimumLine;
  }
  image->bytesPerPlaneLine = line;
  uint16_t paletteInfo = file.u16le(68);
  if (paletteInfo != 1 && paletteInfo != 2 && !warn(sink, pcx_code::unknownPaletteFlags)) return false;
  if ((file.u8(64) || !allZero(file, paddingOffset, headerSize)) &&
      !warn(sink, pcx_code::headerPadding, argumentOf(first + paddingOffset)))
    return false;

  // From here the record owns heap blocks: every failure below releases them.
  ScopeExit release([image] { freePcx(image); });
  const uint64_t pixelBytes = uint64_t(planes) * line * image->height;
  const uint64_t dataBytes = fileSize - headerSize;
  uint64_t dataEnd = 0;
  if (encoding == 0) {  // stored: used in place, as far as the file holds them
    image->pixels = first + headerSize;
    image->pixelBytes = pixelBytes < dataBytes ? pixelBytes : dataBytes;
    dataEnd = headerSize + image->pixelBytes;
    if (pixelBytes > dataBytes && !warn(sink, pcx_code::pixelsTruncated)) return false;
  } else {
    // Runs give at most 63 bytes for two: a picture bigger than that is held only as far as the
    // data can reach, so a small file never claims a huge buffer.
    uint64_t producible = dataBytes / 2 * 63 + 1;
    uint64_t capacity = pixelBytes < producible ? pixelBytes : producible;
    uint8_t* unpacked = static_cast<uint8_t*>(processAllocateZeroed(capacity ? capacity : 1));
    if (!unpacked) return fail(sink, diag::outOfMemory);
    image->pixels = unpacked;
    image->pixelsOwned = 1;
    image->pixelBytes = capacity;
    if (!unpackRuns(file, unpacked, capacity, pixelBytes, &dataEnd, sink)) return false;
  }

  bool allowed = (bits == 1) || (bits == 8 && (planes == 1 || planes == 3)) || planes == 1;
  if (!allowed) return fail(sink, pcx_code::badPlanes);
  bool directColour = bits == 8 && planes == 3;  // no palette
  if (!directColour && !readPalette(image, file, dataEnd, sink)) return false;
  release.dismiss();
  return true;
}
