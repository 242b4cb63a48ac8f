// Half-Life and DID sprites built in code: headers, frames, palettes by blending mode.
#include <gtest/gtest.h>
#include "formats/images/games/wad_sprite_codes.h"
#include "formats/images/games/wad_sprite_decoder.h"
#include "tests/images/iff_pcx_tim_wad_support.h"

using namespace game_test;

namespace {

// The defaults are the values of a valid header for two frames of up to 4 × 4. The frame count is
// a field of its own and does not follow the frames really written, so a test can make the two
// disagree.
struct SpriteHeader {
  uint32_t version = 2, type = 2, format = 0, maxWidth = 4, maxHeight = 4, frames = 2, sync = 0, colours = 256;
};
// The pixels count up from firstValue row by row, so each texel of a small frame can be told from
// its neighbours.
struct Frame {
  uint32_t width, height;
  uint8_t firstValue;
};

// Lays out 40 bytes of header, a 16-bit colour count and 768 palette bytes, 810 in all, followed
// by the frames. The palette has 256 entries even when the header states another number, so a
// wrong count is tested by itself.
Bytes spriteFile(const SpriteHeader& h, const std::vector<Frame>& frames) {
  Bytes b;
  putText(b, "IDSP");
  put32le(b, h.version);
  put32le(b, h.type);
  put32le(b, h.format);
  put32le(b, 0x40800000u);  // radius 4.0
  put32le(b, h.maxWidth);
  put32le(b, h.maxHeight);
  put32le(b, h.frames);
  put32le(b, 0);
  put32le(b, h.sync);
  put16le(b, h.colours);
  for (uint32_t i = 0; i < 256; ++i) {
    put8(b, i);
    put8(b, 255 - i);
    put8(b, i / 2);
  }
  for (const Frame& f : frames) {
    // Each frame has a header of 20 bytes: a zero, the two origins, the width and the height.
    put32le(b, 0);
    // The horizontal origin is negative and stored as two's complement; a width of 3 gives −1.
    put32le(b, uint32_t(-int32_t(f.width / 2)));
    put32le(b, f.height / 2);
    put32le(b, f.width);
    put32le(b, f.height);
    for (uint32_t i = 0; i < f.width * f.height; ++i) put8(b, f.firstValue + i);
  }
  return b;
}

// Must follow the palette loop in spriteFile: index 10 is (10, 245, 5) in both.
uint32_t spriteColour(uint32_t i) { return rgb(i, 255 - i, i / 2); }

}  // namespace

TEST(HalfLifeSprite, FramesAreTopDownIndexedPages) {
  RecordingSink sink;
  // The two frames differ in size, and both are smaller than the 4 × 4 in the header: a page takes
  // its size from its own frame.
  Loaded image(loadHalfLifeSpriteImage, image_kind::halfLifeSprite, spriteFile({}, {{2, 2, 10}, {3, 1, 250}}), &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_TRUE(sink.reports.empty());
  ASSERT_EQ(image.pages(), 2u);
  ImagePageInfo info = image.info(1);
  EXPECT_EQ(info.width, 3u);
  EXPECT_EQ(info.height, 1u);
  EXPECT_EQ(info.role, page_role::none);
  EXPECT_EQ(info.pixelFormat, pixel_format::indexed8);
  EXPECT_EQ(info.paletteSize, 256);
  EXPECT_EQ(image.topDown(0), (std::vector<uint32_t>{spriteColour(10), spriteColour(11), spriteColour(12), spriteColour(13)}));
  EXPECT_EQ(image.topDown(1), (std::vector<uint32_t>{spriteColour(250), spriteColour(251), spriteColour(252)}));
}

TEST(HalfLifeSprite, BlendingModesShapeThePalette) {
  SpriteHeader additive;
  additive.format = 1;
  SpriteHeader alphaTest;
  alphaTest.format = 3;
  Loaded added(loadHalfLifeSpriteImage, image_kind::halfLifeSprite, spriteFile(additive, {{1, 1, 0}, {1, 1, 0}}), nullptr);
  ASSERT_TRUE(added.ok);
  // In this mode the entries keep their colour, and only the alpha becomes 0.
  EXPECT_EQ(added.palette(0)[7], spriteColour(7) & 0x00FFFFFFu);
  // The pixels are 254 and 255. In this mode the last palette entry becomes 0 in colour and alpha
  // alike, while the one before it stays opaque.
  Loaded tested(loadHalfLifeSpriteImage, image_kind::halfLifeSprite, spriteFile(alphaTest, {{2, 1, 254}, {1, 1, 0}}), nullptr);
  ASSERT_TRUE(tested.ok);
  EXPECT_EQ(tested.topDown(0), (std::vector<uint32_t>{spriteColour(254), 0u}));
}

TEST(HalfLifeSprite, FrameCountsAndDamagedFrames) {
  SpriteHeader one;
  one.frames = 1;
  // The header counts two frames and the last byte of the second is missing. The first frame must
  // survive as the only page.
  Bytes cutPixels = spriteFile({}, {{2, 2, 0}, {4, 4, 0}});
  cutPixels.resize(cutPixels.size() - 1);
  Bytes cutHeader = spriteFile({}, {{2, 2, 0}});
  // One byte less than the 20 a frame header needs.
  append(cutHeader, Bytes(19, 0));
  struct Case {
    SpriteHeader header;
    Bytes file;
    uint32_t frames;
    std::vector<DiagnosticCode> codes;
  };
  const Case cases[] = {
      {one, spriteFile(one, {{2, 2, 0}, {1, 1, 0}}), 1, {}},  // more frames in the file than counted
      {{}, cutPixels, 1, {sprite_code::framePixelsTruncated}},
      {{}, cutHeader, 1, {sprite_code::frameHeaderTruncated}},
      {{}, spriteFile({}, {{2, 2, 0}, {0, 2, 0}}), 1, {sprite_code::badFrameDimensions}},
      {{}, spriteFile({}, {{2, 2, 0}}), 1, {}},  // the file ends after the first frame
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    Loaded image(loadHalfLifeSpriteImage, image_kind::halfLifeSprite, c.file, &sink.sink);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.pages(), c.frames);
    EXPECT_EQ(sink.codes(), c.codes);
  }
  EXPECT_EQ(formattedLine(sprite_code::framePixelsTruncated),
            "SPR warning: bad frame (unexpected end of file in pixels); skipping all later frames");
}

