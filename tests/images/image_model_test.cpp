// The image model: raw screens, palette conversions, the writers,
// and the dispatch of the five operations.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include "bmp_test_support.h"
#include "formats/images/image_writer.h"

using namespace bmp_test;

namespace {

// Builds the 64772 bytes the loader accepts: the four tag bytes, 256 palette entries of three
// bytes (768) and 320 × 200 one-byte pixels (64000). Red rises and green falls with the index
// modulo 64, so every component stays within 0 to 63.
Bytes rawScreen() {
  Bytes f = {'w', 'a', 'r', ' '};
  for (uint32_t i = 0; i < 256; ++i) {
    put8(f, i & 63);
    put8(f, 63 - (i & 63));
    // Entry 1 alone gets a blue of 32, a value in the middle of the range, so the widening is
    // checked at more than its two ends.
    put8(f, i == 1 ? 32 : 0);
  }
  // The first stored row holds index 1 throughout and the others count x modulo 256. That
  // difference shows whether the renderer turned the rows upside down.
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 320; ++x) put8(f, y == 0 ? 1 : uint8_t(x));
  return f;
}

TEST(ImageModel, RawScreen) {
  Bytes file = rawScreen();
  ASSERT_EQ(file.size(), 64772u);
  ImageRecord record{};
  ASSERT_TRUE(loadRawScreenImage(&record, file.data(), file.data() + file.size(), nullptr));
  // The loader is called directly here, so the test sets the kind itself before it calls the page
  // functions.
  record.kind = image_kind::rawScreen;
  EXPECT_EQ(imagePageCount(&record), 1u);
  ImagePageInfo info = imagePageInfo(&record, 0);
  EXPECT_EQ(info.width, 320u);
  EXPECT_EQ(info.height, 200u);
  EXPECT_EQ(info.role, page_role::none);
  EXPECT_EQ(info.pixelFormat, pixel_format::r6g6b6);
  EXPECT_EQ(info.paletteSize, 256);
  uint32_t palette[256];
  imagePagePalette(&record, 0, palette, 256);
  EXPECT_EQ(palette[0], 0xFF00FF00u);  // 0 stays 0, 63 becomes 255
  EXPECT_EQ(palette[1], 0xFF04FB82u);  // 1 -> 4, 62 -> 251, 32 -> 130
  std::vector<uint32_t> texels(320 * 200);
  ASSERT_TRUE(imageRenderPage(&record, 0, texels.data(), texels.size(), nullptr));
  EXPECT_EQ(texels[0], palette[0]);               // bottom row: index x
  EXPECT_EQ(texels[5], palette[5]);
  // Row 199 of the output is the first row of the file, since renders run from the bottom row up.
  EXPECT_EQ(texels[199 * 320 + 7], palette[1]);   // top row: all index 1
  imageFree(&record);
  EXPECT_EQ(record.kind, image_kind::none);

  // A single extra byte is enough for a refusal: the loader does not accept a file that is longer
  // than the fixed layout.
  Bytes longer = file;
  longer.push_back(0);
  ImageRecord other{};
  EXPECT_FALSE(loadRawScreenImage(&other, longer.data(), longer.data() + longer.size(), nullptr));
}

