// The pictures the DLL hands back: their size for the asked size, the crop around the model,
// the sky that fills the square, textures, and a few models against reference thumbnails.
#include <cstdio>
#include <cstdlib>

#include "handler_support.h"

using namespace thumbnail_test;

namespace {

uint32_t alphaOf(uint32_t pixel) { return pixel >> 24; }

// A reference thumbnail: a 32-bit BMP with a version-5 header, rows bottom-up.
Picture readReference(const std::wstring& path) {
  Picture p;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return p;
  std::vector<uint8_t> bytes(size_t(fileSize(path)));
  DWORD got = 0;
  ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  CloseHandle(file);
  if (got < 138 || bytes[0] != 'B' || bytes[1] != 'M') return p;
  auto le32 = [&](size_t at) { return uint32_t(bytes[at]) | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24; };
  const uint32_t offset = le32(10), width = le32(18), height = le32(22);
  if (width != height || offset + uint64_t(width) * height * 4 > got) return p;
  p.side = width;
  p.pixels.resize(uint64_t(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(&p.pixels[uint64_t(y) * width], &bytes[offset + uint64_t(height - 1 - y) * width * 4], width * 4);
  return p;
}

TEST_F(ThumbnailDll, SkyFillsTheWholeSquareAtTwiceTheAskedSize) {
  struct Case {
    UINT cx;
    uint32_t side;
  };
  // Twice the size, up to 2 × 1536.
  const Case cases[] = {{1, 2}, {5, 10}, {32, 64}, {256, 512}, {4000, 3072}, {0xFFFFFFFFu, 3072}};
  for (const Case& c : cases) {
    const Outcome outcome = thumbnailOf(handler, fixture(L"sky-box.wrl"), c.cx);
    ASSERT_EQ(outcome.thumbnail, S_OK) << c.cx;
    EXPECT_EQ(outcome.alpha, WTSAT_ARGB);
    ASSERT_EQ(outcome.picture.side, c.side) << c.cx;
    const Picture& p = outcome.picture;
    const uint32_t last = p.side - 1;
    for (uint32_t pixel : p.pixels) ASSERT_EQ(alphaOf(pixel), 255u) << c.cx << ": opaque everywhere";
    if (p.side < 10) continue;  // the box covers part of every pixel
    // The sky colour (0.2, 0.4, 0.8), a display colour, as written in every corner.
    for (uint32_t corner : {p.at(0, 0), p.at(last, 0), p.at(0, last), p.at(last, last)}) {
      EXPECT_NEAR(int(corner >> 16 & 0xFF), 51, 2) << c.cx << " red";
      EXPECT_NEAR(int(corner >> 8 & 0xFF), 102, 2) << c.cx << " green";
      EXPECT_NEAR(int(corner & 0xFF), 204, 2) << c.cx << " blue";
    }
  }
}

TEST_F(ThumbnailDll, CropKeepsAMarginOfOneTwelfthAroundTheModel) {
  for (UINT cx : {48u, 256u}) {
    const uint32_t n = 2 * cx, margin = n / 12;
    const Outcome outcome = thumbnailOf(handler, sample(L"cube.wrl"), cx);
    ASSERT_EQ(outcome.thumbnail, S_OK);
    const Picture& p = outcome.picture;
    ASSERT_GT(p.side, 0u);
    EXPECT_LE(p.side, n);
    int64_t left, top, right, bottom;
    p.contentBox(&left, &top, &right, &bottom);
    ASSERT_GE(right, left);
    // The taller or wider extent has the margin on both sides; the other is centred in the square.
    const int64_t width = right - left + 1, height = bottom - top + 1;
    const int64_t side = p.side;
    if (height >= width) {
      EXPECT_EQ(top, margin) << cx;
      EXPECT_EQ(side - 1 - bottom, margin) << cx;
      EXPECT_LE(std::abs(left - (side - 1 - right)), 1) << cx;
    } else {
      EXPECT_EQ(left, margin) << cx;
      EXPECT_EQ(side - 1 - right, margin) << cx;
      EXPECT_LE(std::abs(top - (side - 1 - bottom)), 1) << cx;
    }
    EXPECT_EQ(alphaOf(p.at(0, 0)), 0u) << "outside the model stays transparent";
    EXPECT_EQ(p.at(0, 0), 0u);
    EXPECT_EQ(alphaOf(p.at(p.side / 2, p.side / 2)), 255u);
  }
}

TEST_F(ThumbnailDll, SquareAroundAModelAtTheTopEdgeMovesDownToStayInside) {
  // The hidden box below the bar widens the bounds, so the bar is drawn near the top.
  const uint32_t cx = 128, n = 2 * cx, margin = n / 12;
  const Outcome outcome = thumbnailOf(handler, fixture(L"bar-at-top.wrl"), cx);
  ASSERT_EQ(outcome.thumbnail, S_OK);
  const Picture& p = outcome.picture;
  int64_t left, top, right, bottom;
  p.contentBox(&left, &top, &right, &bottom);
  ASSERT_GT(right - left, 2 * (bottom - top)) << "a wide bar";
  EXPECT_EQ(left, margin);
  EXPECT_EQ(int64_t(p.side) - 1 - right, margin);
  // Centred, the square would start (width - height) / 2 above the bar's margin: above the
  // image. Kept inside, it starts at the image's top, so the bar sits high in it and the whole
  // bar with its margin is there.
  const int64_t centredGap = ((right - left) - (bottom - top)) / 2 + margin;
  EXPECT_LT(top, centredGap - 4);
  EXPECT_GT(top, 0);
  EXPECT_GE(int64_t(p.side) - 1 - bottom, centredGap) << "the room is below the bar";
}

TEST_F(ThumbnailDll, BmpTextureNextToTheFileIsDrawn) {
  const Outcome outcome = thumbnailOf(handler, fixture(L"checker-box.wrl"), 64);
  ASSERT_EQ(outcome.thumbnail, S_OK);
  // The checker's red squares show on the white box.
  uint32_t reddish = 0, whitish = 0;
  for (uint32_t pixel : outcome.picture.pixels) {
    const int r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
    if (alphaOf(pixel) == 255 && r > 2 * g && r > 2 * b) ++reddish;
    if (alphaOf(pixel) == 255 && r > 200 && g > 200 && b > 200) ++whitish;
  }
  EXPECT_GT(reddish, outcome.picture.pixels.size() / 20);
  EXPECT_GT(whitish, outcome.picture.pixels.size() / 20);
}

TEST_F(ThumbnailDll, ModelsMatchTheirReferenceThumbnails) {
  // Reference thumbnails at 48 (a 96-pixel render), each pixel's channels within 8.
  struct Case {
    const wchar_t* model;
    const wchar_t* reference;
  };
  const Case cases[] = {{L"cone-on-cube.wrl", L"cone-on-cube-48.bmp"},
                        {L"checker-box.wrl", L"checker-box-48.bmp"},
                        {L"sky-box.wrl", L"sky-box-48.bmp"},
                        {L"bar-at-top.wrl", L"bar-at-top-48.bmp"}};
  for (const auto& [model, picture] : cases) {
    const std::string name(model, model + std::wcslen(model));
    const Picture reference = readReference(fixture(picture));
    ASSERT_GT(reference.side, 0u) << name;
    const Outcome outcome = thumbnailOf(handler, fixture(model), 48);
    ASSERT_EQ(outcome.thumbnail, S_OK) << name;
    ASSERT_EQ(outcome.picture.side, reference.side) << name;
    uint32_t off = 0;
    for (size_t i = 0; i < reference.pixels.size(); ++i)
      for (int k = 0; k < 4; ++k)
        if (std::abs(int(outcome.picture.pixels[i] >> (8 * k) & 0xFF) - int(reference.pixels[i] >> (8 * k) & 0xFF)) > 8) {
          ++off;
          break;
        }
    EXPECT_LE(off, reference.pixels.size() / 100) << name << ": pixels off by more than 8";
  }
}

}  // namespace
