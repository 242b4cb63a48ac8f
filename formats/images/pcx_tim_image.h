// The PCX and PlayStation TIM records.
#pragma once
#include <cstdint>

#pragma pack(push, 1)

// Width, height and the plane line are kept in 32 bits: xmax − xmin + 1 reaches 65,536.
struct PcxImage {
  uint32_t width, height;
  uint8_t planes;
  uint8_t bitsPerPixel;
  uint32_t bytesPerPlaneLine;
  uint32_t* palette;        // display pixels on the process heap; null for 24-bit pictures
  const uint8_t* pixels;    // planes × bytesPerPlaneLine × height bytes, or fewer (below)
  uint16_t paletteSize;
  uint8_t pixelsOwned;      // 1: pixels are an unpacked copy on the process heap
  uint64_t pixelBytes;      // bytes held at pixels; the rows past them show value 0
};

// widthPixels is kept in 32 bits: 4-bit rows of 32,768 units hold 131,072 pixels.
struct TimImage {
  uint8_t pixelFormat;          // pixel_format: indexed4, indexed8, r5g5b5a1 or b8g8r8
  uint16_t coloursPerPalette;   // 0: no usable palette
  uint16_t clutWidth, clutHeight;
  uint16_t paletteCount;
  uint16_t pixelWidthUnits;     // row length in 16-bit units
  uint32_t widthPixels;
  uint16_t height;
  const uint8_t* clut;          // the CLUT colours
  const uint8_t* pixels;
  uint16_t pixelX, pixelY;
  uint16_t clutX, clutY;
};

#pragma pack(pop)