// The caller's output is checked against the page before anything is written: one texel or
// one palette entry short fails and leaves the buffer as it was.
TEST(ImageModel, OutputsSmallerThanThePageAreNotWritten) {
  Bytes file = rawScreen();
  ImageRecord record{};
  ASSERT_TRUE(loadRawScreenImage(&record, file.data(), file.data() + file.size(), nullptr));
  record.kind = image_kind::rawScreen;
  // No palette entry can equal this marker, because their blue is 0 or 0x82 and the marker's is
  // 0xEF. A count of 0 after the successful render therefore proves that all 64000 texels were
  // written.
  constexpr uint32_t untouched = 0xDEADBEEFu;
  std::vector<uint32_t> texels(320 * 200, untouched);
  EXPECT_FALSE(imageRenderPage(&record, 0, texels.data(), texels.size() - 1, nullptr));
  EXPECT_EQ(std::count(texels.begin(), texels.end(), untouched), 320 * 200);
  // The pointer is valid but the stated room is zero, so the refusal must come from the size and
  // not from the pointer.
  EXPECT_FALSE(imageRenderPage(&record, 0, texels.data(), 0, nullptr));
  EXPECT_TRUE(imageRenderPage(&record, 0, texels.data(), texels.size(), nullptr));
  EXPECT_EQ(std::count(texels.begin(), texels.end(), untouched), 0);

  std::vector<uint32_t> palette(256, untouched);
  EXPECT_FALSE(imagePagePalette(&record, 0, palette.data(), 255));
  EXPECT_EQ(std::count(palette.begin(), palette.end(), untouched), 256);
  EXPECT_TRUE(imagePagePalette(&record, 0, palette.data(), 256));
  EXPECT_EQ(palette[0], 0xFF00FF00u);
  imageFree(&record);
}

TEST(ImageModel, PaletteConversions) {
  EXPECT_EQ(widenVga(63), 255);
  // 32 widens to 130 as 32 << 2 | 32 >> 4 = 128 + 2. A plain shift by two would give 128, and
  // would leave 63 at 252 instead of 255.
  EXPECT_EQ(widenVga(32), 130);
  EXPECT_EQ(widenVga(0), 0);
  EXPECT_EQ(displayFromRgb(1, 2, 3), 0xFF010203u);
  // The top bit decides what black means: a zero word is fully transparent, while 0x8000 is opaque
  // black.
  EXPECT_EQ(displayFromPlayStation(0), 0u);
  EXPECT_EQ(displayFromPlayStation(0x8000), 0xFF000000u);
  // Red sits in the low five bits here and blue in bits 10 to 14. The BMP conversion below has
  // them the other way round and takes its alpha from the top bit, so 0x7C00 becomes red with
  // alpha 0.
  EXPECT_EQ(displayFromPlayStation(0x001F), 0xFFFF0000u);
  EXPECT_EQ(displayFromPlayStation(0x7C00), 0xFF0000FFu);
  EXPECT_EQ(displayFromBmp16Alpha(0x801F), 0xFF0000FFu);
  EXPECT_EQ(displayFromBmp16Alpha(0x7C00), 0x00FF0000u);
}

TEST(ImageModel, TopDownConversions) {
  // The padding value 9 has a palette entry of 0, so a converter that ignored the padding would
  // put a 0 into the output.
  const uint8_t indexed[] = {0, 1, 9, 1, 0, 9};  // two rows of 2 with one byte of padding
  uint32_t palette[256] = {};
  palette[0] = 0xFF000001u;
  palette[1] = 0xFF000002u;
  uint32_t out[4];
  ASSERT_TRUE(convertIndexedTopDown(indexed, sizeof indexed, 2, 2, 1, palette, out));
  // The second stored row (1, 0) comes out first, followed by the first row (0, 1).
  EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{0xFF000002u, 0xFF000001u, 0xFF000001u, 0xFF000002u}));
  // With a stride of 3 the second row has its pixels at offsets 3 and 4, so four bytes end before
  // the last pixel.
  EXPECT_FALSE(convertIndexedTopDown(indexed, 4, 2, 2, 1, palette, out));
  // Little-endian words 0x0000, 0x8000, 0x001F and 0x7C00, two to a row and without padding.
  const uint8_t colours[] = {0x00, 0x00, 0x00, 0x80, 0x1F, 0x00, 0x00, 0x7C};
  ASSERT_TRUE(convertPlayStationTopDown(colours, sizeof colours, 2, 2, out));
  EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu, 0u, 0xFF000000u}));
  EXPECT_FALSE(convertPlayStationTopDown(colours, 7, 2, 2, out));
}

