// PlayStation TIM files built in code: 4, 8, 15 and 24-bit pixels, several palettes, checks.
#include <gtest/gtest.h>
#include "formats/images/games/pcx_tim_codes.h"
#include "formats/images/games/pcx_tim_decoder.h"
#include "tests/images/iff_pcx_tim_wad_support.h"

using namespace game_test;

namespace {

// A CLUT block for timFile(). The width and height go into the header as given and needn't match
// colours.size(), which alone sets how many entries are written. lengthAdjust bends only the
// stated block length, so a test can make it disagree with the real bytes.
struct Clut {
  uint32_t x = 0, y = 0, width = 16, height = 1;
  std::vector<uint16_t> colours;
  int32_t lengthAdjust = 0;
};
// The pixel block. Width counts 16-bit units, not pixels: one unit holds four 4-bit, two 8-bit or
// one 15-bit pixel, and three units hold two 24-bit pixels. Nothing ties data to width and height,
// so each test has to supply width * height * 2 bytes itself when it wants a consistent file.
struct Pixels {
  uint32_t x = 0, y = 0, width = 1, height = 1;
  Bytes data;
  int32_t lengthAdjust = 0;
};

// Writes an 8-byte file header, the CLUT block if there is one, then the pixel block. Tests that
// patch or cut the result rely on these offsets: flags at byte 4, the first block at byte 8.
Bytes timFile(uint32_t mode, const Clut* clut, const Pixels& pixels) {
  Bytes b;
  put32le(b, 0x10);
  put32le(b, mode | (clut ? 8 : 0));
  if (clut) {
    // A block's length includes its own 12-byte header, so 32 colours give 12 + 64 = 76.
    put32le(b, uint32_t(12 + clut->colours.size() * 2 + clut->lengthAdjust));
    put16le(b, clut->x);
    put16le(b, clut->y);
    put16le(b, clut->width);
    put16le(b, clut->height);
    for (uint16_t c : clut->colours) put16le(b, c);
  }
  put32le(b, uint32_t(12 + pixels.data.size() + pixels.lengthAdjust));
  put16le(b, pixels.x);
  put16le(b, pixels.y);
  put16le(b, pixels.width);
  put16le(b, pixels.height);
  append(b, pixels.data);
  return b;
}

// Packs red into the low five bits and leaves bit 15 clear. Components aren't masked, so each must
// be 0 to 31 or it spills into its neighbour.
uint16_t ps(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r | g << 5 | b << 10); }
// Gives the display colour for 5-bit components by repeating the top bits at the bottom: 31
// becomes 248 | 7 = 255 and 17 becomes 136 | 4 = 140, so full intensity reaches 255.
uint32_t widened(uint32_t r, uint32_t g, uint32_t b) {
  auto w = [](uint32_t v) { return v << 3 | v >> 2; };
  return rgb(w(r), w(g), w(b));
}

// Green is 0 throughout the first palette and 31 in the second, apart from entry 0, which is the
// zero word in both. A page drawn with the wrong palette therefore shows up in any pixel that
// doesn't use index 0.
Clut twoPalettes16() {
  Clut c;
  c.height = 2;
  for (uint32_t p = 0; p < 2; ++p)
    for (uint32_t i = 0; i < 16; ++i) c.colours.push_back(i == 0 ? 0 : ps(i, p * 31, 31 - i));
  return c;
}

}  // namespace

