// The game formats through the loader: detection picks each decoder, the record gets its
// kind, and a damaged file of each gives the lines the user reads.
#include <gtest/gtest.h>
#include <cstdio>
#include "formats/images/games/iff_codes.h"
#include "formats/images/games/pcx_tim_codes.h"
#include "formats/images/games/wad_sprite_codes.h"
#include "loading/detect.h"
#include "loading/load.h"
#include "tests/images/iff_pcx_tim_wad_support.h"
#include "tests/support/formatted_lines.h"
#include "tests/support/test_files.h"

using namespace game_test;

namespace {

// Builds a 64-byte file with one white pixel. The FORM size counts what follows it: 4 for ILBM,
// then an 8-byte header plus data for each chunk, 56 in all. Every chunk length is even, so no pad
// bytes are needed.
Bytes smallIff() {
  Bytes b;
  putText(b, "FORM");
  put32be(b, 4 + 8 + 20 + 8 + 6 + 8 + 2);
  putText(b, "ILBM");
  putText(b, "BMHD");
  put32be(b, 20);
  put16be(b, 1);
  put16be(b, 1);
  put32be(b, 0);
  // One plane, no mask, no compression. These 12 bytes and the 8 before them make up the 20
  // declared for BMHD.
  append(b, {1, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1});
  putText(b, "CMAP");
  put32be(b, 6);
  append(b, {0, 0, 0, 255, 255, 255});
  putText(b, "BODY");
  put32be(b, 2);
  // Rows are padded to 16 bits, so one pixel takes two bytes. The top bit is the leftmost pixel
  // and selects palette entry 1.
  append(b, {0x80, 0});
  return b;
}

// The window fields at offsets 4 to 11 stay zero; their maximum is inclusive, so 0 to 0 means one
// pixel.
Bytes smallPcx() {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  b[65] = 1;
  set16le(b, 66, 2);
  set16le(b, 68, 1);
  // A run of two bytes of value 9, filling exactly the 2 bytes per line set at offset 66.
  append(b, {0xC2, 9});
  // The marker 12 must sit 769 bytes before the end of the file, directly ahead of the 256 RGB
  // triples.
  b.push_back(12);
  for (int i = 0; i < 768; ++i) b.push_back(uint8_t(i));
  return b;
}

// The block length 14 covers its own 12-byte header and one 16-bit pixel. Width lands at offset
// 16, which the damaged case below overwrites.
Bytes smallTim() {
  Bytes b;
  put32le(b, 0x10);
  put32le(b, 2);
  put32le(b, 14);
  put32le(b, 0);
  put16le(b, 1);
  put16le(b, 1);
  put16le(b, 0x7FFF);
  return b;
}

// The single item starts at 12 and takes 8 bytes of size, 1 pixel and 770 of palette (a 2-byte
// count and 768 colour bytes), so the directory starts at 791.
Bytes smallWad() {
  Bytes b;
  putText(b, "WAD3");
  put32le(b, 1);
  put32le(b, 12 + 8 + 1 + 770);
  put32le(b, 1);
  put32le(b, 1);
  put8(b, 5);
  put16le(b, 256);
  b.resize(b.size() + 768, 7);
  put32le(b, 12);
  put32le(b, 8 + 1 + 770);
  put32le(b, 8 + 1 + 770);
  put8(b, 0x42);
  // Fills the directory entry to 32 bytes: 12 of offset and sizes, 1 of type, 19 of zeros.
  b.resize(b.size() + 19, 0);
  return b;
}

// The frame count is the seventh number after the tag, at offset 4 + 6 * 4 = 28, where the damaged
// case clears it.
Bytes smallSprite() {
  Bytes b;
  putText(b, "IDSP");
  for (uint32_t v : {2u, 2u, 0u, 0u, 1u, 1u, 1u, 0u, 0u}) put32le(b, v);
  put16le(b, 256);
  // The header and palette count end at 42, so growing to 810 adds the 768 palette bytes.
  b.resize(810, 3);
  for (uint32_t v : {0u, 0u, 0u, 1u, 1u}) put32le(b, v);
  b.push_back(4);
  return b;
}

// Byte 3 is 2 although the page is expected to be 4 wide; the damaged case makes it 3 and expects
// a refusal.
Bytes smallDid() {
  Bytes b = {1, 3, 0, 2, 1, 5, 6, 7, 8};
  b.resize(20, 0);  // detection looks for DID sprites only in files of 17 bytes or more
  return b;
}

}  // namespace

