// Run-length encodings (RLE8, RLE4, OS/2 RLE24): runs, literals, deltas, ends and overruns.
#include <gtest/gtest.h>
#include "bmp_test_support.h"

using namespace bmp_test;

namespace {

// Texels are 0xAARRGGBB: palette colours come out opaque, and a pixel the stream leaves unset is
// 0, fully transparent.
constexpr uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu, none = 0;

// A 4 × 2 picture (or `height`) with the palette red, green, blue, white.
Bytes rleFile(uint32_t compression, uint32_t bits, const Bytes& data, int32_t height = 2) {
  Info info;
  info.width = 4;
  info.height = height;
  info.bits = bits;
  info.compression = compression;
  // Decoding ends after this many bytes, so the field has to match the stream for the cases to
  // mean what they say.
  info.imageSize = uint32_t(data.size());
  info.colorsUsed = 4;
  Bytes dib = dibHeader(info);
  for (uint32_t c : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu}) putQuad(dib, c);
  size_t at = dib.size();
  append(dib, data);
  return bmpFile(dib, at);
}

// In `reports`, the number beside rleTooManyPixels is the offset in `data` of the run or literal
// that overran; beside rleTooFewPixels it is 0.
struct RleCase {
  const char* name;
  uint32_t compression, bits;
  Bytes data;
  std::vector<uint32_t> texels;  // bottom row first
  std::vector<Reported> reports;
};

TEST(BmpRle, Streams) {
  // A count above 0 repeats the byte after it. After a 0 comes 0 for end of line, 1 for end of
  // bitmap, 2 for a delta, or a literal's length. The delta case puts green at x 0, moves from x 1
  // by 2 across and 1 row on, and puts blue at x 3 of the second row, texel 7. In the case
  // reported once, the run of 8 fills 4 pixels, and the later run of 6 is cut without a second
  // report.
  const RleCase cases[] = {
      {"rle8 runs and end of line", 1, 8, {2, 0, 2, 1, 0, 0, 4, 2, 0, 1},
       {red, red, green, green, blue, blue, blue, blue}, {}},
      {"rle8 short line ends with transparency", 1, 8, {1, 3, 0, 0, 4, 1, 0, 1},
       {white, none, none, none, green, green, green, green}, {}},
      {"rle8 odd literal is padded", 1, 8, {0, 3, 1, 2, 3, 0, 1, 1, 0, 0, 4, 0, 0, 1},
       {green, blue, white, green, red, red, red, red}, {}},
      {"rle8 delta leaves skipped pixels transparent", 1, 8, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1},
       {green, none, none, none, none, none, none, blue}, {}},
      {"rle8 end of bitmap leaves the rest transparent", 1, 8, {2, 3, 0, 1},
       {white, white, none, none, none, none, none, none}, {}},
      {"rle8 data ending early", 1, 8, {2, 3},
       {white, white, none, none, none, none, none, none}, {{bmp_code::rleTooFewPixels, 0}}},
      {"rle8 literal cut by the end of the data", 1, 8, {0, 5, 1, 2},
       {green, blue, none, none, none, none, none, none}, {{bmp_code::rleTooFewPixels, 0}}},
      {"rle8 a run past the row is cut, once reported", 1, 8, {8, 1, 1, 2, 0, 0, 6, 3, 0, 1},
       {green, green, green, green, white, white, white, white}, {{bmp_code::rleTooManyPixels, 0}}},
      {"rle8 a literal past the row is cut", 1, 8, {2, 0, 0, 3, 1, 2, 3, 0, 0, 0, 1, 1, 0, 1},
       {red, red, green, blue, green, none, none, none}, {{bmp_code::rleTooManyPixels, 2}}},
      {"rle8 pixels past the last row end the picture", 1, 8, {4, 0, 0, 0, 4, 1, 0, 0, 2, 2, 0, 1},
       {red, red, red, red, green, green, green, green}, {{bmp_code::rleTooManyPixels, 8}}},
      {"rle8 a run without an end of line stays in its row", 1, 8, {4, 0, 4, 1},
       {red, red, red, red, none, none, none, none},
       {{bmp_code::rleTooManyPixels, 2}, {bmp_code::rleTooFewPixels, 0}}},
      {"rle8 full picture without an end of bitmap needs nothing more", 1, 8, {4, 0, 0, 0, 4, 1},
       {red, red, red, red, green, green, green, green}, {}},
      {"rle4 runs alternate nibbles", 2, 4, {4, 0x12, 0, 0, 3, 0x30, 0, 1},
       {green, blue, green, blue, white, red, white, none}, {}},
      {"rle4 literal packs two per byte", 2, 4, {0, 3, 0x21, 0x30, 0, 0, 0, 4, 0x01, 0x23, 0, 1},
       {blue, green, white, none, red, green, blue, white}, {}},
  };
  for (const RleCase& c : cases) {
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(rleFile(c.compression, c.bits, c.data), &sink.sink);
    ASSERT_TRUE(bmp.ok) << c.name;
    // Loading does not report faults in the stream; they appear when a page is rendered. With the
    // list empty here, the reports compared below all come from the render.
    ASSERT_TRUE(sink.reports.empty()) << c.name;
    bool rendered = false;
    EXPECT_EQ(bmp.render(0, &sink.sink, &rendered), c.texels) << c.name;
    // Too many or too few pixels are just warnings: the page still counts as rendered unless the
    // sink asks to stop.
    EXPECT_TRUE(rendered) << c.name;
    EXPECT_EQ(sink.reports, c.reports) << c.name;
    EXPECT_EQ(imagePageInfo(&bmp.record, 0).pixelFormat, c.bits == 8 ? pixel_format::indexed8 : pixel_format::indexed4);
  }
}

