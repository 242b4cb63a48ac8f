// DID sprites: a frame table of offsets, each frame four interleaved VGA planes, shown with
// a fixed palette whose entry 0 is transparent.
#include "formats/images/games/wad_sprite_codes.h"
#include "formats/images/games/wad_sprite_decoder.h"
#include "foundation/byte_view.h"
#include "foundation/memory.h"
#include "foundation/scope_exit.h"
#include "formats/common/readers.h"

// Entries 1–4 and the last two are the colours of the sprites themselves; the entries between
// are graded ramps (eight families from dark to light) that fill the rest of the table.
const uint8_t didPaletteColours[255][3] = {
    {125, 158, 130}, {81, 109, 85}, {52, 60, 48}, {40, 48, 36}, {32, 40, 32}, {36, 44, 36},
    {39, 48, 39}, {42, 52, 42}, {45, 55, 45}, {48, 59, 48}, {51, 63, 51}, {55, 67, 55},
    {58, 71, 58}, {61, 75, 61}, {64, 79, 64}, {67, 83, 67}, {70, 86, 70}, {73, 90, 73},
    {77, 94, 77}, {80, 98, 80}, {83, 102, 83}, {86, 106, 86}, {89, 110, 89}, {92, 114, 92},
    {95, 117, 95}, {99, 121, 99}, {102, 125, 102}, {105, 129, 105}, {108, 133, 108}, {111, 137, 111},
    {114, 141, 114}, {117, 145, 117}, {121, 148, 121}, {124, 152, 124}, {127, 156, 127}, {130, 160, 130},
    {38, 30, 20}, {41, 33, 22}, {45, 36, 24}, {48, 39, 26}, {52, 42, 28}, {56, 45, 30},
    {59, 47, 32}, {63, 50, 34}, {67, 53, 35}, {70, 56, 37}, {74, 59, 39}, {77, 62, 41},
    {81, 65, 43}, {85, 68, 45}, {88, 71, 47}, {92, 74, 49}, {96, 76, 51}, {99, 79, 53},
    {103, 82, 55}, {106, 85, 57}, {110, 88, 59}, {114, 91, 61}, {117, 94, 63}, {121, 97, 65},
    {125, 100, 66}, {128, 103, 68}, {132, 105, 70}, {135, 108, 72}, {139, 111, 74}, {143, 114, 76},
    {146, 117, 78}, {160, 160, 160}, {40, 40, 40}, {44, 44, 44}, {48, 48, 48}, {52, 52, 52},
    {55, 55, 55}, {59, 59, 59}, {63, 63, 63}, {67, 67, 67}, {71, 71, 71}, {75, 75, 75},
    {79, 79, 79}, {83, 83, 83}, {86, 86, 86}, {90, 90, 90}, {94, 94, 94}, {98, 98, 98},
    {102, 102, 102}, {106, 106, 106}, {110, 110, 110}, {114, 114, 114}, {117, 117, 117}, {121, 121, 121},
    {125, 125, 125}, {129, 129, 129}, {133, 133, 133}, {137, 137, 137}, {141, 141, 141}, {145, 145, 145},
    {148, 148, 148}, {152, 152, 152}, {195, 176, 117}, {200, 180, 120}, {50, 45, 30}, {55, 49, 33},
    {60, 54, 36}, {65, 58, 39}, {69, 62, 42}, {74, 67, 45}, {79, 71, 47}, {84, 75, 50},
    {89, 80, 53}, {94, 84, 56}, {98, 89, 59}, {103, 93, 62}, {108, 97, 65}, {113, 102, 68},
    {118, 106, 71}, {123, 110, 74}, {127, 115, 76}, {132, 119, 79}, {137, 123, 82}, {142, 128, 85},
    {147, 132, 88}, {152, 136, 91}, {156, 141, 94}, {161, 145, 97}, {166, 150, 100}, {171, 154, 103},
    {176, 158, 105}, {181, 163, 108}, {185, 167, 111}, {114, 133, 86}, {117, 137, 88}, {120, 140, 90},
    {30, 35, 22}, {33, 38, 25}, {36, 42, 27}, {39, 45, 29}, {42, 49, 31}, {45, 52, 33},
    {47, 55, 36}, {50, 59, 38}, {53, 62, 40}, {56, 65, 42}, {59, 69, 44}, {62, 72, 46},
    {65, 76, 49}, {68, 79, 51}, {71, 82, 53}, {74, 86, 55}, {76, 89, 57}, {79, 93, 60},
    {82, 96, 62}, {85, 99, 64}, {88, 103, 66}, {91, 106, 68}, {94, 110, 70}, {97, 113, 73},
    {100, 116, 75}, {103, 120, 77}, {105, 123, 79}, {108, 126, 81}, {158, 83, 65}, {162, 86, 67},
    {166, 88, 68}, {170, 90, 70}, {42, 22, 18}, {47, 25, 19}, {51, 27, 21}, {55, 29, 23},
    {59, 31, 24}, {63, 33, 26}, {67, 36, 28}, {71, 38, 29}, {75, 40, 31}, {80, 42, 33},
    {84, 44, 34}, {88, 46, 36}, {92, 49, 38}, {96, 51, 40}, {100, 53, 41}, {104, 55, 43},
    {108, 57, 45}, {112, 60, 46}, {117, 62, 48}, {121, 64, 50}, {125, 66, 51}, {129, 68, 53},
    {133, 70, 55}, {137, 73, 56}, {141, 75, 58}, {145, 77, 60}, {149, 79, 62}, {99, 135, 172},
    {102, 139, 176}, {105, 143, 181}, {107, 146, 185}, {110, 150, 190}, {28, 38, 48}, {30, 41, 52},
    {33, 45, 57}, {35, 48, 61}, {38, 52, 66}, {41, 56, 70}, {43, 59, 75}, {46, 63, 80},
    {49, 67, 84}, {51, 70, 89}, {54, 74, 93}, {57, 77, 98}, {59, 81, 103}, {62, 85, 107},
    {65, 88, 112}, {67, 92, 116}, {70, 96, 121}, {73, 99, 126}, {75, 103, 130}, {78, 106, 135},
    {81, 110, 139}, {83, 114, 144}, {86, 117, 149}, {89, 121, 153}, {91, 125, 158}, {94, 128, 162},
    {202, 202, 185}, {208, 208, 190}, {213, 213, 195}, {219, 219, 200}, {224, 224, 205}, {230, 230, 210},
    {58, 58, 52}, {63, 63, 58}, {69, 69, 63}, {74, 74, 68}, {80, 80, 73}, {85, 85, 78},
    {91, 91, 83}, {96, 96, 88}, {102, 102, 93}, {108, 108, 98}, {113, 113, 103}, {119, 119, 108},
    {124, 124, 113}, {130, 130, 119}, {135, 135, 124}, {141, 141, 129}, {147, 147, 134}, {152, 152, 139},
    {158, 158, 144}, {163, 163, 149}, {169, 169, 154}, {174, 174, 159}, {180, 180, 164}, {185, 185, 169},
    {191, 191, 174}, {93, 130, 211}, {81, 125, 215},
};

