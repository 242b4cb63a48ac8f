// WAD2 and WAD3 collections built in code: mip textures, pictures, fonts, A4 textures, checks.
#include <gtest/gtest.h>
#include "formats/images/games/wad_sprite_codes.h"
#include "formats/images/games/wad_sprite_decoder.h"
#include "tests/images/iff_pcx_tim_wad_support.h"

using namespace game_test;

namespace {

// One directory entry and its data. The tables below fill it by position, so the field order
// matters. The defaults describe a plain uncompressed item; the last three fields let a test
// falsify the directory without touching the data.
struct Entry {
  uint8_t type;
  Bytes data;
  uint8_t compression = 0;
  int32_t diskSizeAdjust = 0;
  // A negative value means the item's real offset. 64 bits leave room for that marker beside every
  // 32-bit offset.
  int64_t offsetOverride = -1;
};

// Lays out a 12-byte header, the item data, then the directory of 32-byte records. With the
// directory last, its offset is known only after the items are written and is patched in at byte
// 8.
Bytes wadFile(const char* signature, const std::vector<Entry>& entries) {
  Bytes b;
  putText(b, signature);
  put32le(b, uint32_t(entries.size()));
  put32le(b, 0);  // directory offset, set below
  std::vector<uint32_t> offsets;
  for (const Entry& e : entries) {
    offsets.push_back(uint32_t(b.size()));
    append(b, e.data);
  }
  set32le(b, 8, uint32_t(b.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    put32le(b, e.offsetOverride >= 0 ? uint32_t(e.offsetOverride) : offsets[i]);
    // The size on disk can be bent while the full size below stays true. A difference between the
    // two marks the item as compressed even when the compression byte is 0.
    put32le(b, uint32_t(e.data.size() + e.diskSizeAdjust));
    put32le(b, uint32_t(e.data.size()));
    put8(b, e.type);
    put8(b, e.compression);
    put16le(b, 0);
    Bytes name(16, 0);
    name[0] = 'T';
    append(b, name);
  }
  return b;
}

// A 16-bit count and 256 RGB triples, 770 bytes in all. The shift changes only red, so items built
// with different shifts can't pass with each other's palette.
Bytes paletteTrailer(uint32_t shift) {
  Bytes b;
  put16le(b, 256);
  for (uint32_t i = 0; i < 256; ++i) {
    put8(b, (i + shift) & 255);
    put8(b, i ^ 0x55);
    put8(b, 255 - i);
  }
  return b;
}
// The colour paletteTrailer() stores at index i; the two formulas must stay the same.
uint32_t trailerColour(uint32_t shift, uint32_t i) { return rgb((i + shift) & 255, i ^ 0x55, 255 - i); }

// A mip texture: 16-byte name, width, height, four level offsets, the levels, then (8-bit)
// the palette. Level i is filled with the value 10 · i + its row.
Bytes mipTexture(uint32_t width, uint32_t height, uint32_t bytesPerPixel, bool palette) {
  Bytes b(16, 0);
  put32le(b, width);
  put32le(b, height);
  // The header takes 16 + 4 + 4 + 4 * 4 = 40 bytes, and the levels follow without gaps. For 64 x
  // 32 at one byte per pixel, level 1 starts at 40 + 2048 = 2088. Tests patch the width at 16, the
  // height at 20 and the last level's offset at 36.
  uint32_t offset = 40;
  for (uint32_t level = 0; level < 4; ++level) {
    put32le(b, offset);
    offset += (width >> level) * (height >> level) * bytesPerPixel;
  }
  for (uint32_t level = 0; level < 4; ++level)
    for (uint32_t y = 0; y < (height >> level); ++y)
      for (uint32_t x = 0; x < (width >> level) * bytesPerPixel; ++x) put8(b, 10 * level + y);
  if (palette) append(b, paletteTrailer(0));
  return b;
}

// Pixels count up from 0, so each of the first 256 has its own index. Width and height sit at
// bytes 0 and 4, where tests overwrite them without adding any pixels.
Bytes picture(uint32_t width, uint32_t height) {
  Bytes b;
  put32le(b, width);
  put32le(b, height);
  for (uint32_t i = 0; i < width * height; ++i) put8(b, i);
  append(b, paletteTrailer(3));
  return b;
}

// Rows are always 256 pixels wide and start at byte 1040; each is filled with its own row number.
// The header bytes after the first 16 stay zero. The height at byte 4 is the one tests patch.
Bytes font(uint32_t height) {
  Bytes b;
  put32le(b, 256);
  put32le(b, height);
  put32le(b, 16);
  put32le(b, height);
  b.resize(1040, 0);
  for (uint32_t i = 0; i < 256 * height; ++i) put8(b, i / 256);
  append(b, paletteTrailer(7));
  return b;
}

}  // namespace

TEST(WadHalfLife, MipTextureGivesFourLevelsWithOnePalette) {
  RecordingSink sink;
  Loaded image(loadWadImage, image_kind::wad, wadFile("WAD3", {{0x43, mipTexture(64, 32, 1, true)}}), &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_TRUE(sink.reports.empty());
  ASSERT_EQ(image.pages(), 4u);
  const uint32_t sizes[4][2] = {{64, 32}, {32, 16}, {16, 8}, {8, 4}};
  for (uint32_t level = 0; level < 4; ++level) {
    ImagePageInfo info = image.info(level);
    EXPECT_EQ(info.width, sizes[level][0]);
    EXPECT_EQ(info.height, sizes[level][1]);
    // The pages are sizes of one picture sharing a palette, unlike the TIM pages, which are told
    // apart by their palettes.
    EXPECT_EQ(info.role, page_role::none);
    EXPECT_EQ(info.pixelFormat, pixel_format::indexed8);
    EXPECT_EQ(info.paletteSize, 256);
    std::vector<uint32_t> texels = image.topDown(level);
    EXPECT_EQ(texels.front(), trailerColour(0, 10 * level));
    // First and last texel together check a level's offset and size: level 3 runs from 30 to 30 +
    // 4 - 1 = 33.
    EXPECT_EQ(texels.back(), trailerColour(0, 10 * level + sizes[level][1] - 1));
    EXPECT_EQ(image.palette(level)[9], trailerColour(0, 9));
  }
}

TEST(WadHalfLife, PicturesAndFonts) {
  RecordingSink sink;
  Loaded image(loadWadImage, image_kind::wad, wadFile("WAD3", {{0x42, picture(3, 2)}, {0x46, font(2)}}), &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_TRUE(sink.reports.empty());
  ASSERT_EQ(image.pages(), 2u);
  EXPECT_EQ(image.info(0).width, 3u);
  EXPECT_EQ(image.info(0).height, 2u);
  std::vector<uint32_t> expected;
  // Red is shifted by 3 here and by 7 in the font, so each page must use the palette stored in its
  // own item.
  for (uint32_t i = 0; i < 6; ++i) expected.push_back(trailerColour(3, i));
  EXPECT_EQ(image.topDown(0), expected);
  EXPECT_EQ(image.info(1).width, 256u);
  EXPECT_EQ(image.info(1).height, 2u);
  std::vector<uint32_t> fontTexels = image.topDown(1);
  EXPECT_EQ(fontTexels[0], trailerColour(7, 0));
  // Texel 256 starts the second row, which holds index 1.
  EXPECT_EQ(fontTexels[256], trailerColour(7, 1));
}

TEST(WadGameStudio, SixteenBitMipTexturesWithoutPalette) {
  Bytes texture = mipTexture(8, 8, 2, false);
  // Level 0, first pixel: pure red, second: pure green, third: pure blue (5-6-5).
  set16le(texture, 40, 0xF800);
  // Level 0 starts at byte 40, right after the header, so these writes replace its first three
  // pixels.
  set16le(texture, 42, 0x07E0);
  set16le(texture, 44, 0x001F);
  Loaded image(loadWadImage, image_kind::wad, wadFile("WAD2", {{0x54, texture}}), nullptr);
  ASSERT_TRUE(image.ok);
  ASSERT_EQ(image.pages(), 4u);
  EXPECT_EQ(image.info(0).pixelFormat, pixel_format::b5g6r5);
  EXPECT_EQ(image.info(0).paletteSize, 0);
  EXPECT_EQ(image.info(3).width, 1u);
  std::vector<uint32_t> texels = image.topDown(0);
  EXPECT_EQ(texels[0], rgb(255, 0, 0));
  EXPECT_EQ(texels[1], rgb(0, 255, 0));
  EXPECT_EQ(texels[2], rgb(0, 0, 255));
  // Texel 8 is the first of row 1 and was not patched. Its red is 0, green is 8 widened to 32 and
  // blue is 1 widened to 8, so green's extra bit is checked on a value other than 0 or full.
  uint32_t v = 0x0101;  // bytes 1, 1 of row 1
  EXPECT_EQ(texels[8], rgb((v >> 11) << 3 | (v >> 11) >> 2, (v >> 5 & 63) << 2 | (v >> 5 & 63) >> 4, (v & 31) << 3 | (v & 31) >> 2));
}

TEST(WadItems, SkippedItemsAndTheirWarnings) {
  Bytes cutMip = mipTexture(16, 16, 1, true);
  // The levels take 256 + 64 + 16 + 4 = 340 bytes after the header, and only 100 of the trailer's
  // 770 bytes are kept.
  cutMip.resize(40 + 256 + 64 + 16 + 4 + 100);  // the palette is gone
  Bytes lastLevelOut = mipTexture(16, 16, 1, true);
  set32le(lastLevelOut, 36, 0x7FFFFFF0);  // the smallest level (and so the palette) far away
  Bytes hugePicture = picture(1, 1);
  set32le(hugePicture, 0, 65536);
  struct Case {
    const char* signature;
    Entry entry;
    std::vector<DiagnosticCode> codes;
  };
  // A 4 x 8 texture breaks both the minimum and the multiple-of-8 rule but gives only the first
  // code, so the minimum is checked first; 12 x 8 passes it and reaches the second. Compression
  // shows up in two ways, through the flag or through a disk size 4 bytes larger than the full
  // size.
  const Case cases[] = {
      {"WAD3", {0x43, mipTexture(4, 8, 1, true)}, {wad_code::mipTooSmall}},
      {"WAD3", {0x43, mipTexture(12, 8, 1, true)}, {wad_code::mipNotMultipleOf8}},
      {"WAD3", {0x40, cutMip}, {wad_code::mipTruncated}},
      {"WAD3", {0x40, lastLevelOut}, {wad_code::mipTruncated}},
      {"WAD3", {0x40, Bytes(39, 0)}, {wad_code::mipTruncated}},  // header cut by the entry
      {"WAD3", {0x42, picture(0, 16)}, {wad_code::pictureEmpty}},
      {"WAD3", {0x42, hugePicture}, {wad_code::pictureTooLarge}},
      {"WAD3", {0x42, Bytes(7, 1)}, {wad_code::pictureTruncated}},
      {"WAD3", {0x46, font(0)}, {wad_code::fontEmpty}},
      {"WAD3", {0x46, Bytes(1039, 0)}, {wad_code::fontTruncated}},
      {"WAD3", {0x44, mipTexture(8, 8, 1, true)}, {wad_code::unknownHalfLifeItem}},
      {"WAD2", {0x44, mipTexture(8, 8, 1, true)}, {wad_code::unknownQuakeItem}},
      {"WAD2", {0x54, mipTexture(8, 4, 2, false)}, {wad_code::a4TooSmall}},
      {"WAD2", {0x54, mipTexture(8, 12, 2, false)}, {wad_code::a4NotMultipleOf8}},
      {"WAD2", {0x54, Bytes(20, 0)}, {wad_code::a4Truncated}},
      {"WAD3", {0x43, mipTexture(8, 8, 1, true), 1}, {wad_code::compressed}},
      {"WAD3", {0x43, mipTexture(8, 8, 1, true), 0, 4}, {wad_code::compressed}},
      {"WAD3", {0x43, mipTexture(8, 8, 1, true), 0, 0, 0x7FFFFFFF}, {wad_code::itemTruncated}},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    Loaded image(loadWadImage, image_kind::wad, wadFile(c.signature, {c.entry}), &sink.sink);
    EXPECT_FALSE(image.ok);
    std::vector<DiagnosticCode> expected = c.codes;
    // Each file holds a single item, so skipping it leaves no page, and the load must end with the
    // empty error after the item's own warning.
    expected.push_back(wad_code::empty);
    EXPECT_EQ(sink.codes(), expected) << std::hex << c.codes[0];
  }
  EXPECT_EQ(formattedLine(wad_code::unknownQuakeItem), "WAD warning: unknown Quake item; skipping");
  EXPECT_EQ(formattedLine(wad_code::empty), "WAD error: empty");
}

TEST(WadItems, SizeWarningsDoNotStopButItemWarningsDo) {
  RecordingSink sizeSink;
  // The sink answers "stop" to the empty picture, yet the good picture after it must still load.
  sizeSink.stopAt = wad_code::pictureEmpty;
  Loaded kept(loadWadImage, image_kind::wad, wadFile("WAD3", {{0x42, picture(0, 1)}, {0x42, picture(2, 1)}}), &sizeSink.sink);
  ASSERT_TRUE(kept.ok);
  EXPECT_EQ(kept.pages(), 1u);
  RecordingSink itemSink;
  itemSink.stopAt = wad_code::unknownHalfLifeItem;
  Loaded stopped(loadWadImage, image_kind::wad, wadFile("WAD3", {{0x99, picture(1, 1)}, {0x42, picture(2, 1)}}), &itemSink.sink);
  EXPECT_FALSE(stopped.ok);
  // The list must match exactly: a stopped load ends at once, without adding the empty error and
  // without reaching the good picture.
  EXPECT_EQ(itemSink.codes(), std::vector<DiagnosticCode>{wad_code::unknownHalfLifeItem});
}

TEST(WadHeader, HeaderAndDirectoryChecks) {
  Bytes good = wadFile("WAD3", {{0x42, picture(1, 1)}});
  Bytes wrong = good;
  wrong[3] = '4';
  Bytes none = wadFile("WAD3", {});
  Bytes directoryOut = good;
  // Byte 4 holds the item count. Claiming two items with one record present runs the directory
  // past the end of the file.
  set32le(directoryOut, 4, 2);
  struct Case {
    Bytes file;
    DiagnosticCode code;
  };
  // Eleven bytes are one short of the header. A file with no items has a complete header, so it
  // gets the empty error rather than a truncation.
  const Case cases[] = {
      {Bytes(good.begin(), good.begin() + 11), wad_code::headerTruncated},
      {wrong, wad_code::notWad},
      {none, wad_code::empty},
      {directoryOut, wad_code::directoryTruncated},
  };
  for (const Case& c : cases) {
    expectLoadOutcome(loadWadImage, image_kind::wad, c.file, false, {c.code});
  }
}

TEST(WadHostile, EveryTruncationIsHandled) {
  Bytes good = wadFile("WAD3", {{0x43, mipTexture(16, 8, 1, true)}, {0x42, picture(2, 2)}, {0x46, font(1)}});
  // Steps of 3 keep the run short. The file is 3936 bytes, a multiple of 3, so the last pass loads
  // it whole; if the items change, check that this still holds.
  for (size_t n = 0; n <= good.size(); n += 3) {
    Bytes cut(good.begin(), good.begin() + n);
    RecordingSink sink;
    Loaded image(loadWadImage, image_kind::wad, cut, &sink.sink);
    if (!image.ok) {
      ASSERT_FALSE(sink.reports.empty()) << n;
      continue;
    }
    for (uint32_t p = 0; p < image.pages(); ++p) image.topDown(p);
  }
}

// Each warning before a good picture: the item warnings end the load on "stop", the size
// warnings skip their item or level whatever the answer.
TEST(WadStopAnswers, OnlyItemWarningsConsultTheSink) {
  Bytes lastLevelOut = mipTexture(16, 16, 2, false);
  set32le(lastLevelOut, 36, 0x7FFFFFF0);
  Bytes hugeMip = mipTexture(8, 8, 1, true);
  // Each huge value is patched into a small item. The too-large code is expected although the data
  // is missing as well, so the limit has to be checked before the data.
  set32le(hugeMip, 16, 65536);
  Bytes hugeA4 = mipTexture(8, 8, 2, false);
  set32le(hugeA4, 20, 65536);
  Bytes hugePicture = picture(1, 1);
  set32le(hugePicture, 4, 65536);
  Bytes hugeFont = font(1);
  set32le(hugeFont, 4, 65536);
  Bytes paletteOut = mipTexture(8, 8, 1, true);
  set32le(paletteOut, 36, 0x7FFFFFF0);
  Bytes shortPicture = picture(1, 1);  // rows past the end of the file
  // 5000 stays under the size limit but asks for more bytes than the whole file has, about 1600,
  // so the truncation check is the one reached.
  set32le(shortPicture, 4, 5000);
  Bytes shortFont = font(1);
  set32le(shortFont, 4, 5000);
  struct Case {
    const char* signature;
    Entry entry;
    DiagnosticCode code;
    // True for faults in the directory entry or item type, where "stop" ends the load; false for
    // faults in an item's dimensions or data, which are skipped either way.
    bool failsOnStop;
  };
  const Case cases[] = {
      {"WAD3", {0x43, mipTexture(8, 8, 1, true), 1}, wad_code::compressed, true},
      {"WAD3", {0x43, mipTexture(8, 8, 1, true), 0, 0, 0x7FFFFFFF}, wad_code::itemTruncated, true},
      {"WAD3", {0x44, picture(1, 1)}, wad_code::unknownHalfLifeItem, true},
      {"WAD2", {0x44, picture(1, 1)}, wad_code::unknownQuakeItem, true},
      {"WAD3", {0x40, mipTexture(8, 4, 1, true)}, wad_code::mipTooSmall, false},
      {"WAD3", {0x40, hugeMip}, wad_code::mipTooLarge, false},
      {"WAD3", {0x40, mipTexture(8, 12, 1, true)}, wad_code::mipNotMultipleOf8, false},
      {"WAD3", {0x40, paletteOut}, wad_code::mipTruncated, false},
      {"WAD3", {0x42, picture(1, 0)}, wad_code::pictureEmpty, false},
      {"WAD3", {0x42, hugePicture}, wad_code::pictureTooLarge, false},
      {"WAD3", {0x42, shortPicture}, wad_code::pictureTruncated, false},
      {"WAD3", {0x46, font(0)}, wad_code::fontEmpty, false},
      {"WAD3", {0x46, hugeFont}, wad_code::fontTooLarge, false},
      {"WAD3", {0x46, shortFont}, wad_code::fontTruncated, false},
      {"WAD2", {0x54, mipTexture(4, 8, 2, false)}, wad_code::a4TooSmall, false},
      {"WAD2", {0x54, hugeA4}, wad_code::a4TooLarge, false},
      {"WAD2", {0x54, mipTexture(16, 12, 2, false)}, wad_code::a4NotMultipleOf8, false},
      {"WAD2", {0x54, lastLevelOut}, wad_code::a4Truncated, false},
  };
  for (const Case& c : cases) {
    // The second item is always good and of a type its signature allows: a picture for WAD3, a
    // 16-bit texture for WAD2. Without it, a load that carried on would fail as empty and look the
    // same as one that stopped.
    Bytes file = wadFile(c.signature, {c.entry, {uint8_t(c.signature[3] == '3' ? 0x42 : 0x54),
                                                 c.signature[3] == '3' ? picture(2, 1) : mipTexture(8, 8, 2, false)}});
    // The last argument is the load result expected after the "stop" answer, hence the negation.
    expectStopAt(loadWadImage, image_kind::wad, file, c.code, !c.failsOnStop);
  }
}
