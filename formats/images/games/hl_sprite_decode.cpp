// Half-Life sprites ("IDSP" version 2): header, palette, then frames until the count or the
// file runs out; a damaged frame ends the list and keeps the frames before it.
#include "formats/images/games/wad_sprite_codes.h"
#include "formats/images/games/wad_sprite_decoder.h"
#include "foundation/byte_view.h"
#include "foundation/memory.h"
#include "foundation/scope_exit.h"

namespace {
// Parses a sprite file into a table of frames and turns single frames into display pixels.
// decodeSprite checks the fixed header, allocates one table entry per announced frame and walks
// the frames, whose positions depend on the sizes of those before them. The table belongs to the
// image and goes back through freeSprite, while palette and pixels stay pointers into the file
// bytes, which must outlive the image. The page functions read that result without further checks,
// so the page must be below frameCount.
constexpr uint64_t headerSize = 42, paletteOffset = 42, framesOffset = 810, frameHeaderSize = 20;
// Keeps width and height within the uint16_t fields of SpriteFrame; the announced frame count is
// held to the same number.
constexpr uint32_t maxSide = 65535;
constexpr uint32_t additive = 1, alphaTest = 3;
}  // namespace

// Leaves the palette pointer alone, because it points into the file and was never allocated.
void freeSprite(SpriteImage* image) {
  processFree(image->frames);
  image->frames = nullptr;
  image->frameCount = 0;
}

// Overwrites the image without freeing an earlier table, so the caller must release that first.
// After a failure the image holds no table.
bool decodeSprite(SpriteImage* image, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  *image = SpriteImage{};
  uint64_t fileSize = fileRangeSize(first, end);
  if (fileSize < headerSize) return fail(sink, sprite_code::headerTruncated);
  ByteView file(first, fileSize);
  if (byteCompare(first, "IDSP", 4) != 0) return fail(sink, sprite_code::notSprite);
  if (file.u32le(4) != 2) return fail(sink, sprite_code::badVersion);
  uint32_t type = file.u32le(8), format = file.u32le(12);
  uint32_t maxWidth = file.u32le(20), maxHeight = file.u32le(24), frames = file.u32le(28);
  uint32_t synchronisation = file.u32le(36);
  if (type >= 5 && !warn(sink, sprite_code::unknownOrientation)) return false;
  if (format >= 4 && !warn(sink, sprite_code::unknownBlending)) return false;
  // These header maxima are checked but not stored; the sizes in use come from each frame's own
  // header.
  if ((maxWidth == 0 || maxWidth > maxSide || maxHeight == 0 || maxHeight > maxSide) &&
      !warn(sink, sprite_code::badDimensions))
    return false;
  if (frames == 0) return fail(sink, sprite_code::noFrames);
  if (frames > maxSide) return fail(sink, sprite_code::tooManyFrames);
  if (synchronisation >= 2 && !warn(sink, sprite_code::unknownSynchronisation)) return false;
  if (file.u16le(40) != 256) return fail(sink, sprite_code::badPaletteSize);
  // 810 is the 42 header bytes plus 256 colours of 3 bytes.
  if (fileSize < framesOffset) return fail(sink, sprite_code::paletteTruncated);

  // Sized for the announced count, at most 65535; count tells later how many entries were really
  // filled.
  SpriteFrame* table = allocateOf<SpriteFrame>(platformProcessHeap(), frames, sink);
  if (!table) return false;
  ScopeExit release([table] { processFree(table); });  // kept only on success
  uint64_t count = 0, at = framesOffset;
  // A file that ends exactly after a frame leaves the loop here, with fewer frames and no warning.
  while (count < frames && at < fileSize) {
    DiagnosticCode damaged = 0;
    uint32_t width = 0, height = 0;
    if (fileSize - at < frameHeaderSize) {
      damaged = sprite_code::frameHeaderTruncated;
    } else {
      width = file.u32le(at + 12);
      height = file.u32le(at + 16);
      // Both sides are checked before the area is used, so the 64-bit product cannot overflow.
      if (width == 0 || width > maxSide || height == 0 || height > maxSide)
        damaged = sprite_code::badFrameDimensions;
      else if (!file.has(at + frameHeaderSize, uint64_t(width) * height))
        damaged = sprite_code::framePixelsTruncated;
    }
    if (damaged) {
      if (!warn(sink, damaged)) return false;
      break;
    }
    table[count++] = SpriteFrame{uint16_t(width), uint16_t(height), first + at + frameHeaderSize};
    // A 64 by 32 frame at 810 takes 20 + 2048 bytes, which puts the next header at 2878.
    at += frameHeaderSize + uint64_t(width) * height;
  }
  // Damage in the very first frame gives its warning and then this failure; the scope guard frees
  // the table.
  if (count == 0) return fail(sink, sprite_code::noFrames);
  release.dismiss();
  image->palette = first + paletteOffset;
  image->frames = table;
  image->frameCount = count;
  image->textureFormat = format;
  return true;
}

ImagePageInfo spritePageInfo(const SpriteImage& image, uint32_t page) {
  const SpriteFrame& f = image.frames[page];
  return ImagePageInfo{f.width, f.height, page_role::none, pixel_format::indexed8, 256};
}

void spritePalette(const SpriteImage& image, DisplayPixel* output) {
  const uint8_t* rgb = image.palette;
  for (uint32_t i = 0; i < 256; ++i) {
    output[i] = displayFromRgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    if (image.textureFormat == additive) output[i] &= 0x00FFFFFFu;  // colours kept, alpha 0
  }
  if (image.textureFormat == alphaTest) output[255] = 0;
}

void renderSprite(const SpriteImage& image, uint32_t page, DisplayPixel* output) {
  const SpriteFrame& f = image.frames[page];
  DisplayPixel palette[256];
  spritePalette(image, palette);
  convertIndexedTopDown(f.pixels, uint64_t(f.width) * f.height, f.width, f.height, 0, palette, output);
}
