// The image record: the kind followed by the record of the decoder that read it, packed.
// Decoder records point into the mapped file; what they allocate (palettes, page tables)
// lives on the process heap and is released by imageFree (formats/images/image_model.h).
#pragma once
#include <cstdint>
#include "formats/common/kinds.h"
#include "formats/images/iff_image.h"
#include "formats/images/pcx_tim_image.h"
#include "formats/images/wad_sprite_image.h"

#pragma pack(push, 1)

// Compression of a DibImage, as the decoder translates the file's field.
namespace dib_compression {
inline constexpr uint8_t none = 0, bitFields = 1, bitFieldsAlpha = 2, rle4 = 3, rle8 = 4,
                         rle24 = 5, huffman1d = 6, jpeg = 7, png = 8;
}

// A device-independent bitmap: a BMP file (kind 1) or one entry of an icon or cursor (kind 4).
struct DibImage {
  uint32_t width;
  int32_t height;  // positive: rows stored bottom-up; negative: top-down; icon entries: half the stored height
  uint8_t bitsPerPixel;
  uint8_t compression;   // dib_compression
  uint16_t paletteSize;  // entries in use
  uint32_t redMask, greenMask, blueMask, alphaMask;
  uint32_t* palette;         // 2^bitsPerPixel display pixels (unused ones 0); null above 8 bits
  const uint8_t* pixels;     // first pixel byte in the mapped file
  uint64_t pixelBytes;
  const uint8_t* andMaskStart;  // icon entries only, when the AND mask fits after the pixels; else null
  const uint8_t* andMaskEnd;
};
static_assert(sizeof(DibImage) == 68);

struct IconEntry {
  uint8_t isPng;  // a PNG entry is a page but is not decoded
  uint32_t dataSize;
  const uint8_t* data;
  DibImage dib;
};
static_assert(sizeof(IconEntry) == 81);

// Kind 4: an icon or cursor file.
struct IconImage {
  uint8_t isCursor;  // the file's type field is 2
  uint32_t entryCount;
  IconEntry* entries;  // entryCount records on the process heap
};
static_assert(sizeof(IconImage) == 13);

// Kind 2: the raw 320 × 200 screen ("war ", 256 VGA triplets, 64,000 index bytes).
struct RawScreenImage {
  const uint8_t* file;
};

// Records of the game-format decoders (kinds 3, 5, 6, 7, 8, 9) are declared in their own
// headers and join the union below, one member per kind.

struct ImageRecord {
  ImageKind kind;
  union {
    DibImage bmp;              // image_kind::bmp
    RawScreenImage rawScreen;  // image_kind::rawScreen
    IconImage icon;            // image_kind::icon
    DidSprite didSprite;       // image_kind::didSprite
    SpriteImage halfLifeSprite;  // image_kind::halfLifeSprite
    WadImage wad;              // image_kind::wad
    IffImage iff;              // image_kind::iff
    TimImage tim;              // image_kind::tim
    PcxImage pcx;              // image_kind::pcx
  };
};

#pragma pack(pop)