TEST(ImageModel, Writers) {
  const uint32_t texels[] = {0x80112233u, 0xFF445566u, 0x00778899u, 0x01AABBCCu};  // 2 × 2, bottom row first
  // The writer is given no buffer size, so the caller must allocate what the size function returns
  // for the same width and height.
  uint64_t pamSize = pamFileSize(2, 2);
  std::vector<uint8_t> pam(pamSize);
  writePam(texels, 2, 2, pam.data());
  const std::string header = "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  ASSERT_EQ(pamSize, header.size() + 16);
  EXPECT_EQ(std::string(pam.begin(), pam.begin() + header.size()), header);
  // Each texel 0xAARRGGBB becomes the bytes R, G, B, A, and the rows are reversed: 0x00778899,
  // first texel of the top row, is written first as 77 88 99 00.
  const uint8_t pamPixels[] = {0x77, 0x88, 0x99, 0x00, 0xAA, 0xBB, 0xCC, 0x01,
                               0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66, 0xFF};  // top row first
  EXPECT_EQ(0, memcmp(pam.data() + header.size(), pamPixels, 16));

  uint64_t bmpSize = bmpV5FileSize(2, 2);
  ASSERT_EQ(bmpSize, 14u + 124u + 16u);
  Bytes bmp(bmpSize);
  writeBmpV5(texels, 2, 2, bmp.data());
  EXPECT_EQ(bmp[0], 'B');
  // The low byte of the pixel data offset: 14 bytes of file header plus 124 of V5 header.
  EXPECT_EQ(bmp[10], 138);
  const uint8_t* h = bmp.data() + 14;
  // Reads a little-endian word at an offset from the V5 header, not from the file. The top byte is
  // cast before its shift so that it cannot shift into the sign bit of an int.
  auto u32 = [&](uint32_t at) { return uint32_t(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t(h[at + 3]) << 24); };
  EXPECT_EQ(u32(0), 124u);
  EXPECT_EQ(u32(4), 2u);
  EXPECT_EQ(u32(8), 2u);
  // Two 16-bit fields read as one word: one plane in the low half, 32 bits per pixel in the high
  // half.
  EXPECT_EQ(u32(12), 1u | 32u << 16);
  // 3 is BI_BITFIELDS, which makes the four channel masks checked below count.
  EXPECT_EQ(u32(16), 3u);
  EXPECT_EQ(u32(20), 16u);
  EXPECT_EQ(u32(40), 0x00FF0000u);
  EXPECT_EQ(u32(44), 0x0000FF00u);
  EXPECT_EQ(u32(48), 0x000000FFu);
  EXPECT_EQ(u32(52), 0xFF000000u);
  // The colour space value is 'sRGB' as a number, so its bytes lie in the file in reverse.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 56), 4), "BGRs");
  EXPECT_EQ(u32(108), 0u);

  // The written BMP reads back to the same texels, alpha included; its rendering intent is
  // 0, as in the clipboard's header, which the decoder notes.
  RecordingSink sink;
  LoadedBmp back;
  back.load(bmp, &sink.sink);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::unknownIntent});
  EXPECT_EQ(back.render(0, nullptr), std::vector<uint32_t>(texels, texels + 4));
}

TEST(ImageModel, KindsWithoutARecordHaveOneEmptyPage) {
  ImageRecord record{};
  record.kind = 77;
  EXPECT_EQ(imagePageCount(&record), 1u);
  ImagePageInfo info = imagePageInfo(&record, 0);
  EXPECT_EQ(info.width, 0u);
  uint32_t out = 0;
  // There is room for one texel and the page has none, so the failure comes from the kind and not
  // from a short buffer.
  EXPECT_FALSE(imageRenderPage(&record, 0, &out, 1, nullptr));
  imageFree(&record);
  EXPECT_EQ(record.kind, image_kind::none);
}

}  // namespace
