// Validation of a DIB: header versions, colour tables, masks and the pixel range. Nothing
// is converted here; only the palette is allocated.
#include "foundation/byte_view.h"
#include "foundation/memory.h"
#include "foundation/scope_exit.h"
#include "formats/images/bmp_codes.h"
#include "formats/images/dib.h"

namespace {

// decodeDib turns the bytes at a DIB header into a DibImage whose pixel and mask pointers lead
// into the caller's buffer, so that buffer must outlive the record. It checks the header size,
// lets decodeCoreHeader or decodeInfoHeader fill the record and a DibLayout, then uses that layout
// to place the pixels, size them and look for alpha or an icon's AND mask. The order matters: each
// stage relies on bounds that the one before it has proved. Problems go to the sink, where an
// error ends the decode and a warning ends it only if the sink answers stop.
constexpr uint32_t coreHeaderSize = 12;

// Every header size that Windows and OS/2 wrote.
constexpr uint32_t acceptedHeaderSizes[] = {12, 16, 20, 24, 28, 32, 36, 40, 42, 44, 46,
                                            48, 52, 56, 60, 64, 108, 124};

// The header size decides what the compression field means: 3 is bit fields under these sizes but
// Huffman 1D under the others, and 4 is JPEG here but RLE24 there.
bool isWindowsHeader(uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The file's compression field to our code; 0xFF where the value is invalid.
uint8_t translateCompression(uint32_t headerSize, uint32_t value) {
  using namespace dib_compression;
  // Both tables are indexed by the file's value. Their elements are single bytes, so sizeof is
  // also the element count that bounds the lookup.
  constexpr uint8_t windows[] = {none, rle8, rle4, bitFields, jpeg, png, bitFieldsAlpha};
  constexpr uint8_t os2[] = {none, rle8, rle4, huffman1d, rle24};
  if (isWindowsHeader(headerSize)) return value < sizeof(windows) ? windows[value] : 0xFF;
  return value < sizeof(os2) ? os2[value] : 0xFF;
}

// Packs the first character into the top byte, so LINK becomes 0x4C494E4B. The fields compared
// with it are read little-endian, so the file holds those four bytes in reverse order.
constexpr uint32_t fourCc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
         uint32_t(uint8_t(d));
}
constexpr uint32_t colorSpaceLinked = fourCc('L', 'I', 'N', 'K');
constexpr uint32_t colorSpaceEmbedded = fourCc('M', 'B', 'E', 'D');
constexpr uint32_t acceptedV5ColorSpaces[] = {0, 1, 2, fourCc('s', 'R', 'G', 'B'),
                                              fourCc('W', 'i', 'n', ' '), colorSpaceLinked,
                                              colorSpaceEmbedded};

// The fields both header families end up with, before the pixels are placed.
struct DibLayout {
  uint64_t headersEnd;      // headers, masks and palette, relative to the header start
  uint64_t fileImageSize;   // the image size field (0 when absent)
};

// Needs bitsPerPixel to be set already. It allocates the full range of indices, not just the
// stored colours: 8 bits give 4 << 8 = 1024 bytes, or 256 entries. An index beyond paletteSize
// therefore still lands in the allocation, on a zero entry.
bool allocatePalette(DibImage* record, DiagnosticSink* sink) {
  record->palette = static_cast<uint32_t*>(processAllocateZeroed(uint64_t(4) << record->bitsPerPixel));
  return record->palette || fail(sink, diag::outOfMemory);
}

// OS/2 1.x core header: u16 width, u16 height, u16 planes, u16 bit count; 3-byte colour entries.
bool decodeCoreHeader(DibImage* record, ByteView dib, DiagnosticSink* sink, uint64_t pixelOffset,
                      bool isIconEntry, DibLayout* layout) {
  // Both dimensions are unsigned 16-bit values, so a core header cannot describe top-down rows.
  uint32_t width = dib.u16le(4), height = dib.u16le(6);
  uint16_t planes = dib.u16le(8), bits = dib.u16le(10);
  if (planes != 1 && !warn(sink, bmp_code::nonPlanar)) return false;
  uint32_t paletteSize = 0;
  if (bits == 1 || bits == 4 || bits == 8) {
    paletteSize = 1u << bits;
    // This header has no colour count, so a short palette shows only in where the pixels start. An
    // offset of 60 leaves (60 - 12) / 3 = 16 entries, even at 8 bits. An offset of 0, or one with
    // no room for a single entry, keeps the full size.
    if (pixelOffset > coreHeaderSize) {
      uint64_t room = (pixelOffset - coreHeaderSize) / 3;
      if (room != 0 && room < paletteSize) paletteSize = uint32_t(room);
    }
  } else if (bits != 24) {
    return fail(sink, bmp_code::badColorDepth);
  }
  uint64_t texels = uint64_t(width) * height;
  if (texels == 0) return fail(sink, bmp_code::emptyImage);
  // The limit applies to the stored height, which for an icon entry still includes the AND mask
  // rows.
  if (texels >= (uint64_t(1) << 31)) return fail(sink, bmp_code::imageTooLarge);
  if (isIconEntry) {
    if (height & 1) return fail(sink, bmp_code::oddIconHeight);
    height /= 2;
  }
  record->width = width;
  record->height = int32_t(height);
  record->bitsPerPixel = uint8_t(bits);
  record->compression = dib_compression::none;
  record->paletteSize = uint16_t(paletteSize);
  layout->headersEnd = coreHeaderSize + uint64_t(paletteSize) * 3;
  layout->fileImageSize = 0;
  if (paletteSize == 0) return true;
  if (!dib.has(coreHeaderSize, uint64_t(paletteSize) * 3)) return fail(sink, bmp_code::endInPalette);
  if (!allocatePalette(record, sink)) return false;
  for (uint32_t i = 0; i < paletteSize; ++i) {
    uint64_t at = coreHeaderSize + uint64_t(i) * 3;
    // The file stores blue, green, red, hence the descending offsets.
    record->palette[i] = displayFromRgb(dib.u8(at + 2), dib.u8(at + 1), dib.u8(at));
  }
  return true;
}

// The V5 colour space, rendering intent, profile and reserved fields.
bool checkV5Fields(ByteView dib, DiagnosticSink* sink) {
  // These reads reach byte 123. decodeDib has already checked that the data is longer than the
  // 124-byte header.
  uint32_t colorSpace = dib.u32le(56), intent = dib.u32le(108);
  uint32_t profileOffset = dib.u32le(112), profileSize = dib.u32le(116), reserved = dib.u32le(120);
  bool known = false;
  for (uint32_t space : acceptedV5ColorSpaces) known |= colorSpace == space;
  if (!known && !warn(sink, bmp_code::unknownColorSpace)) return false;
  if (intent != 1 && intent != 2 && intent != 4 && intent != 8 &&
      !warn(sink, bmp_code::unknownIntent))
    return false;
  // The profile fields matter only for these two colour spaces. The profile itself is not read,
  // only its range is checked.
  if (colorSpace == colorSpaceLinked || colorSpace == colorSpaceEmbedded) {
    if ((profileOffset < 124 || profileOffset >= dib.size) &&
        !warn(sink, bmp_code::badProfileOffset))
      return false;
    // The offset is compared with the size first, so the subtraction cannot wrap.
    bool sizeFits = profileSize != 0 && profileOffset <= dib.size && profileSize <= dib.size - profileOffset;
    if (!sizeFits && !warn(sink, bmp_code::badProfileSize)) return false;
  }
  if (reserved != 0 && !warn(sink, bmp_code::reservedNotZero)) return false;
  return true;
}

// Windows headers and OS/2 2.x headers of 16 to 64 bytes.
bool decodeInfoHeader(DibImage* record, ByteView dib, uint32_t headerSize, DiagnosticSink* sink,
                      bool isIconEntry, DibLayout* layout) {
  using namespace dib_compression;
  uint32_t width = dib.u32le(4);
  int32_t height = int32_t(dib.u32le(8));
  uint16_t planes = dib.u16le(12), bits = dib.u16le(14);
  // Headers too short to hold a field act as if it were 0. A 16-byte header is thus uncompressed,
  // with the palette size taken from its bit depth.
  uint32_t fileCompression = headerSize >= 20 ? dib.u32le(16) : 0;
  uint32_t imageSize = headerSize >= 24 ? dib.u32le(20) : 0;
  uint32_t colorsUsed = headerSize >= 36 ? dib.u32le(32) : 0;

  if (width == 0 || height == 0) return fail(sink, bmp_code::emptyImage);
  // Height, width and depth can multiply to about 2^79, so the product needs 128 bits. Rejecting
  // totals of 2^64 bits or more keeps the later stride times rows within 64 bits.
  unsigned __int128 bitCount = (unsigned __int128)dibRowCount(height) * width * bits;
  if (bitCount >> 64) return fail(sink, bmp_code::imageTooLarge);
  if (isIconEntry) {
    if (height & 1) return fail(sink, bmp_code::oddIconHeight);
    // The height is even here, so halving is exact and keeps the sign that marks top-down rows.
    height /= 2;
  }
  if (planes != 1 && !warn(sink, bmp_code::nonPlanar)) return false;
  uint8_t compression = translateCompression(headerSize, fileCompression);
  if (compression == 0xFF) return fail(sink, bmp_code::badCompression);

  uint32_t paletteSize = 0;
  uint64_t masksEnd = headerSize;
  if (compression == none || compression == bitFields || compression == bitFieldsAlpha) {
    if (compression != none) {
      if (bits != 16 && bits != 32) return fail(sink, bmp_code::badColorDepth);
    } else if (bits == 1 || bits == 2 || bits == 4 || bits == 8) {
      paletteSize = 1u << bits;
    } else if (bits != 16 && bits != 24 && bits != 32) {
      return fail(sink, bmp_code::badColorDepth);
    }
    // The stride includes row padding: 3 pixels of 24 bits take (72 + 31) / 32 * 4 = 12 bytes. For
    // an icon entry this counts the colour rows only, as the height is already halved.
    uint64_t expected = dibRowStride(bits, width) * dibRowCount(height);
    if (imageSize != 0 && imageSize != expected && !warn(sink, bmp_code::imageSizeDiffers)) return false;
    imageSize = 0;  // the expected size is used
  } else {
    if (height < 0) {
      if (compression == jpeg || compression == png) return fail(sink, bmp_code::badHeight);
      if (!warn(sink, bmp_code::topDownRle)) return false;
    }
    // Compressed data has no length that follows from the dimensions, so the field is required.
    if (imageSize == 0) return fail(sink, bmp_code::badImageSize);
    struct Need { uint8_t compression, bits; uint16_t palette; };
    // Each run-length or Huffman coding allows exactly one depth. JPEG and PNG have no row here,
    // so they end at the unmatched case below.
    constexpr Need needs[] = {{rle4, 4, 16}, {rle8, 8, 256}, {rle24, 24, 0}, {huffman1d, 1, 2}};
    bool matched = false;
    for (const Need& need : needs) {
      if (need.compression != compression) continue;
      if (bits != need.bits) return fail(sink, bmp_code::badColorDepth);
      paletteSize = need.palette;
      matched = true;
    }
    if (!matched) return fail(sink, bits == 0 ? bmp_code::jpegPngUnsupported : bmp_code::badColorDepth);
  }

  // These headers contain the masks, at the offsets where a 40-byte header has them following it.
  // A 52-byte header ends before the alpha mask, which is therefore 0.
  if (headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
    record->redMask = dib.u32le(40);
    record->greenMask = dib.u32le(44);
    record->blueMask = dib.u32le(48);
    record->alphaMask = headerSize >= 56 ? dib.u32le(52) : 0;
  } else if (headerSize == 40 && (compression == bitFields || compression == bitFieldsAlpha)) {
    uint64_t maskCount = compression == bitFields ? 3 : 4;
    if (!dib.has(40, maskCount * 4)) return fail(sink, bmp_code::endInMasks);
    record->redMask = dib.u32le(40);
    record->greenMask = dib.u32le(44);
    record->blueMask = dib.u32le(48);
    record->alphaMask = maskCount == 4 ? dib.u32le(52) : 0;
    // The masks push back whatever follows: three end at byte 52, four at byte 56.
    masksEnd = 40 + maskCount * 4;
  }
  record->width = width;
  record->height = height;
  record->bitsPerPixel = uint8_t(bits);
  record->compression = compression;

  if (headerSize == 108 && dib.u32le(56) != 0 && !warn(sink, bmp_code::unknownColorSpace)) return false;
  if (headerSize == 124 && !checkV5Fields(dib, sink)) return false;

  // A count of 0 means the full palette. With 8 bits and a count of 20, only 20 entries are read
  // and the headers end 80 bytes after the masks.
  if (paletteSize != 0 && headerSize >= 36 && colorsUsed != 0) {
    if (colorsUsed <= paletteSize) paletteSize = colorsUsed;
    else if (!warn(sink, bmp_code::tooManyColors)) return false;
  }
  record->paletteSize = uint16_t(paletteSize);
  layout->headersEnd = masksEnd + uint64_t(paletteSize) * 4;
  layout->fileImageSize = imageSize;
  if (paletteSize == 0) return true;

  if (!dib.has(masksEnd, uint64_t(paletteSize) * 4)) return fail(sink, bmp_code::endInPalette);
  if (!allocatePalette(record, sink)) return false;
  bool anyAlpha = false;
  for (uint32_t i = 0; i < paletteSize; ++i) {
    uint32_t entry = dib.u32le(masksEnd + uint64_t(i) * 4);
    record->palette[i] = entry;
    anyAlpha |= (entry >> 24) != 0;
  }
  // When every fourth byte is zero it is taken as unused and the colours become opaque: 0x00FF0000
  // turns into 0xFFFF0000. A single non-zero one keeps all entries as stored.
  if (!anyAlpha)
    for (uint32_t i = 0; i < paletteSize; ++i) record->palette[i] |= 0xFF000000u;
  return true;
}

// Any fourth byte (32 bits) or bit 15 (16 bits) set makes that the alpha channel.
void detectAlpha(DibImage* record) {
  // Needs pixels and pixelBytes to be set and to cover all rows. If no pixel has the bit or byte
  // set, alphaMask keeps its value.
  uint32_t bits = record->bitsPerPixel;
  if (bits != 16 && bits != 32) return;
  ByteView pixels(record->pixels, record->pixelBytes);
  uint64_t stride = dibRowStride(bits, record->width), rows = dibRowCount(record->height);
  for (uint64_t y = 0; y < rows; ++y) {
    uint64_t row = y * stride;
    for (uint64_t x = 0; x < record->width; ++x) {
      // Pixels are little-endian, so the top byte of a 32-bit pixel is its byte 3, and bit 15 of a
      // 16-bit pixel is the high bit of its byte 1.
      if (bits == 32 ? pixels.u8(row + x * 4 + 3) != 0 : (pixels.u8(row + x * 2 + 1) & 0x80) != 0) {
        record->alphaMask = bits == 32 ? 0xFF000000u : 0x8000u;
        return;
      }
    }
  }
}

}  // namespace