TEST(GameFormatsLoading, DetectionHandsEachFileToItsDecoder) {
  struct Case {
    Bytes file;
    ImageKind kind;
    uint32_t width, height;
  };
  const Case cases[] = {
      {smallIff(), image_kind::iff, 1, 1},          {smallPcx(), image_kind::pcx, 1, 1},
      {smallTim(), image_kind::tim, 1, 1},          {smallWad(), image_kind::wad, 1, 1},
      {smallSprite(), image_kind::halfLifeSprite, 1, 1}, {smallDid(), image_kind::didSprite, 4, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detectImageKind(c.file.data(), c.file.size(), c.file.size()), c.kind);
    ImageRecord record{};
    RecordingSink sink;
    // A failed load ends the whole test here, since the page calls below need a loaded record.
    ASSERT_TRUE(loadImage(&record, c.file.data(), c.file.data() + c.file.size(), &sink.sink)) << c.kind;
    // Stricter than the seed test below: even a warning fails these files.
    EXPECT_TRUE(sink.reports.empty()) << c.kind;
    EXPECT_EQ(record.kind, c.kind);
    ImagePageInfo info = imagePageInfo(&record, 0);
    EXPECT_EQ(info.width, c.width) << c.kind;
    EXPECT_EQ(info.height, c.height) << c.kind;
    std::vector<DisplayPixel> pixels(uint64_t(info.width) * info.height);
    EXPECT_TRUE(imageRenderPage(&record, 0, pixels.data(), pixels.size(), nullptr));
    imageFree(&record);
    EXPECT_EQ(record.kind, image_kind::none);
  }
}

// A damaged file of each format through detection, its decoder and the message formatter: the
// exact lines the user reads.
TEST(GameFormatsLoading, WhatTheUserReads) {
  struct Case {
    const char* what;
    Bytes file;
    bool loads;
    std::vector<std::u16string> lines;
  };
  // Takes the file by value, so each case damages its own copy.
  auto changed = [](Bytes file, size_t at, uint8_t value) {
    file[at] = value;
    return file;
  };
  // The offsets depend on the builders' layouts. For example, byte 7 is the low byte of the
  // big-endian FORM size, so 56 becomes 255 in a 64-byte file, and byte 16 doubles the TIM width
  // while only one pixel is stored.
  const Case cases[] = {
      {"IFF form size past the end", changed(smallIff(), 7, 0xFF), true,
       {u"IFF warning: damaged header (unexpected size); skipping extra data"}},
      {"PCX of 3 bits per pixel", changed(smallPcx(), 3, 3), false,
       {u"PCX error: bad header (bits per pixel not 1, 2, 4, or 8)"}},
      {"TIM pixels wider than the block", changed(smallTim(), 16, 2), false,
       {u"TIM warning: image dimensions do not match size record", u"TIM error: damaged pixels (unexpected end of file)"}},
      {"WAD item of an unknown type", changed(smallWad(), 12 + 8 + 1 + 770 + 12, 0x41), false,
       {u"WAD warning: unknown Half-Life item; skipping", u"WAD error: empty"}},
      {"sprite without frames", changed(smallSprite(), 28, 0), false, {u"SPR error: bad header (no frames)"}},
      {"DID frame of an odd width", changed(smallDid(), 3, 3), false, {u"DID SPR error: bad frame dimension; aborting"}},
  };
  for (const Case& c : cases) {
    formatted_lines::Lines lines;
    FormattingSink sink;
    formattingSinkInit(&sink, &lines, formatted_lines::keepText);
    ImageRecord record{};
    // Not an ASSERT, so the lines are still compared and the record freed when the result differs.
    EXPECT_EQ(loadImage(&record, c.file.data(), c.file.data() + c.file.size(), &sink.head), c.loads) << c.what;
    EXPECT_EQ(lines.texts, c.lines) << c.what;
    imageFree(&record);
  }
}

// The fuzzing seeds are good files: each loads through detection with every page rendered.
TEST(GameFormatsLoading, FuzzSeedsLoad) {
  const char* const seeds[] = {
      "iff/ilbm-byterun1-tiny-anno.iff", "iff/pbm-8bit-masked.iff",     "iff/acbm-4planes.iff",
      "iff/ham6-sham.iff",               "iff/palette-only.iff",        "pcx/8bit-rle-palette.pcx",
      "pcx/1bit-4planes-ega.pcx",        "pcx/24bit-3planes-stored.pcx", "pcx/cga-2bit.pcx",
      "tim/4bit-two-palettes.tim",       "tim/8bit-one-palette.tim",    "tim/15bit.tim",
      "tim/24bit.tim",                   "wad/wad3-mip-picture-font.wad", "wad/wad2-a4-and-quake.wad",
      "sprite/half-life-two-frames.spr", "sprite/did-two-frames.spr",
  };
  for (const char* name : seeds) {
    std::string path = std::string(PLIMM_TEST_DATA) + "/fuzz-seeds/" + name;
    Bytes file;
    ASSERT_TRUE(test_support::readFile(path, &file)) << path;
    ImageRecord record{};
    RecordingSink sink;
    ASSERT_TRUE(loadImage(&record, file.data(), file.data() + file.size(), &sink.sink)) << name;
    // Warnings are accepted in a seed; only errors fail it.
    for (const Reported& r : sink.reports) EXPECT_FALSE(diag::isError(r.code)) << name;
    for (uint32_t page = 0; page < imagePageCount(&record); ++page) {
      ImagePageInfo info = imagePageInfo(&record, page);
      // The extra element keeps the buffer from being empty even if a page has no pixels.
      std::vector<DisplayPixel> pixels(uint64_t(info.width) * info.height + 1);
      EXPECT_TRUE(imageRenderPage(&record, page, pixels.data(), pixels.size(), nullptr)) << name;
    }
    imageFree(&record);
  }
}
