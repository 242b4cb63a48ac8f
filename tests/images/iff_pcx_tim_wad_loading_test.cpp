// The game formats through the loader: detection picks each decoder, the record gets its
// kind, and every code the decoders raise has its line in the catalogue.
#include <gtest/gtest.h>
#include <cstdio>
#include "formats/images/games/iff_codes.h"
#include "formats/images/games/pcx_tim_codes.h"
#include "formats/images/games/wad_sprite_codes.h"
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
    EXPECT_TRUE(imageRenderPage(&record, 0, pixels.data(), pixels.size(), nullptr));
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
      EXPECT_TRUE(imageRenderPage(&record, page, pixels.data(), pixels.size(), nullptr)) << name;
    }
    imageFree(&record);
  }
}

// The exact line of every fixed text of the IFF, PCX, TIM, WAD and sprite families.
TEST(GameFormatsLoading, FixedTextsWordForWord) {
  struct Row {
    DiagnosticCode code;
    const char* line;
  };
  const Row rows[] = {
      {0x10000500u, "IFF bitmap info: SPRT sprite marker encountered; first color considered transparent"},
      {0x40000400u, "IFF warning: damaged header (unexpected size); skipping extra data"},
      {0x40000402u, "IFF warning: end of file in chunk; stopping"},
      {0x40000403u, "IFF warning: damaged ANNO comment (text not zero-terminated)"},
      {0x40000404u, "IFF warning: damaged AUTH name (text not zero-terminated)"},
      {0x40000405u, "IFF warning: damaged copyright (text not zero-terminated)"},
      {0x40000406u, "IFF warning: damaged NAME (text not zero-terminated)"},
      {0x40000500u, "IFF bitmap warning: damaged BMHD (larger than expected); skipping extra data"},
      {0x40000501u, "IFF bitmap warning: damaged BMHD (pixels but no bit depth); treating as palette-only"},
      {0x40000502u, "IFF bitmap warning: damaged BMHD (unexpected masking); ignoring transparency"},
      {0x40000503u, "IFF bitmap warning: damaged BMHD (color key exceeds bit depth); ignoring transparency"},
      {0x40000504u, "IFF bitmap warning: damaged CAMG display options (HAM flag set but not 5--8 bits per pixel); skipping"},
      {0x40000505u, "IFF bitmap warning: damaged CAMG display options (EHB flag set but not 6 bits per pixel); skipping"},
      {0x40000506u, "IFF bitmap warning: damaged CAMG display options (unexpected size); skipping"},
      {0x40000507u, "IFF bitmap warning: damaged CMAP (missing HAM flag); ignoring"},
      {0x40000508u, "IFF bitmap warning: damaged CMAP (missing EHB flag); ignoring"},
      {0x40000509u, "IFF bitmap warning: damaged CAMG (palette too short for the image's bit depth); defaulting to VGA colors"},
      {0x4000050au, "IFF bitmap warning: damaged CAMG (palette exceeds the image's bit depth)"},
      {0x4000050bu, "IFF bitmap warning: damaged CAMG display options (HAM and EHB flags conflict); ignoring"},
      {0x4000050cu, "IFF bitmap warning: CMAP (palette) in true-color image; skipping."},
      {0x4000050du, "IFF bitmap warning: CYMK printing data is not supported; skipping"},
      {0x4000050eu, "IFF bitmap warning: CRNG (Deluxe Paint color cycle) is not supported; skipping"},
      {0x4000050fu, "IFF bitmap warning: CTBL palettes must appear after BMHD; skipping"},
      {0x40000510u, "IFF bitmap warning: damaged CTBL palettes (too small); skipping"},
      {0x40000511u, "IFF bitmap warning: skipping duplicate CTBL palettes"},
      {0x40000512u, "IFF bitmap warning: damaged CTBL palettes (too large); ignoring excess palettes"},
      {0x40000513u, "IFF bitmap warning: DEST (display information) is not supported; skipping"},
      {0x40000514u, "IFF bitmap warning: skipping duplicate DPI"},
      {0x40000515u, "IFF bitmap warning: damaged DPI (unexpected size); skipping"},
      {0x40000516u, "IFF bitmap warning: DPPV (Deluxe Paint II perspective) is not supported; skipping"},
      {0x40000517u, "IFF bitmap warning: DPPS (Deluxe Paint III perspective) is not supported; skipping"},
      {0x40000518u, "IFF bitmap warning: DRNG (Deluxe Paint IV color cycle) is not supported; skipping"},
      {0x40000519u, "IFF bitmap warning: GRAB (hotspot for brushes and cursors) is not supported; skipping"},
      {0x4000051au, "IFF bitmap warning: SHAM palettes must appear after BMHD; skipping"},
      {0x4000051bu, "IFF bitmap warning: damaged SHAM palettes (too small); skipping"},
      {0x4000051cu, "IFF bitmap warning: skipping duplicate SHAM palettes"},
      {0x4000051du, "IFF bitmap warning: damaged SHAM palettes (too large); ignoring excess palettes"},
      {0x4000051eu, "IFF bitmap warning: damaged SHAM palettes (version not 0)"},
      {0x4000051fu, "IFF bitmap warning: SPRT must appear after BMHD; skipping"},
      {0x40000520u, "IFF bitmap warning: skipping duplicate TINY thumbnail"},
      {0x40000521u, "IFF bitmap warning: damaged TINY thumbnail (unexpected size); skipping"},
      {0x40000522u, "IFF bitmap warning: damaged TINY thumbnail (looks empty but is not); loading anyway"},
      {0x40000523u, "IFF bitmap warning: damaged TINY thumbnail (empty); skipping"},
      {0x80000400u, "IFF error: unexpected end of file in header"},
      {0x80000401u, "IFF error: signature not \"FORM\""},
      {0x80000402u, "IFF error: media type not \"ILBM\", \"ACBM\", or \"PBM \""},
      {0x80000500u, "IFF bitmap error: BMHD missing"},
      {0x80000501u, "IFF bitmap error: damaged BMHD (must be unique but appears twice)"},
      {0x80000502u, "IFF bitmap error: damaged BMHD (too small)"},
      {0x80000503u, "IFF bitmap error: too wide"},
      {0x80000504u, "IFF bitmap error: too high"},
      {0x80000505u, "IFF bitmap error: compressed ACBM not supproted"},
      {0x80000506u, "IFF bitmap error: damaged BMHD (zero image dimensions)"},
      {0x80000507u, "IFF bitmap error: damaged BMHD (unknown compression)"},
      {0x80000508u, "IFF bitmap error: damaged BMHD (bit depth not 0-7 or 24)"},
      {0x80000509u, "IFF bitmap error: BODY missing"},
      {0x8000050au, "IFF bitmap error: damaged BODY (must be unique but appears twice)"},
      {0x8000050bu, "IFF bitmap error: CMAP missing"},
      {0x8000050cu, "IFF bitmap error: damaged CMAP (must be unique but appears twice)"},
      {0x8000050du, "IFF bitmap error: damaged CMAP (not enough colors for bit depth)"},
      {0x40000600u, "PCX warning: bad header (plane size odd or too small); using default plane size"},
      {0x40000601u, "PCX warning: bad header (unknown palette flags); ignoring"},
      {0x40000603u, "PCX warning: bad pixels (unexpected end of file); skipping remaining pixels"},
      {0x40000604u, "PCX warning: bad pixels (compression overrun); skipping remaining data"},
      {0x40000606u, "PCX warning: no palette at expected position; loading anyway"},
      {0x40000607u, "PCX warning: bad palette (does not begin with 12); loading anyway"},
      {0x40000608u, "PCX warning: bad palette (all colors equal); defaulting to EGA"},
      {0x80000600u, "PCX error: bad header (unexpected end of file)"},
      {0x80000601u, "PCX error: bad header (signature not 10)"},
      {0x80000602u, "PCX error: bad header (version not 0, 2, 3, 4, or 5)"},
      {0x80000603u, "PCX error: bad header (compression not 0 or 1)"},
      {0x80000604u, "PCX error: bad header (bits per pixel not 1, 2, 4, or 8)"},
      {0x80000605u, "PCX error: bad header (image dimensions negative or zero)"},
      {0x80000606u, "PCX error: bad header (number of planes not 1, 2, 3, or 4)"},
      {0x80000607u, "PCX error: bad palette (unexpected end of file)"},
      {0x10000900u, "TIM info: extra data after end of file"},
      {0x40000900u, "TIM warning: palettes outside of PSX framebuffer"},
      {0x40000901u, "TIM warning: palettes not on a multiple of 16 pixels"},
      {0x40000903u, "TIM warning: palettes in a true-color image; ignoring"},
      {0x40000904u, "TIM warning: no palettes in an indexed image; using default palette"},
      {0x40000905u, "TIM warning: pixels outside PSX framebuffer"},
      {0x40000906u, "TIM warning: no pixels"},
      {0x40000907u, "TIM warning: image dimensions do not match size record"},
      {0x80000900u, "TIM error: damaged header (unknown flags)"},
      {0x80000901u, "TIM error: \"mixed\" files not yet supported"},
      {0x80000902u, "TIM error: damaged header (unknown pixel format)"},
      {0x80000903u, "TIM error: damaged palettes header (unexpected end of file)"},
      {0x80000907u, "TIM error: bad palettes (unexpected end of file)"},
      {0x80000908u, "TIM error: damaged pixels header (unexpected end of file)"},
      {0x80000909u, "TIM error: damaged pixels (unexpected end of file)"},
      {0x8000090bu, "TIM error: width exceeds PSX framebuffer (1024 pixels)"},
      {0x40000a00u, "WAD warning: bad 3D GameStudio A4 mip texture (too small); skipping"},
      {0x40000a01u, "WAD warning: bad 3D GameStudio A4 mip texture (too large); skipping"},
      {0x40000a02u, "WAD warning: bad 3D GameStudio A4 mip texture (sidelength not a multiple of 8); skipping"},
      {0x40000a03u, "WAD warning: bad 3D GameStudio A4 mip texture (unexpected end of file); skipping"},
      {0x40000a04u, "WAD warning: bad Half-Life mip texture (too small); skipping"},
      {0x40000a05u, "WAD warning: bad Half-Life mip texture (too large); skipping"},
      {0x40000a06u, "WAD warning: bad Half-Life mip texture (sidelength not a multiple of 8); skipping"},
      {0x40000a07u, "WAD warning: bad Half-Life mip texture (unexpected end of file); skipping"},
      {0x40000a08u, "WAD warning: empty Half-Life texture; skipping"},
      {0x40000a09u, "WAD warning: bad Half-Life texture (too large); skipping"},
      {0x40000a0au, "WAD warning: bad Half-Life texture (unexpected end of file); skipping"},
      {0x40000a0bu, "WAD warning: empty Half-Life font; skipping"},
      {0x40000a0cu, "WAD warning: bad Half-Life font (too large); skipping"},
      {0x40000a0du, "WAD warning: bad Half-Life font (unexpected end of file); skipping"},
      {0x40000a0eu, "WAD warning: bad item (unexpected end of file); skipping"},
      {0x40000a0fu, "WAD warning: compression not yet supported; skipping"},
      {0x40000a10u, "WAD warning: unknown Quake item; skipping"},
      {0x40000a11u, "WAD warning: unknown Half-Life item; skipping"},
      {0x80000a00u, "WAD error: bad header (unexpected end of file)"},
      {0x80000a01u, "WAD error: bad header (signature not WAD2 or WAD3)"},
      {0x80000a02u, "WAD error: empty"},
      {0x80000a03u, "WAD error: bad directory (unexpected end of file)"},
      {0x40000700u, "SPR warning: bad header (unknown orientation)"},
      {0x40000701u, "SPR warning: bad header (unknown blending mode)"},
      {0x40000702u, "SPR warning: bad header (dimensions zero or too large)"},
      {0x40000703u, "SPR warning: bad header (unknown synchronization)"},
      {0x40000704u, "SPR warning: bad frame (unexpected end of file); skipping all later frames"},
      {0x40000705u, "SPR warning: bad frame (dimensions zero or too large); skipping all later frames"},
      {0x40000706u, "SPR warning: bad frame (unexpected end of file in pixels); skipping all later frames"},
      {0x80000700u, "SPR error: bad header (unexpected end of file)"},
      {0x80000701u, "SPR error: bad header (signature not IDSP)"},
      {0x80000702u, "SPR error: bad header (version not 2)"},
      {0x80000703u, "SPR error: bad header (no frames)"},
      {0x80000704u, "SPR error: bad header (more than 65535 frames)"},
      {0x80000705u, "SPR error: bad header (palette does not hat 256 colors)"},
      {0x80000706u, "SPR error: bad palette (unexpected end of file)"},
      {0x80000f00u, "DID SPR error: unexpected end of file in header; aborting"},
      {0x80000f01u, "DID SPR error: bad number of frames; aborting"},
      {0x80000f02u, "DID SPR error: bad frame offset; aborting"},
      {0x80000f03u, "DID SPR error: bad frame dimension; aborting"},
      {0x80000f04u, "DID SPR error: unexpected end of file in frame; aborting"},
  };
  for (const Row& r : rows) EXPECT_EQ(formattedLine(r.code), r.line) << std::hex << r.code;
}
