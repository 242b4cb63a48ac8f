// WAD2 and WAD3 texture collections: one page per mip level, picture or font. Every item
// header and every level is checked against its entry and the file in 64 bits.
#include "formats/images/games/wad_sprite_codes.h"
#include "formats/images/games/wad_sprite_decoder.h"
#include "foundation/byte_view.h"
#include "foundation/memory.h"
#include "foundation/scope_exit.h"

namespace {

// Lists the drawable items of a WAD file as pages and converts a page when asked. decodeWad walks
// the directory, checks that each item lies in the file and hands it to the function for its type,
// which adds pages to a shared PageList. Most faulty items are skipped with a diagnostic, so one
// bad entry does not lose the rest, but a file that yields no page fails. Pages point into the
// file's bytes, which must outlive the image; only the page array is allocated.
constexpr uint64_t directoryEntrySize = 32, mipHeaderSize = 40, pictureHeaderSize = 8,
                   fontHeaderSize = 1040, paletteTrailer = 2 + 768;
// The largest side that the uint16_t casts in PageList::add can hold.
constexpr uint32_t maxSide = 65535;

namespace item_type {
// The first four types are accepted only in WAD3 files, the last only in WAD2.
constexpr uint8_t mipTexture = 0x40, picture = 0x42, mipTexture2 = 0x43, font = 0x46, a4MipTexture = 0x54;
}

// Size warnings skip an item whatever the sink answers.
void note(DiagnosticSink* sink, DiagnosticCode code) { report(sink, code); }

// Collects pages in an array that decodeWad allocates and releases. add does not check for room:
// the array has four places per directory entry, and no item adds more than its four mip levels.
struct PageList {
  WadPage* pages;
  uint64_t count;
  void add(uint32_t width, uint32_t height, const uint8_t* pixels, const uint8_t* palette) {
    pages[count++] = WadPage{uint16_t(width), uint16_t(height), pixels, palette};
  }
};

// Lets addMipTexture run the same checks for both kinds of texture while reporting the codes of
// the right one.
struct MipCodes {
  DiagnosticCode tooSmall, tooLarge, notMultipleOf8, truncated;
};
constexpr MipCodes halfLifeMip = {wad_code::mipTooSmall, wad_code::mipTooLarge,
                                  wad_code::mipNotMultipleOf8, wad_code::mipTruncated};
constexpr MipCodes a4Mip = {wad_code::a4TooSmall, wad_code::a4TooLarge, wad_code::a4NotMultipleOf8,
                            wad_code::a4Truncated};

// A mip texture: name, width, height and four level offsets relative to the entry. Half-Life
// levels are 8-bit with the palette after the smallest level; 3D GameStudio A4 levels 16-bit.
void addMipTexture(ByteView file, uint64_t entry, uint64_t size, bool withPalette, PageList* list,
                   DiagnosticSink* sink) {
  const MipCodes& codes = withPalette ? halfLifeMip : a4Mip;
  // The item's size only has to cover the header. The levels and the palette are checked against
  // the whole file instead.
  if (size < mipHeaderSize) return note(sink, codes.truncated);
  uint32_t width = file.u32le(entry + 16), height = file.u32le(entry + 20);
  if (width < 8 || height < 8) return note(sink, codes.tooSmall);
  if (width > maxSide || height > maxSide) return note(sink, codes.tooLarge);
  // With sides that are multiples of 8, and at least 8, the three halvings are exact and no level
  // has a zero side.
  if (width % 8 || height % 8) return note(sink, codes.notMultipleOf8);
  const uint8_t* palette = nullptr;
  if (withPalette) {
    // The offset at entry + 36 is that of level 3. For a 64 × 32 texture that level has 8 × 4 = 32
    // bytes, so the colours start 34 bytes after its beginning.
    uint64_t smallest = entry + uint64_t(file.u32le(entry + 36)) + uint64_t(width / 8) * (height / 8);
    // Without the palette no level can be drawn, so the whole texture is skipped.
    if (!file.has(smallest, paletteTrailer)) return note(sink, codes.truncated);
    palette = file.data + smallest + 2;
  }
  const uint64_t bytesPerPixel = withPalette ? 1 : 2;
  for (uint32_t level = 0; level < 4; ++level) {
    uint32_t w = width >> level, h = height >> level;
    uint64_t at = entry + uint64_t(file.u32le(entry + 24 + 4 * level));
    if (!file.has(at, uint64_t(w) * h * bytesPerPixel)) {
      note(sink, codes.truncated);
      // Only this level is lost; the remaining ones are still tried.
      continue;
    }
    list->add(w, h, file.data + at, palette);
  }
}

void addPicture(ByteView file, uint64_t entry, uint64_t size, PageList* list, DiagnosticSink* sink) {
  if (size < pictureHeaderSize) return note(sink, wad_code::pictureTruncated);
  uint32_t width = file.u32le(entry), height = file.u32le(entry + 4);
  if (width == 0 || height == 0) return note(sink, wad_code::pictureEmpty);
  if (width > maxSide || height > maxSide) return note(sink, wad_code::pictureTooLarge);
  uint64_t pixels = entry + pictureHeaderSize, count = uint64_t(width) * height;
  // The indices, two bytes and the 768 palette bytes must follow one another inside the file. The
  // count is 64-bit, as two sides of 65,535 nearly fill 32 bits.
  if (!file.has(pixels, count + paletteTrailer)) return note(sink, wad_code::pictureTruncated);
  list->add(width, height, file.data + pixels, file.data + pixels + count + 2);
}

void addFont(ByteView file, uint64_t entry, uint64_t size, PageList* list, DiagnosticSink* sink) {
  if (size < fontHeaderSize) return note(sink, wad_code::fontTruncated);
  uint32_t height = file.u32le(entry + 4);
  if (height == 0) return note(sink, wad_code::fontEmpty);
  if (height > maxSide) return note(sink, wad_code::fontTooLarge);
  // The glyph sheet becomes a single page, 256 pixels wide whatever the header says.
  uint64_t pixels = entry + fontHeaderSize, count = uint64_t(256) * height;
  if (!file.has(pixels, count + paletteTrailer)) return note(sink, wad_code::fontTruncated);
  list->add(256, height, file.data + pixels, file.data + pixels + count + 2);
}

}  // namespace