TEST(BmpRle, RenderWarningsFailOnStop) {
  struct Case { Bytes data; DiagnosticCode code; };
  const Case cases[] = {{{9, 1, 0, 1}, bmp_code::rleTooManyPixels},
                        {{4, 0, 0, 0, 4, 1, 0, 0, 1, 2, 0, 1}, bmp_code::rleTooManyPixels},
                        {{2, 3}, bmp_code::rleTooFewPixels}};
  for (const Case& c : cases) {
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(rleFile(1, 8, c.data), &sink.sink);
    ASSERT_TRUE(bmp.ok);
    // Set between load and render: the sink now answers this warning with a stop, which turns the
    // render into a failure.
    sink.stopOn(c.code);
    // Starts as true, so a render that left the flag untouched would fail the check.
    bool rendered = true;
    bmp.render(0, &sink.sink, &rendered);
    EXPECT_FALSE(rendered) << std::hex << c.code;
    EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{c.code});
  }
}

TEST(BmpRle, Rle24RunsAndLiterals) {
  Info info;
  info.headerSize = 64;  // OS/2 2.x
  info.width = 3;
  info.height = 1;
  info.bits = 24;
  // In an OS/2 2.x header 4 means RLE24, while a Windows header uses the same number for JPEG, so
  // this value depends on the header size set above.
  info.compression = 4;
  // Colour bytes come in blue, green, red order, so 0x10, 0x20, 0x30 becomes 0xFF302010. The run
  // covers two of the three pixels, and the end of bitmap leaves the third transparent without a
  // warning.
  Bytes data = {2, 0x10, 0x20, 0x30, 0, 1};
  Bytes literal = {0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1};  // 9 bytes, padded to 10
  struct Case { Bytes data; uint32_t width; std::vector<uint32_t> texels; };
  const Case cases[] = {
      {data, 3, {0xFF302010u, 0xFF302010u, none}},
      {literal, 3, {0xFF030201u, 0xFF060504u, 0xFF090807u}},
  };
  for (const Case& c : cases) {
    info.imageSize = uint32_t(c.data.size());
    Bytes dib = dibHeader(info);
    // There is no palette at this depth, so the stream starts right after the header.
    size_t at = dib.size();
    append(dib, c.data);
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(bmpFile(dib, at), &sink.sink);
    ASSERT_TRUE(bmp.ok);
    EXPECT_EQ(bmp.render(0, &sink.sink), c.texels);
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(imagePageInfo(&bmp.record, 0).pixelFormat, pixel_format::b8g8r8);
  }
}

// A top-down RLE file warns and is decoded in file order (shown upside down).
TEST(BmpRle, TopDownWarnsAndKeepsFileOrder) {
  RecordingSink sink;
  LoadedBmp bmp;
  bmp.load(rleFile(1, 8, {4, 0, 0, 0, 4, 1, 0, 1}, -2), &sink.sink);
  ASSERT_TRUE(bmp.ok);
  // The warning comes from the load, before any page is rendered.
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::topDownRle});
  // These are the texels a height of 2 would give: the first encoded row, red, stays first.
  EXPECT_EQ(bmp.render(0, nullptr), (std::vector<uint32_t>{red, red, red, red, green, green, green, green}));
}