TEST(HalfLifeSprite, HeaderChecks) {
  SpriteHeader v1, orientation, blending, dimensions, noFrames, manyFrames, sync, colours;
  v1.version = 1;
  orientation.type = 5;
  blending.format = 4;
  dimensions.maxWidth = 0;
  noFrames.frames = 0;
  // The first value that no longer fits into sixteen bits; it ends the load even though the file
  // has a usable frame.
  manyFrames.frames = 65536;
  sync.sync = 2;
  colours.colours = 255;
  Bytes notSprite = spriteFile({}, {{1, 1, 0}});
  notSprite[0] = 'X';
  Bytes shortPalette = spriteFile({}, {});
  // One byte less than the header, colour count and palette take together.
  shortPalette.resize(809);
  struct Case {
    Bytes file;
    bool ok;
    std::vector<DiagnosticCode> codes;
  };
  const Case cases[] = {
      {Bytes(41, 0), false, {sprite_code::headerTruncated}},
      {notSprite, false, {sprite_code::notSprite}},
      {spriteFile(v1, {{1, 1, 0}}), false, {sprite_code::badVersion}},
      {spriteFile(orientation, {{1, 1, 0}}), true, {sprite_code::unknownOrientation}},
      {spriteFile(blending, {{1, 1, 0}}), true, {sprite_code::unknownBlending}},
      {spriteFile(dimensions, {{1, 1, 0}}), true, {sprite_code::badDimensions}},
      {spriteFile(noFrames, {{1, 1, 0}}), false, {sprite_code::noFrames}},
      {spriteFile(manyFrames, {{1, 1, 0}}), false, {sprite_code::tooManyFrames}},
      {spriteFile(sync, {{1, 1, 0}}), true, {sprite_code::unknownSynchronisation}},
      {spriteFile(colours, {{1, 1, 0}}), false, {sprite_code::badPaletteSize}},
      {shortPalette, false, {sprite_code::paletteTruncated}},
      {spriteFile({}, {}), false, {sprite_code::noFrames}},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    Loaded image(loadHalfLifeSpriteImage, image_kind::halfLifeSprite, c.file, &sink.sink);
    EXPECT_EQ(image.ok, c.ok);
    EXPECT_EQ(sink.codes(), c.codes);
  }
  EXPECT_EQ(formattedLine(sprite_code::badPaletteSize), "SPR error: bad header (palette does not hat 256 colors)");
}

