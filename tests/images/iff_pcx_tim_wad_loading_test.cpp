// The game formats through the loader: detection picks each decoder, the record gets its
// kind, and every code the decoders raise has its line in the catalogue.
#include <gtest/gtest.h>
#include <cstdio>
#include "formats/images/iff_codes.h"
#include "formats/images/pcx_tim_codes.h"
#include "formats/images/wad_sprite_codes.h"
#include "loading/catalogue.h"
#include "loading/detect.h"
#include "loading/load.h"
#include "tests/images/iff_pcx_tim_wad_support.h"

using namespace game_test;

namespace {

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
  append(b, {1, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1});
  putText(b, "CMAP");
  put32be(b, 6);
  append(b, {0, 0, 0, 255, 255, 255});
  putText(b, "BODY");
  put32be(b, 2);
  append(b, {0x80, 0});
  return b;
}

Bytes smallPcx() {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  b[65] = 1;
  set16le(b, 66, 2);
  set16le(b, 68, 1);
  append(b, {0xC2, 9});
  b.push_back(12);
  for (int i = 0; i < 768; ++i) b.push_back(uint8_t(i));
  return b;
}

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
  b.resize(b.size() + 19, 0);
  return b;
}

Bytes smallSprite() {
  Bytes b;
  putText(b, "IDSP");
  for (uint32_t v : {2u, 2u, 0u, 0u, 1u, 1u, 1u, 0u, 0u}) put32le(b, v);
  put16le(b, 256);
  b.resize(810, 3);
  for (uint32_t v : {0u, 0u, 0u, 1u, 1u}) put32le(b, v);
  b.push_back(4);
  return b;
}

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
    ASSERT_TRUE(loadImage(&record, c.file.data(), c.file.data() + c.file.size(), &sink.sink)) << c.kind;
    EXPECT_TRUE(sink.reports.empty()) << c.kind;
    EXPECT_EQ(record.kind, c.kind);
    ImagePageInfo info = imagePageInfo(&record, 0);
    EXPECT_EQ(info.width, c.width) << c.kind;
    EXPECT_EQ(info.height, c.height) << c.kind;
    std::vector<DisplayPixel> pixels(uint64_t(info.width) * info.height);
    EXPECT_TRUE(imageRenderPage(&record, 0, pixels.data(), nullptr));
    imageFree(&record);
    EXPECT_EQ(record.kind, image_kind::none);
  }
}

// Every code the decoders raise has a line, and the line begins with its family's prefix.
TEST(GameFormatsLoading, EveryCodeHasItsLine) {
  struct Family {
    uint32_t first, last;
    const char* prefix;
    std::vector<uint32_t> without;  // codes of the range that are not raised or have no text
  };
  const Family families[] = {
      {0x10000400u, 0x10000403u, "IFF ", {}},
      {0x40000400u, 0x40000406u, "IFF warning: ", {}},
      {0x40000500u, 0x40000523u, "IFF bitmap warning: ", {}},
      {0x80000400u, 0x80000402u, "IFF error: ", {}},
      {0x80000500u, 0x8000050du, "IFF bitmap error: ", {}},
      {0x40000600u, 0x40000608u, "PCX warning: ", {}},
      {0x80000600u, 0x80000607u, "PCX error: ", {}},
      {0x40000900u, 0x40000907u, "TIM warning: ", {0x40000902u}},
      {0x80000900u, 0x8000090bu, "TIM error: ", {0x80000904u, 0x80000905u, 0x80000906u, 0x8000090au}},
      {0x40000a00u, 0x40000a11u, "WAD warning: ", {}},
      {0x80000a00u, 0x80000a03u, "WAD error: ", {}},
      {0x40000700u, 0x40000706u, "SPR warning: ", {}},
      {0x80000700u, 0x80000706u, "SPR error: ", {}},
      {0x80000f00u, 0x80000f04u, "DID SPR error: ", {}},
  };
  const char text[] = "x";
  const uint8_t bytes[64] = {'C', 'H', 'N', 'K'};
  for (const Family& f : families)
    for (uint32_t code = f.first; code <= f.last; ++code) {
      bool skipped = false;
      for (uint32_t w : f.without) skipped |= w == code;
      if (skipped) continue;
      bool takesText = (code & 0xFFFFFF00u) == 0x10000400u;
      bool takesBytes = code == 0x40000401u || code == 0x40000602u || code == 0x40000605u;
      uint64_t argument = takesText ? argumentOf(text) : takesBytes ? argumentOf(bytes) : 0;
      std::string line = formattedLine(code, argument);
      EXPECT_EQ(line.rfind(f.prefix, 0), 0u) << std::hex << code << ": " << line;
    }
  EXPECT_EQ(formattedLine(tim_code::clutInTrueColour), "TIM warning: palettes in a true-color image; ignoring");
  EXPECT_EQ(formattedLine(wad_code::a4NotMultipleOf8),
            "WAD warning: bad 3D GameStudio A4 mip texture (sidelength not a multiple of 8); skipping");
  EXPECT_EQ(formattedLine(iff_code::tinyEmpty), "IFF bitmap warning: damaged TINY thumbnail (empty); skipping");
  EXPECT_EQ(formattedLine(did_code::frameTruncated), "DID SPR error: unexpected end of file in frame; aborting");
  EXPECT_EQ(formattedLine(pcx_code::dataAfterPixels), "<unknown>");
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
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    Bytes file;
    for (int c; (c = std::fgetc(f)) != EOF;) file.push_back(uint8_t(c));
    std::fclose(f);
    ImageRecord record{};
    RecordingSink sink;
    ASSERT_TRUE(loadImage(&record, file.data(), file.data() + file.size(), &sink.sink)) << name;
    for (const Reported& r : sink.reports) EXPECT_FALSE(diag::isError(r.code)) << name;
    for (uint32_t page = 0; page < imagePageCount(&record); ++page) {
      ImagePageInfo info = imagePageInfo(&record, page);
      std::vector<DisplayPixel> pixels(uint64_t(info.width) * info.height + 1);
      EXPECT_TRUE(imageRenderPage(&record, page, pixels.data(), nullptr)) << name;
    }
    imageFree(&record);
  }
}