namespace {
// Also keeps the count within the 8 bits to which decodeDidSprite narrows it.
constexpr uint32_t maxFrames = 64;
}

// Recognises the format without a signature, from a plausible frame count and strictly rising
// offsets. Only the first n bytes are at hand, while offsets are judged against the whole
// fileSize. It does not look at the frames themselves, so decodeDidSprite can still reject a file
// that passes.
bool isDidSprite(const uint8_t* bytes, uint64_t n, uint64_t fileSize) {
  if (n < 7 || fileSize < 7) return false;
  uint32_t count = bytes[0];
  if (count < 1 || count > maxFrames) return false;
  // Checks only the offsets that lie wholly within the n bytes: with n = 16 and 20 frames, 15 / 2
  // = 7 of them.
  uint64_t checked = (n - 1) / 2 < count ? (n - 1) / 2 : count;
  // The count byte and one table entry fill bytes 0 to 2, so the first offset must be at least 3.
  uint32_t previous = 2;
  for (uint64_t i = 0; i < checked; ++i) {
    uint32_t offset = uint32_t(bytes[1 + 2 * i] | bytes[2 + 2 * i] << 8);
    if (offset >= fileSize || offset <= previous) return false;
    previous = offset;
  }
  return true;
}

// Frees the frame table only; the planes point into the file's bytes and are not owned here.
// Clearing the fields makes the image report 0 frames afterwards.
void freeDidSprite(DidSprite* image) {
  processFree(image->frames);
  image->frames = nullptr;
  image->frameCount = 0;
}