// Pixels and palettes are not released, since they lie in the file passed to decodeWad.
void freeWad(WadImage* image) {
  processFree(image->pages);
  image->pages = nullptr;
  image->pageCount = 0;
}

bool decodeWad(WadImage* image, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  *image = WadImage{};
  uint64_t fileSize = fileRangeSize(first, end);
  if (fileSize < 12) return fail(sink, wad_code::headerTruncated);
  ByteView file(first, fileSize);
  bool wad3 = byteCompare(first, "WAD3", 4) == 0;
  if (!wad3 && byteCompare(first, "WAD2", 4) != 0) return fail(sink, wad_code::notWad);
  uint64_t entries = file.u32le(4), directory = file.u32le(8);
  if (entries == 0) return fail(sink, wad_code::empty);
  // This check covers the directory reads in the loop below, which test nothing further.
  if (!file.has(directory, entries * directoryEntrySize)) return fail(sink, wad_code::directoryTruncated);

  PageList list{static_cast<WadPage*>(allocateArray(platformProcessHeap(), entries * 4, sizeof(WadPage), sink)), 0};
  if (!list.pages) return false;
  // Covers the returns below, including a "stop" from the sink in the middle of the directory.
  ScopeExit release([&list] { processFree(list.pages); });  // kept only on success
  for (uint64_t i = 0; i < entries; ++i) {
    uint64_t at = directory + i * directoryEntrySize;
    uint64_t offset = file.u32le(at), diskSize = file.u32le(at + 4), size = file.u32le(at + 8);
    uint8_t type = file.u8(at + 12), compression = file.u8(at + 13);
    bool goOn = true;
    if (compression != 0 || diskSize != size) {
      goOn = warn(sink, wad_code::compressed);
    } else if (!file.has(offset, size)) {
      goOn = warn(sink, wad_code::itemTruncated);
    } else if (wad3) {
      if (type == item_type::mipTexture || type == item_type::mipTexture2)
        addMipTexture(file, offset, size, true, &list, sink);
      else if (type == item_type::picture)
        addPicture(file, offset, size, &list, sink);
      else if (type == item_type::font)
        addFont(file, offset, size, &list, sink);
      else
        goOn = warn(sink, wad_code::unknownHalfLifeItem);
    } else if (type == item_type::a4MipTexture) {
      addMipTexture(file, offset, size, false, &list, sink);
    } else {
      goOn = warn(sink, wad_code::unknownQuakeItem);
    }
    if (!goOn) return false;
  }
  // Also reached when the directory has entries but all of them were skipped.
  if (list.count == 0) return fail(sink, wad_code::empty);
  // From here the array belongs to the image, and freeWad releases it.
  release.dismiss();
  image->pages = list.pages;
  image->pageCount = list.count;
  return true;
}

// The page must be below pageCount. The palette pointer also tells the formats apart: null means
// 16-bit colour.
ImagePageInfo wadPageInfo(const WadImage& image, uint32_t page) {
  const WadPage& p = image.pages[page];
  if (p.palette) return ImagePageInfo{p.width, p.height, page_role::none, pixel_format::indexed8, 256};
  return ImagePageInfo{p.width, p.height, page_role::none, pixel_format::b5g6r5, 0};
}

void wadPalette(const WadImage& image, uint32_t page, DisplayPixel* output) {
  const uint8_t* rgb = image.pages[page].palette;
  // The output stays untouched for a 16-bit page.
  if (!rgb) return;
  for (uint32_t i = 0; i < 256; ++i) output[i] = displayFromRgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
}

void renderWad(const WadImage& image, uint32_t page, DisplayPixel* output) {
  const WadPage& p = image.pages[page];
  if (p.palette) {
    DisplayPixel palette[256];
    wadPalette(image, page, palette);
    convertIndexedTopDown(p.pixels, uint64_t(p.width) * p.height, p.width, p.height, 0, palette, output);
    return;
  }
  for (uint32_t y = 0; y < p.height; ++y) {
    const uint8_t* row = p.pixels + uint64_t(y) * p.width * 2;
    // Stored rows run from the top, the output from the bottom.
    DisplayPixel* out = output + uint64_t(p.height - 1 - y) * p.width;
    for (uint32_t x = 0; x < p.width; ++x) {
      uint32_t v = row[2 * x] | row[2 * x + 1] << 8;
      uint32_t b = v & 31, g = v >> 5 & 63, r = v >> 11;
      // Repeating the top bits in the low ones spreads each channel over the full range: 31
      // becomes 248 | 7 = 255, and 0 stays 0.
      out[x] = displayFromRgb(uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2));
    }
  }
}
