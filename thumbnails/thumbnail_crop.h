// The crop of a thumbnail: the square around everything drawn, with a margin, kept inside the
// rendered image.
#pragma once
#include <cstdint>

// An n × n image of 32-bit pixels, rows top-down `pitch` bytes apart.
struct ThumbnailPixels {
  const uint8_t* top;
  int64_t pitch;
  uint32_t n;
};

struct CropSquare {
  uint32_t left, top, side;
};

// The box of the pixels that are not 0 (the transparent black clear), widened by n / 12 on
// every side and cut at the image, then made square about its middle and shifted back inside.
// False when nothing was drawn, or only one column or one row.
bool contentSquare(const ThumbnailPixels& pixels, CropSquare* out);