// Builds a table of frames that point into the file's bytes, so those bytes must outlive the
// image. The image is reset without freeing, so an earlier frame table has to be released first.
// On failure it stays empty.
bool decodeDidSprite(DidSprite* image, const uint8_t* first, uint64_t size, DiagnosticSink* sink) {
  *image = DidSprite{};
  if (!first || size < 7) return fail(sink, did_code::headerTruncated);
  ByteView file(first, size);
  uint32_t count = file.u8(0);
  // The smallest frame needs 8 bytes: 2 for its table entry, 2 for its dimensions and 4 pixels.
  // With the count byte, one frame needs 9 bytes and 64 frames need 513. This also keeps the table
  // reads below inside the file.
  if (size < 8 * uint64_t(count) + 1) return fail(sink, did_code::headerTruncated);
  // A count of 0 passes the size test above, so it is refused here, before the allocation.
  if (count == 0 || count > maxFrames) return fail(sink, did_code::badFrameCount);
  DidFrame* frames = allocateOf<DidFrame>(platformProcessHeap(), count, sink);
  if (!frames) return false;
  ScopeExit release([frames] { processFree(frames); });  // kept only on success
  uint32_t previous = 2;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = file.u16le(1 + 2 * i);
    // The size is at least 9 by now, so size - 4 cannot wrap, and an offset below it leaves both
    // dimension bytes readable.
    if (offset >= size - 4 || offset <= previous) return fail(sink, did_code::badFrameOffset);
    uint8_t widthByte = file.u8(offset), height = file.u8(offset + 1);
    // The stored width is half the width in pixels, and each plane row holds half of it again, so
    // an odd value would not divide evenly.
    if (widthByte == 0 || height == 0 || (widthByte & 1)) return fail(sink, did_code::badFrameDimensions);
    // Four planes of widthByte / 2 * height bytes each make 2 * widthByte * height: 12 by 10 needs
    // 240 bytes. The renderer reads without checks and relies on this one.
    if (!file.has(offset + 2, 2 * uint64_t(widthByte) * height)) return fail(sink, did_code::frameTruncated);
    frames[i] = DidFrame{uint8_t(widthByte / 2), height, first + offset + 2};
    previous = offset;
  }
  // From here the image owns the table; without this call the guard would free it on return and
  // leave image->frames dangling.
  release.dismiss();
  image->frameCount = uint8_t(count);
  image->frames = frames;
  return true;
}

// The page must be below frameCount. A stored width of 12 gives a quarterWidth of 6 and a page 24
// pixels wide.
ImagePageInfo didPageInfo(const DidSprite& image, uint32_t page) {
  const DidFrame& f = image.frames[page];
  return ImagePageInfo{4u * f.quarterWidth, f.height, page_role::frame, pixel_format::indexed8, 256};
}

// Fills all 256 entries, so output must have room for that many whatever the sprite uses.
void didPalette(DisplayPixel* output) {
  output[0] = 0;
  for (uint32_t i = 1; i < 256; ++i) {
    // The table leaves out entry 0, so colour i sits at i - 1, and 255 reads its last row, 254.
    const uint8_t* c = didPaletteColours[i - 1];
    output[i] = displayFromRgb(c[0], c[1], c[2]);
  }
}

// Pixel 4x + k of a row is byte x of that row in plane k (the unchained VGA layout).
void renderDidSprite(const DidSprite& image, uint32_t page, DisplayPixel* output) {
  const DidFrame& f = image.frames[page];
  DisplayPixel palette[256];
  didPalette(palette);
  const uint32_t q = f.quarterWidth, width = 4 * q;
  const uint64_t planeBytes = uint64_t(q) * f.height;
  for (uint32_t y = 0; y < f.height; ++y) {
    // The file stores the top row first and the output starts with the bottom one: with a height
    // of 10, row 0 goes to output row 9.
    DisplayPixel* out = output + uint64_t(f.height - 1 - y) * width;
    for (uint32_t k = 0; k < 4; ++k) {
      // With q = 6 and a height of 10 a plane is 60 bytes, so row 3 of plane 2 starts at 2 * 60 +
      // 3 * 6 = 138.
      const uint8_t* row = f.planes + k * planeBytes + uint64_t(y) * q;
      // Each plane fills every fourth pixel, so the row is complete only after all four: byte 1 of
      // plane 2 lands on pixel 6.
      for (uint32_t x = 0; x < q; ++x) out[4 * x + k] = palette[row[x]];
    }
  }
}
