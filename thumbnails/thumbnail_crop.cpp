#include "thumbnails/thumbnail_crop.h"

#include <cstring>

namespace {

// The square of `side` about [start, start + length) along an axis of n pixels, moved to stay
// inside.
int64_t centredStart(int64_t start, int64_t length, int64_t side, int64_t n) {
  start -= (side - length) / 2;
  if (start < 0) return 0;
  if (start + side > n) return n - side;
  return start;
}

}  // namespace

bool contentSquare(const ThumbnailPixels& pixels, CropSquare* out) {
  const int64_t n = pixels.n;
  int64_t minColumn = n, maxColumn = -1, minRow = n, maxRow = -1;
  for (int64_t y = 0; y < n; ++y) {
    const uint8_t* row = pixels.top + y * pixels.pitch;
    int64_t first = -1, last = -1;
    for (int64_t x = 0; x < n; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + 4 * x, 4);
      if (pixel == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first < 0) continue;
    if (first < minColumn) minColumn = first;
    if (last > maxColumn) maxColumn = last;
    if (minRow == n) minRow = y;
    maxRow = y;
  }
  if (minColumn >= maxColumn || minRow >= maxRow) return false;
  // The box's far edges are exclusive, so the margin is the same on both sides and the last
  // drawn column and row stay in even when the margin is 0 (images under 12 pixels).
  const int64_t margin = n / 12;
  const int64_t left = minColumn - margin > 0 ? minColumn - margin : 0;
  const int64_t top = minRow - margin > 0 ? minRow - margin : 0;
  const int64_t right = maxColumn + 1 + margin < n ? maxColumn + 1 + margin : n;
  const int64_t bottom = maxRow + 1 + margin < n ? maxRow + 1 + margin : n;
  const int64_t width = right - left, height = bottom - top;
  if (width > height) {
    out->left = uint32_t(left);
    out->top = uint32_t(centredStart(top, height, width, n));
    out->side = uint32_t(width);
  } else {
    out->left = uint32_t(centredStart(left, width, height, n));
    out->top = uint32_t(top);
    out->side = uint32_t(height);
  }
  return true;
}