TEST(TimIndexed, FourBitPixelsWithTwoPalettes) {
  Clut clut = twoPalettes16();
  Pixels pixels;
  pixels.width = 1;  // 4 pixels per unit
  pixels.height = 2;
  pixels.data = {0x21, 0x0F, 0x34, 0x56};
  RecordingSink sink;
  Loaded image(loadTimImage, image_kind::tim, timFile(0, &clut, pixels), &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_TRUE(sink.reports.empty());
  ASSERT_EQ(image.pages(), 2u);
  for (uint32_t page = 0; page < 2; ++page) {
    ImagePageInfo info = image.info(page);
    EXPECT_EQ(info.width, 4u);
    EXPECT_EQ(info.height, 2u);
    EXPECT_EQ(info.role, page_role::palette);
    EXPECT_EQ(info.pixelFormat, pixel_format::indexed4);
    EXPECT_EQ(info.paletteSize, 16);
    // Rebuilds what twoPalettes16() stored, so the two have to change together.
    auto colour = [&](uint32_t i) { return i == 0 ? 0u : widened(i, page * 31, 31 - i); };
    // Low nibble first: 0x21 gives 1 then 2.
    EXPECT_EQ(image.topDown(page), (std::vector<uint32_t>{colour(1), colour(2), colour(15), colour(0), colour(4),
                                                          colour(3), colour(6), colour(5)}));
    EXPECT_EQ(image.palette(page)[15], colour(15));
    EXPECT_EQ(image.palette(page)[0], 0u);  // colour 0 is transparent
  }
}

TEST(TimIndexed, EightBitClutShapesGiveOneOrTwoPalettes) {
  struct Case {
    uint32_t width, height, pages;
  };
  // 16 x 16 and 256 x 1 both hold 256 entries and make one palette; 256 x 2 holds 512 and makes
  // two. The entry count matters here, not the shape.
  const Case cases[] = {{16, 16, 1}, {256, 2, 2}, {256, 1, 1}};
  for (const Case& c : cases) {
    Clut clut;
    clut.width = c.width;
    clut.height = c.height;
    // Each entry gets its own value, so a lookup that is off by one entry or one palette is
    // noticed.
    for (uint32_t i = 0; i < c.width * c.height; ++i) clut.colours.push_back(uint16_t(0x8000 | i));
    Pixels pixels;
    pixels.data = {7, 255};
    Loaded image(loadTimImage, image_kind::tim, timFile(1, &clut, pixels), nullptr);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.pages(), c.pages);
    EXPECT_EQ(image.info(0).width, 2u);
    EXPECT_EQ(image.info(0).paletteSize, 256);
    // The last page proves where its palette starts: with 256 x 2, index 7 must read entry 256 + 7
    // = 263, stored as 0x8107.
    uint32_t last = c.pages - 1;
    EXPECT_EQ(image.topDown(last), (std::vector<uint32_t>{displayFromPlayStation(uint16_t(0x8000 | (last * 256 + 7))),
                                                          displayFromPlayStation(uint16_t(0x8000 | (last * 256 + 255)))}));
  }
}

TEST(TimIndexed, MissingOrTooSmallPalettesUseTheGreyRamp) {
  Pixels pixels;
  pixels.data = {0x10, 0xF8};  // 4-bit values 0, 1, 8, 15
  Clut tiny;
  tiny.width = 8;  // half a palette: no palette at all
  tiny.colours.assign(8, ps(31, 0, 0));
  // The casts give both list elements one type; a bare nullptr beside a pointer wouldn't let the
  // list's type be deduced.
  for (const Clut* clut : {static_cast<const Clut*>(nullptr), static_cast<const Clut*>(&tiny)}) {
    RecordingSink sink;
    Loaded image(loadTimImage, image_kind::tim, timFile(0, clut, pixels), &sink.sink);
    ASSERT_TRUE(image.ok);
    // Loading stays silent about the palette. The warning belongs to rendering, so it is looked
    // for in a separate sink below.
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(image.pages(), 1u);
    EXPECT_EQ(image.info(0).paletteSize, 0);
    RecordingSink renderSink;
    bool rendered = false;
    // The 4-bit ramp agrees with v << 1 | v >> 3 on the 5-bit scale: 1 gives 2, 8 gives 16 | 1 =
    // 17, and 15 gives 31.
    EXPECT_EQ(image.topDown(0, &renderSink.sink, &rendered),
              (std::vector<uint32_t>{rgb(0, 0, 0), widened(2, 2, 2), widened(17, 17, 17), widened(31, 31, 31)}));
    EXPECT_TRUE(rendered);
    EXPECT_EQ(renderSink.codes(), std::vector<DiagnosticCode>{tim_code::noPalette});
    RecordingSink stopping;
    stopping.stopAt = tim_code::noPalette;
    // The flag is still true from the first rendering, so this call has to clear it for the next
    // check to pass.
    image.topDown(0, &stopping.sink, &rendered);
    EXPECT_FALSE(rendered);
  }
  Pixels eight;
  eight.data = {0, 200};
  Loaded grey(loadTimImage, image_kind::tim, timFile(1, nullptr, eight), nullptr);
  ASSERT_TRUE(grey.ok);
  // An 8-bit value drops to five bits before widening: 200 >> 3 = 25, shown as 200 | 6 = 206
  // rather than 200.
  EXPECT_EQ(grey.topDown(0), (std::vector<uint32_t>{rgb(0, 0, 0), widened(25, 25, 25)}));
  EXPECT_EQ(formattedLine(tim_code::noPalette), "TIM warning: no palettes in an indexed image; using default palette");
}

