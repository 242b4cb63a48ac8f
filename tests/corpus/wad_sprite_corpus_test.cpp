// Real WAD collections and Quake sprites made by other programs. Half-Life WAD3 files load
// with four mip levels per texture; Quake WAD2 textures, version-1 sprites and the console
// lumps are near misses that detection or the decoder rejects cleanly.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "formats/images/image_model.h"
#include "loading/detect.h"
#include "loading/load.h"
#include "formats/common/readers.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_files.h"

namespace {

// Checks image detection and loading against WAD and sprite files, using expectations read from
// the raw bytes where it can. The first test walks a WAD's directory by itself and compares each
// rendered page with it. The other two expect refusal, either with an exact list of codes or with
// none at all. Each test first asks haveCorpus, which takes one file as a sign that the whole
// folder is there.
const std::string folder = std::string(PLIMM_CORPUS) + "/wad-spr/";

std::vector<uint8_t> readFile(const std::string& path) { return test_support::fileBytes(path); }
using Collected = test_support::RecordingSink;

// Reads a little-endian value, so bytes 00 01 00 00 give 256. There is no bounds check: o + 3 must
// lie inside the file.
uint32_t u32(const std::vector<uint8_t>& b, size_t o) {
  return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

bool haveCorpus() { return !readFile(folder + "ericw/hlwad.wad").empty(); }

}  // namespace

TEST(WadSpriteCorpus, HalfLifeWadsGiveFourMipLevelsPerTexture) {
  if (!haveCorpus()) GTEST_SKIP() << "no corpus at " << folder;
  for (const char* name : {"ericw/hlwad.wad", "ericw/hl_currents.wad"}) {
    std::vector<uint8_t> file = readFile(folder + name);
    ASSERT_EQ(detectImageKind(file.data(), file.size(), file.size()), image_kind::wad) << name;
    ImageRecord record{};
    Collected collected;
    ASSERT_TRUE(loadImage(&record, file.data(), file.data() + file.size(), &collected.sink)) << name;
    EXPECT_TRUE(collected.codes().empty()) << name;
    // Expected pages straight from the directory: width >> level × height >> level.
    uint32_t entries = u32(file, 4), directory = u32(file, 8);
    ASSERT_EQ(imagePageCount(&record), entries * 4) << name;
    for (uint32_t e = 0; e < entries; ++e) {
      // Directory entries are 32 bytes apart and begin with the offset of their item. The offsets
      // inside the item, used below, count from that position.
      uint32_t at = u32(file, directory + 32 * e);
      uint32_t width = u32(file, at + 16), height = u32(file, at + 20);
      // Despite its name this is the end of the smallest level: the fourth level offset, at 24 + 4
      // * 3 = 36, plus that level's size. A 64 × 32 texture has 8 * 4 = 32 bytes there.
      uint32_t smallest = at + u32(file, at + 36) + (width / 8) * (height / 8);
      // The two bytes skipped are the colour count that stands before the palette.
      const uint8_t* palette = file.data() + smallest + 2;
      for (uint32_t level = 0; level < 4; ++level) {
        // Pages run texture by texture, four levels each, so level 3 of texture 2 is page 11.
        ImagePageInfo info = imagePageInfo(&record, e * 4 + level);
        EXPECT_EQ(info.width, width >> level);
        EXPECT_EQ(info.height, height >> level);
        EXPECT_EQ(info.pixelFormat, pixel_format::indexed8);
        EXPECT_EQ(info.paletteSize, 256);
        std::vector<DisplayPixel> pixels(uint64_t(info.width) * info.height);
        ASSERT_TRUE(imageRenderPage(&record, e * 4 + level, pixels.data(), pixels.size(), nullptr));
        // The top-left texel (last output row) is the level's first index through the palette.
        uint32_t index = file[at + u32(file, at + 24 + 4 * level)];
        const uint8_t* c = palette + 3 * index;
        // Rows come out bottom first, so the top-left pixel of a 16 × 16 page is at 15 * 16 = 240.
        EXPECT_EQ(pixels[uint64_t(info.height - 1) * info.width], displayFromRgb(c[0], c[1], c[2])) << name << " " << e;
      }
    }
    imageFree(&record);
  }
}

TEST(WadSpriteCorpus, QuakeWadsAreRejectedItemByItem) {
  if (!haveCorpus()) GTEST_SKIP() << "no corpus at " << folder;
  for (const char* name : {"ericw/fence.wad", "ericw/hintskip.wad", "ericw/origin.wad", "ericw/q1_wad_mapname.wad"}) {
    std::vector<uint8_t> file = readFile(folder + name);
    ImageRecord record{};
    Collected collected;
    EXPECT_FALSE(loadImage(&record, file.data(), file.data() + file.size(), &collected.sink)) << name;
    // The entry count at offset 4 sets how many item codes are due, and one closing error follows
    // them: three entries give four codes.
    std::vector<DiagnosticCode> expected(u32(file, 4), 0x40000a10u);  // unknown Quake item, each
    expected.push_back(0x80000a02u);
    EXPECT_EQ(collected.codes(), expected) << name;
  }
}

TEST(WadSpriteCorpus, QuakeSpritesAndLumpsAreNotImages) {
  if (!haveCorpus()) GTEST_SKIP() << "no corpus at " << folder;
  for (const char* name : {"quake/s_bubble.spr", "quake/s_explo2.spr", "quake/s_explod.spr", "quake/s_light.spr",
                           "quake/conback.lmp", "quake/palette.lmp"}) {
    std::vector<uint8_t> file = readFile(folder + name);
    // A file that could not be read would also be refused below, so without this check it would
    // pass for a real rejection.
    ASSERT_FALSE(file.empty()) << name;
    EXPECT_EQ(detectImageKind(file.data(), file.size(), file.size()), image_kind::none) << name;
    EXPECT_FALSE(isDidSprite(file.data(), file.size(), file.size())) << name;
    ImageRecord record{};
    Collected collected;
    EXPECT_FALSE(loadImage(&record, file.data(), file.data() + file.size(), &collected.sink)) << name;
    EXPECT_TRUE(collected.codes().empty()) << name;
    // "quake/" takes six characters, so these two tests look at the start of the file name and
    // leave out the two .lmp files.
    if (name[6] == 's' && name[7] == '_') {  // version-1 sprites, handed to the decoder anyway
      // A fresh collector keeps the decoder's single code apart from the loadImage call, which
      // must report nothing.
      Collected direct;
      EXPECT_FALSE(loadHalfLifeSpriteImage(&record, file.data(), file.data() + file.size(), &direct.sink));
      EXPECT_EQ(direct.codes(), std::vector<DiagnosticCode>{0x80000702u}) << name;
    }
  }
}