void releaseDib(DibImage* record) {
  if (record->palette) processFree(record->palette);
  // Clearing the pointer makes a second release harmless.
  record->palette = nullptr;
}

bool decodeDib(DibImage* record, const uint8_t* header, const uint8_t* end, DiagnosticSink* sink,
               uint64_t pixelOffset, bool isIconEntry) {
  *record = DibImage{};
  uint64_t available = fileRangeSize(header, end);
  ByteView dib(header, available);
  // The header must be strictly shorter than the data, which lets the header decoders read any
  // field inside an accepted size without further checks.
  if (available < 13 || dib.u32le(0) >= available) return fail(sink, bmp_code::endInHeader);
  uint32_t headerSize = dib.u32le(0);
  bool accepted = false;
  for (uint32_t size : acceptedHeaderSizes) accepted |= size == headerSize;
  if (!accepted) return fail(sink, bmp_code::badVersion);

  // The headers may allocate the palette: every failure from here releases it.
  ScopeExit release([record] { releaseDib(record); });
  DibLayout layout{};
  bool decoded = headerSize == coreHeaderSize
                     ? decodeCoreHeader(record, dib, sink, pixelOffset, isIconEntry, &layout)
                     : decodeInfoHeader(record, dib, headerSize, sink, isIconEntry, &layout);
  if (!decoded) return false;

  // Where the pixels start.
  uint64_t pixelStart = layout.headersEnd;
  if (pixelOffset != 0) {
    // An offset that falls inside the headers or past the end is dropped after the warning, and
    // the pixels are taken right after the palette.
    if (pixelOffset < layout.headersEnd || pixelOffset > available) {
      if (!warn(sink, bmp_code::offsetDoesNotFit)) return false;
    } else {
      for (uint64_t at = layout.headersEnd; at < pixelOffset; ++at) {
        if (dib.u8(at) == 0) continue;
        if (!warn(sink, bmp_code::paddingNotZero, dib.u8(at))) return false;
        // One notice is enough for the whole gap.
        break;
      }
      pixelStart = pixelOffset;
    }
  }

  // How many pixel bytes there are.
  uint64_t left = pixelStart <= available ? available - pixelStart : 0;
  uint8_t compression = record->compression;
  if (compression == dib_compression::none || compression == dib_compression::bitFields ||
      compression == dib_compression::bitFieldsAlpha) {
    uint64_t expected = dibRowStride(record->bitsPerPixel, record->width) * dibRowCount(record->height);
    // Uncompressed pixels must be complete, since their size is known exactly.
    if (expected > left) return fail(sink, bmp_code::endInPixels);
    record->pixelBytes = expected;
  } else {
    // A compressed stream may be cut short. With a field of 5000 and 3000 bytes left, the record
    // gets 3000, so a renderer bounded by pixelBytes stays inside the file.
    record->pixelBytes = layout.fileImageSize < left ? layout.fileImageSize : left;
  }
  record->pixels = header + pixelStart;  // pixelStart <= available here
  // Without compression the pixels can still turn the fourth byte (or bit 15) into alpha;
  // an alpha mask that a version 3 to 5 header declares stays as it is.
  if (compression == dib_compression::none) detectAlpha(record);

  if (isIconEntry) {
    // The mask has one bit per pixel, with rows padded like any others: 48 by 48 takes 8 * 48 =
    // 384 bytes. If it does not fit, the entry still loads and the mask pointers stay as the reset
    // left them.
    uint64_t maskBytes = dibRowStride(1, record->width) * dibRowCount(record->height);
    uint64_t maskStart = pixelStart + record->pixelBytes;
    if (dib.has(maskStart, maskBytes)) {
      record->andMaskStart = header + maskStart;
      record->andMaskEnd = header + maskStart + maskBytes;
    }
  }
  // From here the palette belongs to the caller, who frees it with releaseDib.
  release.dismiss();
  return true;
}
