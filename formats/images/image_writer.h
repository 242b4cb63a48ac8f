// Pictures of display pixels as files: PAM (P7, RGB_ALPHA, top row first) and a 32-bit BMP
// with a version-5 header and bit-field masks, the same header the clipboard's CF_DIB holds.
// Colours are straight (not premultiplied) with their alpha.
#pragma once
#include <cstdint>

inline constexpr uint32_t bitmapV5HeaderSize = 124;
inline constexpr uint32_t bmpFileHeaderSize = 14;

// The 124-byte version-5 header for width × height bottom-up BGRA pixels with alpha.
void fillBitmapV5Header(uint8_t* header, uint32_t width, uint32_t height);

// Sizes of the whole files; 0 when they would not fit in 64 bits (never for a page the
// image model can render).
uint64_t pamFileSize(uint32_t width, uint32_t height);
uint64_t bmpV5FileSize(uint32_t width, uint32_t height);

// Write a file image of the bottom-up pixels into `out`, which holds at least the size above.
void writePam(const uint32_t* bottomUp, uint32_t width, uint32_t height, uint8_t* out);
void writeBmpV5(const uint32_t* bottomUp, uint32_t width, uint32_t height, uint8_t* out);