// The image size field bounds the stream; a larger one is cut to the file.
TEST(BmpRle, ImageSizeBoundsTheStream) {
  Bytes file = rleFile(1, 8, {4, 0, 0, 0, 4, 1, 0, 1});
  // The image size sits 20 bytes into the info header, which follows the 14-byte file header.
  set32(file, 14 + 20, 4);  // only the first row's run and end of line
  RecordingSink sink;
  LoadedBmp bmp;
  bmp.load(file, &sink.sink);
  ASSERT_TRUE(bmp.ok);
  EXPECT_EQ(bmp.render(0, &sink.sink), (std::vector<uint32_t>{red, red, red, red, none, none, none, none}));
  // The second row's bytes are still in the file but lie outside the declared size, so the render
  // finds the stream ended with four pixels unset.
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::rleTooFewPixels});

  // Far more than the file holds: the stream then ends with the file, and both rows decode.
  set32(file, 14 + 20, 0x7FFFFFFF);
  LoadedBmp whole;
  whole.load(file, nullptr);
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ(whole.render(0, nullptr), (std::vector<uint32_t>{red, red, red, red, green, green, green, green}));
}

// 60-byte RLE files declaring enormous pictures: past 64 bits of pixel data the header is
// refused; below that the file loads (only the header is checked) but its page is refused
// as out of memory before any buffer exists.
Bytes hugeRle4(uint32_t width, int32_t height) {
  Info info;
  info.width = width;
  info.height = height;
  info.bits = 4;
  info.compression = 2;
  info.imageSize = 2;
  info.colorsUsed = 1;
  Bytes dib = dibHeader(info);
  putQuad(dib, 0);
  put8(dib, 0);
  put8(dib, 1);
  // The last two bytes are the whole stream, a lone end of bitmap, so the pixel offset points at
  // them.
  return bmpFile(dib, dib.size() - 2);
}

TEST(BmpRle, HugeDeclaredPicturesAreRefused) {
  // The height's magnitude is 2^31, so at 4 bits a pixel the picture needs about 2^65 bits. The
  // subtraction is there because 2147483648 does not fit an int and so cannot be written and
  // negated as one.
  Bytes beyond = hugeRle4(0xFFFFFFFFu, -2147483647 - 1);
  ASSERT_EQ(beyond.size(), 60u);
  RecordingSink refused;
  LoadedBmp tooLarge;
  tooLarge.load(beyond, &refused.sink);
  EXPECT_FALSE(tooLarge.ok);
  EXPECT_EQ(refused.codes(), std::vector<DiagnosticCode>{bmp_code::imageTooLarge});

  RecordingSink sink;
  LoadedBmp bmp;
  // With 2^29 rows the pixel data comes to about 2^63 bits, which still fits 64 bits, so the
  // header is accepted.
  bmp.load(hugeRle4(0xFFFFFFFFu, 1 << 29), &sink.sink);
  ASSERT_TRUE(bmp.ok);
  ImagePageInfo page = imagePageInfo(&bmp.record, 0);
  EXPECT_EQ(page.width, 0xFFFFFFFFu);
  EXPECT_EQ(page.height, 1u << 29);
  uint64_t texels = 0;
  EXPECT_FALSE(pageTexelCount(page, &texels));
  // The count is written even when the answer is false. The cast has to come before the shift, or
  // the product would be cut to 32 bits.
  EXPECT_EQ(texels, uint64_t(0xFFFFFFFFu) << 29);
  // Starts at 1 so that the check for 0 proves the failed allocation reset it.
  uint64_t capacity = 1;
  EXPECT_EQ(allocatePageTexels(page, &sink.sink, &capacity), nullptr);
  EXPECT_EQ(capacity, 0u);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{diag::outOfMemory});
}

TEST(BmpRle, TexelLimit) {
  uint64_t texels = 0;
  // The limit is inclusive: 2^14 by 2^14 is exactly 2^28 texels and passes, while one more column
  // adds 2^14 texels and is refused.
  EXPECT_TRUE(pageTexelCount(ImagePageInfo{1u << 14, 1u << 14, 0, 0, 0}, &texels));
  EXPECT_EQ(texels, imageTexelLimit);
  EXPECT_FALSE(pageTexelCount(ImagePageInfo{(1u << 14) + 1, 1u << 14, 0, 0, 0}, &texels));
}

}  // namespace