namespace {

// A DID sprite: frame count, offsets, then per frame the width byte, the height and four planes.
Bytes didFile(const std::vector<std::pair<uint8_t, uint8_t>>& frames, uint32_t padding = 0) {
  Bytes b;
  put8(b, uint32_t(frames.size()));
  size_t table = b.size();
  // Reserves the offset table and the padding in one step; the offsets are filled in as the frames
  // are written, since each is the size of the file at that moment.
  b.resize(b.size() + 2 * frames.size() + padding, 0);
  for (size_t i = 0; i < frames.size(); ++i) {
    set16le(b, table + 2 * i, uint32_t(b.size()));
    uint8_t widthByte = frames[i].first, height = frames[i].second;
    put8(b, widthByte);
    put8(b, height);
    // The width byte is half the width in pixels, and each plane holds a quarter of a row: a byte
    // of 4 means 2 bytes per plane row and 8 pixels.
    uint32_t quarter = widthByte / 2;
    // Plane k holds the pixels k, k + 4, k + 8 and so on of each row. The value is the pixel's
    // number in the picture plus one, kept within 1 to 255 so that the transparent index 0 does
    // not occur.
    for (uint32_t k = 0; k < 4; ++k)
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < quarter; ++x) put8(b, 1 + (y * 4 * quarter + 4 * x + k) % 255);
  }
  return b;
}

// The DID entry takes the file size; the tests reach it through the common loader shape.
bool loadDid(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  return loadDidSpriteImage(record, first, uint64_t(end - first), sink);
}

// Index 0 is transparent and has no place in the colour table, so index i reads row i − 1.
uint32_t didColour(uint32_t i) {
  if (i == 0) return 0;
  const uint8_t* c = didPaletteColours[i - 1];
  return rgb(c[0], c[1], c[2]);
}

}  // namespace

TEST(DidSprite, PlanesInterleaveIntoRowsWithTheFixedPalette) {
  Bytes file = didFile({{4, 2}, {2, 1}}, 16);  // padding keeps the file past 8 × count + 1
  // The first size is that of the bytes at hand, the second that of the whole file; here they are
  // the same.
  ASSERT_TRUE(isDidSprite(file.data(), file.size(), file.size()));
  RecordingSink sink;
  Loaded image(loadDid, image_kind::didSprite, file, &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_TRUE(sink.reports.empty());
  ASSERT_EQ(image.pages(), 2u);
  ImagePageInfo info = image.info(0);
  EXPECT_EQ(info.width, 8u);
  EXPECT_EQ(info.height, 2u);
  EXPECT_EQ(info.role, page_role::frame);
  EXPECT_EQ(info.pixelFormat, pixel_format::indexed8);
  EXPECT_EQ(info.paletteSize, 256);
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < 16; ++i) expected.push_back(didColour(1 + i));  // pixel 4x + k is plane k's byte x
  EXPECT_EQ(image.topDown(0), expected);
  // The second frame has a width byte of 2, hence 4 pixels.
  EXPECT_EQ(image.info(1).width, 4u);
  std::vector<uint32_t> palette = image.palette(0);
  EXPECT_EQ(palette[0], 0u);
  // Indices 1, 4, 254 and 255 are compared with literal colours, because didColour reads the
  // decoder's own table and could not notice a change in it.
  EXPECT_EQ(palette[1], rgb(125, 158, 130));
  EXPECT_EQ(palette[4], rgb(40, 48, 36));
  EXPECT_EQ(palette[254], rgb(93, 130, 211));
  EXPECT_EQ(palette[255], rgb(81, 125, 215));
}

TEST(DidSprite, DetectionTest) {
  struct Case {
    Bytes bytes;
    uint64_t fileSize;
    bool accepted;
  };
  // The first byte is the frame count and 16-bit offsets follow. In the last case seven bytes hold
  // only three of the four offsets, and those three are enough to accept the file.
  const Case cases[] = {
      {{1, 3, 0, 0, 0, 0, 0}, 7, true},
      {{1, 2, 0, 0, 0, 0, 0}, 7, false},     // the first offset must be above 2
      {{1, 7, 0, 0, 0, 0, 0}, 7, false},     // and inside the file
      {{2, 5, 0, 5, 0, 0, 0}, 7, false},     // offsets must rise
      {{0, 3, 0, 0, 0, 0, 0}, 7, false},     // no frames
      {{65, 3, 0, 4, 0, 5, 0}, 100, false},  // too many frames
      {{1, 3, 0, 0, 0, 0}, 6, false},        // too short
      {{4, 9, 0, 10, 0, 11, 0}, 50, true},   // only the offsets within the bytes are checked
  };
  for (const Case& c : cases) EXPECT_EQ(isDidSprite(c.bytes.data(), c.bytes.size(), c.fileSize), c.accepted);
}