TEST(TimDirect, FifteenAndTwentyFourBitPixels) {
  Pixels fifteen;
  fifteen.width = 3;
  // The words are 0x0000, 0x8000 and 0x7C1F. Only the all-zero word becomes transparent; the third
  // has bit 15 clear too, yet is drawn in full colour.
  fifteen.data = {0, 0, 0x00, 0x80, 0x1F, 0x7C};  // transparent, opaque black, red 31 + blue 31
  Loaded direct15(loadTimImage, image_kind::tim, timFile(2, nullptr, fifteen), nullptr);
  ASSERT_TRUE(direct15.ok);
  EXPECT_EQ(direct15.info(0).pixelFormat, pixel_format::r5g5b5a1);
  EXPECT_EQ(direct15.topDown(0), (std::vector<uint32_t>{0u, rgb(0, 0, 0), rgb(255, 0, 255)}));

  Pixels twentyFour;
  twentyFour.width = 3;  // 6 bytes: two pixels
  twentyFour.height = 2;
  twentyFour.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Loaded direct24(loadTimImage, image_kind::tim, timFile(3, nullptr, twentyFour), nullptr);
  ASSERT_TRUE(direct24.ok);
  EXPECT_EQ(direct24.info(0).pixelFormat, pixel_format::b8g8r8);
  EXPECT_EQ(direct24.info(0).width, 2u);
  // The first byte of each pixel is red, whatever order the format's name suggests.
  EXPECT_EQ(direct24.topDown(0), (std::vector<uint32_t>{rgb(1, 2, 3), rgb(4, 5, 6), rgb(7, 8, 9), rgb(10, 11, 12)}));

  // Two palettes are supplied, but in a direct-colour mode they must add neither pages nor a
  // palette, only the warning.
  Clut clut = twoPalettes16();
  RecordingSink sink;
  Loaded ignored(loadTimImage, image_kind::tim, timFile(2, &clut, fifteen), &sink.sink);
  ASSERT_TRUE(ignored.ok);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{tim_code::clutInTrueColour});
  EXPECT_EQ(ignored.pages(), 1u);
  EXPECT_EQ(ignored.info(0).paletteSize, 0);
}

TEST(TimChecks, HeaderBlocksAndFrameBuffer) {
  Clut clut = twoPalettes16();
  Pixels pixels;
  pixels.data = {0, 0};
  Clut outside = clut;
  // Two rows from 511 end at 513, beyond the 512 lines of the frame buffer.
  outside.y = 511;
  Clut unaligned = clut;
  // 8 isn't enough: a CLUT's x has to be a multiple of 16.
  unaligned.x = 8;
  Clut shortClut = clut;
  // The colours are all present; the stated length of 74 instead of 76 is enough to fail the load.
  shortClut.lengthAdjust = -2;
  Clut wideClut = clut;
  wideClut.width = 32769;
  Pixels placed = pixels;
  placed.y = 512;
  Pixels empty;
  empty.width = 0;
  Pixels lengthShort = pixels;
  lengthShort.lengthAdjust = -1;
  Pixels wide = pixels;
  // Only two data bytes back this width, yet tooWide is the one code expected, so the width check
  // has to come before the one for missing pixels.
  wide.width = 40000;
  struct Case {
    Bytes file;
    bool ok;
    std::vector<DiagnosticCode> codes;
  };
  Bytes flags = timFile(0, nullptr, pixels);
  // Byte 4 is the low byte of the flags word, here replaced whole by a bit outside the mode and
  // CLUT bits.
  flags[4] = 16;
  Bytes mixed = timFile(4, nullptr, pixels);
  Bytes unknownMode = timFile(5, nullptr, pixels);
  Bytes shortPixels = timFile(0, nullptr, pixels);
  shortPixels.pop_back();
  Bytes extra = timFile(0, &clut, pixels);
  extra.push_back(0);
  Bytes clutHeader = timFile(0, &clut, pixels);
  // Keeps the file header and the 12 CLUT header bytes but no colour; the table expects
  // clutHeaderTruncated for this, not clutTruncated.
  clutHeader.resize(20);
  Bytes noPixelHeader = timFile(0, nullptr, pixels);
  // The pixel header ends at byte 20, so this is one byte short.
  noPixelHeader.resize(19);
  const Case cases[] = {
      {flags, false, {tim_code::unknownFlags}},
      {mixed, false, {tim_code::mixedMode}},
      {unknownMode, false, {tim_code::unknownPixelMode}},
      {clutHeader, false, {tim_code::clutHeaderTruncated}},
      {timFile(0, &wideClut, pixels), false, {tim_code::tooWide}},
      {timFile(0, &shortClut, pixels), false, {tim_code::clutTruncated}},
      {timFile(0, &outside, pixels), true, {tim_code::clutOutsideFrameBuffer}},
      {timFile(0, &unaligned, pixels), true, {tim_code::clutNotAligned}},
      {timFile(0, &clut, placed), true, {tim_code::pixelsOutsideFrameBuffer}},
      {timFile(0, &clut, empty), true, {tim_code::noPixels}},
      {timFile(0, &clut, lengthShort), true, {tim_code::sizeMismatch}},
      {timFile(0, &clut, wide), false, {tim_code::tooWide}},
      {shortPixels, false, {tim_code::pixelsTruncated}},
      {extra, true, {tim_code::dataAfterPixels}},
      {noPixelHeader, false, {tim_code::pixelHeaderTruncated}},
  };
  for (const Case& c : cases) {
    expectLoadOutcome(loadTimImage, image_kind::tim, c.file, c.ok, c.codes);
  }
  EXPECT_EQ(formattedLine(tim_code::mixedMode), "TIM error: \"mixed\" files not yet supported");
  EXPECT_EQ(formattedLine(tim_code::dataAfterPixels), "TIM info: extra data after end of file");
}

