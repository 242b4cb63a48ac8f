// Records of the game texture and sprite formats: WAD2/WAD3 collections, Half-Life sprites
// and DID sprites. Page tables live on the process heap, pixels and palettes in the file.
#pragma once
#include <cstdint>

#pragma pack(push, 1)

// One mip level, picture or font of a WAD.
struct WadPage {
  uint16_t width, height;
  const uint8_t* pixels;
  const uint8_t* palette;  // 256 RGB triplets; null for 16-bit (5-6-5) pages
};
static_assert(sizeof(WadPage) == 20);

struct WadImage {
  WadPage* pages;
  uint64_t pageCount;
};

struct SpriteFrame {
  uint16_t width, height;
  const uint8_t* pixels;  // width × height indices, top-down
};
static_assert(sizeof(SpriteFrame) == 12);

// A Half-Life sprite ("IDSP" version 2).
struct SpriteImage {
  const uint8_t* palette;  // 256 RGB triplets
  SpriteFrame* frames;
  uint64_t frameCount;
  uint32_t textureFormat;  // 1 additive, 3 alpha test
};

struct DidFrame {
  uint8_t quarterWidth, height;
  const uint8_t* planes;  // four planes of quarterWidth × height bytes
};
static_assert(sizeof(DidFrame) == 10);

struct DidSprite {
  uint8_t frameCount;
  DidFrame* frames;
};

#pragma pack(pop)