TEST(DidSprite, DamagedFramesFail) {
  // An odd width byte cannot be split into plane rows of half its value.
  Bytes oddWidth = didFile({{3, 2}}, 16);
  Bytes badOffset = didFile({{4, 2}, {2, 1}}, 16);
  // Position 3 is the second table entry, after the count and one offset. The first offset is 1 +
  // 4 + 16 = 21, so 2 is below it.
  set16le(badOffset, 3, 2);  // second offset below the first
  Bytes cut = didFile({{4, 2}}, 16);
  cut.resize(cut.size() - 1);
  Bytes zeroHeight = didFile({{4, 0}}, 16);
  zeroHeight.resize(zeroHeight.size() + 8, 0);  // keeps the offset below the size − 4
  Bytes shortTable(10, 0);
  // Two frames ask for at least 8 × 2 + 1 = 17 bytes, and there are 10.
  shortTable[0] = 2;
  // 65 frames ask for 8 × 65 + 1 = 521 bytes. 600 are enough for that, so it is the count itself
  // that is refused.
  Bytes manyFrames(600, 0);
  manyFrames[0] = 65;
  struct Case {
    Bytes file;
    DiagnosticCode code;
  };
  const Case cases[] = {
      {Bytes(6, 1), did_code::headerTruncated},
      {shortTable, did_code::headerTruncated},  // shorter than 8 × count + 1
      {manyFrames, did_code::badFrameCount},
      {oddWidth, did_code::badFrameDimensions},
      {zeroHeight, did_code::badFrameDimensions},
      {badOffset, did_code::badFrameOffset},
      {cut, did_code::frameTruncated},
  };
  for (const Case& c : cases) {
    expectLoadOutcome(loadDid, image_kind::didSprite, c.file, false, {c.code});
  }
  EXPECT_EQ(formattedLine(did_code::badFrameDimensions), "DID SPR error: bad frame dimension; aborting");
}

TEST(SpriteHostile, EveryTruncationIsHandled) {
  struct Good {
    Loader load;
    ImageKind kind;
    Bytes file;
  };
  // Both files have frames of different sizes, so the cuts fall into headers, tables and pixels at
  // many positions.
  const Good goods[] = {{loadHalfLifeSpriteImage, image_kind::halfLifeSprite, spriteFile({}, {{3, 2, 5}, {2, 2, 9}})},
                        {loadDid, image_kind::didSprite, didFile({{4, 2}, {2, 3}}, 16)}};
  for (const Good& good : goods)
    for (size_t n = 0; n <= good.file.size(); ++n) {
      Bytes cut(good.file.begin(), good.file.begin() + n);
      RecordingSink sink;
      Loaded image(good.load, good.kind, cut, &sink.sink);
      if (!image.ok) {
        ASSERT_FALSE(sink.reports.empty()) << n;
        continue;
      }
      // Every page that was kept is rendered, as a frame left half loaded would show itself only
      // when its pixels are read.
      for (uint32_t p = 0; p < image.pages(); ++p) image.topDown(p);
    }
}

// Every header and frame warning of a Half-Life sprite ends the load when the sink says "stop".
TEST(HalfLifeSprite, EveryWarningStopsTheLoad) {
  // Each header has one odd value, and the files carry both frames the header counts, so the
  // warning under test is the only irregularity.
  SpriteHeader orientation, blending, tooWide, sync;
  orientation.type = 5;
  blending.format = 4;
  tooWide.maxWidth = 65536;
  sync.sync = 2;
  Bytes cutPixels = spriteFile({}, {{2, 2, 0}, {4, 4, 0}});
  cutPixels.resize(cutPixels.size() - 1);
  Bytes cutHeader = spriteFile({}, {{2, 2, 0}});
  append(cutHeader, Bytes(19, 0));
  struct Case {
    Bytes file;
    DiagnosticCode code;
  };
  const Case cases[] = {
      {spriteFile(orientation, {{1, 1, 0}, {1, 1, 0}}), sprite_code::unknownOrientation},
      {spriteFile(blending, {{1, 1, 0}, {1, 1, 0}}), sprite_code::unknownBlending},
      {spriteFile(tooWide, {{1, 1, 0}, {1, 1, 0}}), sprite_code::badDimensions},
      {spriteFile(sync, {{1, 1, 0}, {1, 1, 0}}), sprite_code::unknownSynchronisation},
      {cutHeader, sprite_code::frameHeaderTruncated},
      {spriteFile({}, {{2, 2, 0}, {2, 65536, 0}}), sprite_code::badFrameDimensions},
      {cutPixels, sprite_code::framePixelsTruncated},
  };
  for (const Case& c : cases) {
    // The final false says that the load must fail, although the same kinds of damage only cause a
    // warning when the sink lets the load go on.
    expectStopAt(loadHalfLifeSpriteImage, image_kind::halfLifeSprite, c.file, c.code, false);
  }
}