TEST(TimHostile, EveryTruncationIsHandled) {
  Clut clut = twoPalettes16();
  Pixels pixels;
  pixels.width = 2;
  pixels.height = 2;
  pixels.data = Bytes(8, 0x35);
  Bytes good = timFile(0, &clut, pixels);
  // The bound is inclusive, so the whole 104-byte file is tried as well.
  for (size_t n = 0; n <= good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + n);
    RecordingSink sink;
    Loaded image(loadTimImage, image_kind::tim, cut, &sink.sink);
    if (!image.ok) {
      // A failed load must have reported something; the length is printed to find the cut that
      // didn't.
      ASSERT_FALSE(sink.reports.empty()) << n;
      continue;
    }
    // The colours aren't compared. Rendering runs so that a cut the loader accepted is also read
    // through to its pixels.
    for (uint32_t p = 0; p < image.pages(); ++p) image.topDown(p);
  }
}

// Every warning and the trailing-data notice end the load when the sink answers "stop"; the
// missing palette ends the rendering of the page.
TEST(TimStopAnswers, EveryWarningStopsWhereItIsRaised) {
  Clut clut = twoPalettes16();
  Pixels pixels;
  pixels.data = {0, 0};
  Clut outside = clut;
  // 1020 + 16 passes the buffer's width of 1024. It is no multiple of 16 either, so this CLUT
  // breaks two rules, unlike the one in TimChecks.
  outside.x = 1020;
  Clut unaligned = clut;
  unaligned.x = 4;
  Pixels placed = pixels;
  placed.x = 1024;
  Pixels empty;
  empty.height = 0;
  Pixels lengthShort = pixels;
  lengthShort.lengthAdjust = -2;
  Bytes extra = timFile(0, &clut, pixels);
  extra.push_back(0);
  struct Case {
    Bytes file;
    DiagnosticCode code;
  };
  const Case cases[] = {
      {timFile(0, &outside, pixels), tim_code::clutOutsideFrameBuffer},
      {timFile(0, &unaligned, pixels), tim_code::clutNotAligned},
      {timFile(2, &clut, pixels), tim_code::clutInTrueColour},
      {timFile(0, &clut, placed), tim_code::pixelsOutsideFrameBuffer},
      {timFile(0, &clut, empty), tim_code::noPixels},
      {timFile(0, &clut, lengthShort), tim_code::sizeMismatch},
      {extra, tim_code::dataAfterPixels},
  };
  for (const Case& c : cases) {
    expectStopAt(loadTimImage, image_kind::tim, c.file, c.code, false);
  }

  Loaded withoutClut(loadTimImage, image_kind::tim, timFile(1, nullptr, pixels), nullptr);
  ASSERT_TRUE(withoutClut.ok);
  RecordingSink stopping;
  stopping.stopAt = tim_code::noPalette;
  // Starts as true so that a rendering that never sets the flag is caught.
  bool rendered = true;
  withoutClut.topDown(0, &stopping.sink, &rendered);
  EXPECT_FALSE(rendered);
  EXPECT_EQ(stopping.codes(), std::vector<DiagnosticCode>{tim_code::noPalette});
  // Renders the same image again: an earlier stop must not leave it unusable.
  RecordingSink goingOn;
  withoutClut.topDown(0, &goingOn.sink, &rendered);
  EXPECT_TRUE(rendered);
}
