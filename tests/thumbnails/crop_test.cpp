// The crop square computed from rendered pixels: the content box, the margin of n / 12, the
// square about the middle, and the shift that keeps it inside at the edges.
#include <gtest/gtest.h>

#include <vector>

#include "thumbnails/thumbnail_crop.h"

namespace {

struct Box {
  uint32_t left, top, right, bottom;  // inclusive; drawn pixels
};

struct Case {
  const char* what;
  uint32_t n;
  std::vector<Box> drawn;
  bool found;
  CropSquare expected;
};

bool cropOf(const Case& c, CropSquare* out) {
  std::vector<uint32_t> pixels(uint64_t(c.n) * c.n, 0);
  for (const Box& b : c.drawn)
    for (uint32_t y = b.top; y <= b.bottom; ++y)
      for (uint32_t x = b.left; x <= b.right; ++x) pixels[uint64_t(y) * c.n + x] = 0x01000000u;
  const ThumbnailPixels image = {reinterpret_cast<const uint8_t*>(pixels.data()), int64_t(c.n) * 4, c.n};
  return contentSquare(image, out);
}

TEST(ThumbnailCrop, SquareAroundTheDrawnPixels) {
  // n = 120: margin 10.
  const Case cases[] = {
      {"nothing drawn", 120, {}, false, {}},
      {"one pixel", 120, {{50, 50, 50, 50}}, false, {}},
      {"one column", 120, {{50, 20, 50, 80}}, false, {}},
      {"one row", 120, {{20, 50, 80, 50}}, false, {}},
      {"centred square", 120, {{40, 40, 79, 79}}, true, {30, 30, 60}},
      {"wide: centred vertically", 120, {{20, 50, 99, 69}}, true, {10, 10, 100}},
      {"tall: centred horizontally", 120, {{50, 20, 69, 99}}, true, {10, 10, 100}},
      {"two parts make one box", 120, {{30, 30, 31, 31}, {88, 88, 89, 89}}, true, {20, 20, 80}},
      {"wide at the top: moved down", 120, {{20, 2, 99, 11}}, true, {10, 0, 100}},
      {"wide at the bottom: moved up", 120, {{20, 108, 99, 117}}, true, {10, 20, 100}},
      {"tall at the left: moved right", 120, {{3, 20, 12, 99}}, true, {0, 10, 100}},
      {"tall at the right: moved left", 120, {{110, 20, 119, 99}}, true, {20, 10, 100}},
      {"margin cut at the image", 120, {{0, 0, 119, 59}}, true, {0, 0, 120}},
      {"everything drawn", 120, {{0, 0, 119, 119}}, true, {0, 0, 120}},
      {"small image without margin keeps its last column", 4, {{1, 1, 3, 2}}, true, {1, 1, 3}},
      {"two pixels", 2, {{0, 0, 1, 1}}, true, {0, 0, 2}},
  };
  for (const Case& c : cases) {
    CropSquare got = {999, 999, 999};
    ASSERT_EQ(cropOf(c, &got), c.found) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(got.left, c.expected.left) << c.what;
    EXPECT_EQ(got.top, c.expected.top) << c.what;
    EXPECT_EQ(got.side, c.expected.side) << c.what;
    EXPECT_LE(got.left + got.side, c.n) << c.what;
    EXPECT_LE(got.top + got.side, c.n) << c.what;
  }
}

TEST(ThumbnailCrop, RowsMayRunBottomUp) {
  // The renderer hands rows bottom-up; a negative pitch reads them top-down.
  const uint32_t n = 24;
  std::vector<uint32_t> bottomUp(n * n, 0);
  for (uint32_t y = 2; y <= 5; ++y)       // rows 2..5 from the bottom = rows 18..21 from the top
    for (uint32_t x = 6; x <= 17; ++x) bottomUp[y * n + x] = 0xFF000000u;
  const uint8_t* topRow = reinterpret_cast<const uint8_t*>(&bottomUp[(n - 1) * n]);
  CropSquare got;
  ASSERT_TRUE(contentSquare({topRow, -int64_t(n) * 4, n}, &got));
  // Margin 2: columns 4..19 (16 wide), rows 16..23 → square of 16 about rows 16..23, moved up.
  EXPECT_EQ(got.left, 4u);
  EXPECT_EQ(got.side, 16u);
  EXPECT_EQ(got.top, 8u);
}

}  // namespace
