// Real IFF, PCX and TIM files made by other programs: those in our formats must show exactly
// the picture of the PNG beside them; the others must be rejected with a diagnostic.
#include <gtest/gtest.h>
#ifndef _WIN32  // the reference pictures are read through ImageMagick, natively
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include "formats/images/image_model.h"
#include "formats/common/readers.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_files.h"

namespace {

const std::string folder = std::string(PLIMM_CORPUS) + "/iff-pcx-tim/kimageformats/";

std::vector<uint8_t> readFile(const std::string& path) { return test_support::fileBytes(path); }

bool haveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// The reference PNG as 8-bit RGBA, top row first, through ImageMagick's PAM output.
bool referencePixels(const std::string& png, uint32_t* width, uint32_t* height, std::vector<uint32_t>* rgba) {
  char dir[] = "/tmp/plimm-corpus-XXXXXX";
  if (!mkdtemp(dir)) return false;
  std::string pam = std::string(dir) + "/ref.pam";
  std::string command = "convert '" + png + "' -depth 8 -alpha on '" + pam + "' 2>/dev/null";
  bool ok = std::system(command.c_str()) == 0;
  std::vector<uint8_t> bytes = ok ? readFile(pam) : std::vector<uint8_t>();
  std::remove(pam.c_str());
  rmdir(dir);
  if (bytes.empty()) return false;
  std::string text(bytes.begin(), bytes.end());
  size_t headerEnd = text.find("ENDHDR\n");
  if (headerEnd == std::string::npos) return false;
  std::istringstream header(text.substr(0, headerEnd));
  std::string key;
  uint32_t depth = 0, maxval = 0;
  *width = *height = 0;
  while (header >> key) {
    if (key == "WIDTH") header >> *width;
    else if (key == "HEIGHT") header >> *height;
    else if (key == "DEPTH") header >> depth;
    else if (key == "MAXVAL") header >> maxval;
  }
  const uint8_t* p = bytes.data() + headerEnd + 7;
  if (depth != 4 || maxval != 255 || bytes.size() < headerEnd + 7 + uint64_t(*width) * *height * 4) return false;
  rgba->resize(uint64_t(*width) * *height);
  for (uint64_t i = 0; i < rgba->size(); ++i, p += 4) (*rgba)[i] = uint32_t(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
  return true;
}

using Loader = bool (*)(ImageRecord*, const uint8_t*, const uint8_t*, DiagnosticSink*);

using Collected = test_support::RecordingSink;

uint32_t channelDistance(uint32_t a, uint32_t b) {
  uint32_t most = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int d = int(a >> shift & 255) - int(b >> shift & 255);
    uint32_t distance = uint32_t(d < 0 ? -d : d);
    if (distance > most) most = distance;
  }
  return most;
}

// Page 0 of the file against its PNG: the count of differing pixels, or -1 when the file does
// not load or the sizes differ. Transparent reference pixels match any colour; our transparent
// black (PlayStation colour 0) matches opaque black; channels may differ by `tolerance` where
// the reference widens 5- and 6-bit channels by scaling and we by repeating the top bits.
int64_t differingPixels(const std::string& name, Loader load, ImageKind kind, uint32_t tolerance) {
  std::vector<uint8_t> file = readFile(folder + name);
  ImageRecord record{};
  Collected collected;
  if (!load(&record, file.data(), file.data() + file.size(), &collected.sink)) return -1;
  record.kind = kind;
  ImagePageInfo info = imagePageInfo(&record, 0);
  std::string png = folder + name.substr(0, name.rfind('.')) + ".png";
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> expected;
  int64_t differing = -1;
  if (referencePixels(png, &width, &height, &expected) && width == info.width && height == info.height) {
    std::vector<uint32_t> bottomUp(uint64_t(width) * height);
    EXPECT_TRUE(imageRenderPage(&record, 0, bottomUp.data(), bottomUp.size(), nullptr)) << name;
    differing = 0;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t want = expected[uint64_t(y) * width + x];
        uint32_t have = bottomUp[uint64_t(height - 1 - y) * width + x];
        bool same = (want >> 24) == 0 || channelDistance(want, have) <= tolerance ||
                    (have == 0 && (want & 0xFFFFFFu) == 0);
        if (!same && differing < 3 && std::getenv("PLIMM_CORPUS_VERBOSE"))
          std::printf("%s %u,%u want %08x have %08x\n", name.c_str(), x, y, want, have);
        if (!same) ++differing;
      }
  }
  imageFree(&record);
  return differing;
}

struct Good {
  const char* name;
  Loader load;
  ImageKind kind;
  uint32_t tolerance = 0;
};

const Good goodFiles[] = {
    {"iff/testcard_indexed1_amiga.iff", loadIffImage, image_kind::iff},
    {"iff/testcard_indexed2_amiga.iff", loadIffImage, image_kind::iff},
    {"iff/testcard_indexed3_amiga.iff", loadIffImage, image_kind::iff},
    {"iff/testcard_indexed4_amiga.iff", loadIffImage, image_kind::iff},
    {"iff/testcard_pbm.iff", loadIffImage, image_kind::iff},
    {"iff/testcard_rlepbm.iff", loadIffImage, image_kind::iff},
    {"iff/testcard_acbm.iff", loadIffImage, image_kind::iff},
    {"iff/ps_testcard_indexed_amiga.iff", loadIffImage, image_kind::iff},
    {"iff/ps_testcard_bitmap_amiga.iff", loadIffImage, image_kind::iff},
    {"iff/ps_testcard_gray_amiga.iff", loadIffImage, image_kind::iff},
    {"iff/ps_testcard_rgb_amiga.iff", loadIffImage, image_kind::iff},
    {"iff/flag_ham6.iff", loadIffImage, image_kind::iff},
    {"iff/ham5.iff", loadIffImage, image_kind::iff},
    {"iff/ham8.iff", loadIffImage, image_kind::iff, 1},
    {"iff/meta_rgba.iff", loadIffImage, image_kind::iff},
    {"pcx/ICONDOC.pcx", loadPcxImage, image_kind::pcx},
    {"pcx/16color.pcx", loadPcxImage, image_kind::pcx},
    {"pcx/bw.pcx", loadPcxImage, image_kind::pcx},
    {"pcx/indexed4.pcx", loadPcxImage, image_kind::pcx},
    {"pcx/indexed8.pcx", loadPcxImage, image_kind::pcx},
    {"pcx/mono.pcx", loadPcxImage, image_kind::pcx},
    {"pcx/rgb.pcx", loadPcxImage, image_kind::pcx},
    {"pcx/rgb-gimp-2.8.10.pcx", loadPcxImage, image_kind::pcx},
    {"pcx/ccbug_463951.pcx", loadPcxImage, image_kind::pcx},
    {"tim/testcard_idx4.tim", loadTimImage, image_kind::tim, 1},
    {"tim/testcard_idx8.tim", loadTimImage, image_kind::tim, 1},
    {"tim/testcard_rgb16.tim", loadTimImage, image_kind::tim, 1},
    {"tim/testcard_rgb24.tim", loadTimImage, image_kind::tim},
};

}  // namespace

TEST(IffPcxTimCorpus, FilesInOurFormatsMatchTheirPictures) {
  struct stat s;
  if (stat(folder.c_str(), &s) != 0) GTEST_SKIP() << "no corpus at " << folder;
  if (!haveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  for (const Good& g : goodFiles) EXPECT_EQ(differingPixels(g.name, g.load, g.kind, g.tolerance), 0) << g.name;
}

// Files that our rules show differently from their PNG, with the diagnostics that say why.
TEST(IffPcxTimCorpus, KnownDeparturesReportTheirCause) {
  struct stat s;
  if (stat(folder.c_str(), &s) != 0) GTEST_SKIP() << "no corpus at " << folder;
  struct Case {
    const char* name;
    Loader load;
    ImageKind kind;
    std::vector<DiagnosticCode> codes;
    uint8_t pixelFormat;
  };
  const Case cases[] = {
      // An odd plane line (25 bytes) is reported but kept, as the data is laid out with it.
      {"pcx/16color.pcx", loadPcxImage, image_kind::pcx, {0x40000600u}, pixel_format::indexed4},
      // 320 × 200 at 2 bits takes the CGA palette from header byte 19, not the header triplets.
      {"pcx/CGA_FSD.pcx", loadPcxImage, image_kind::pcx, {0x40000602u, 0x40000605u}, pixel_format::indexed2},
      // Printing colours and per-line palette changes are skipped: planes without a palette show
      // as grey, pictures with PCHG keep their CMAP.
      {"iff/ps_testcard_cmyk.iff", loadIffImage, image_kind::iff, {0x4000050du}, pixel_format::grayscale8},
      {"iff/aga_pchg_amiga_16cl.iff", loadIffImage, image_kind::iff, {0x40000401u}, pixel_format::indexed4},
      {"iff/ocs_pchg_amiga_64cl.iff", loadIffImage, image_kind::iff, {0x40000401u}, pixel_format::indexed6},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = readFile(folder + c.name);
    ImageRecord record{};
    Collected collected;
    ASSERT_TRUE(c.load(&record, file.data(), file.data() + file.size(), &collected.sink)) << c.name;
    record.kind = c.kind;
    EXPECT_EQ(collected.codes(), c.codes) << c.name;
    EXPECT_EQ(imagePageInfo(&record, 0).pixelFormat, c.pixelFormat) << c.name;
    imageFree(&record);
  }
}

// Everything else in the folder (deep, CMYK, PCHG, CD-i, RGBN and other IFF variants, PCX
// variants) loads and renders every page, or is rejected with an error.
TEST(IffPcxTimCorpus, OtherFilesLoadOrAreRejectedCleanly) {
  struct stat s;
  if (stat(folder.c_str(), &s) != 0) GTEST_SKIP() << "no corpus at " << folder;
  struct Folder {
    const char* name;
    const char* extension;
    Loader load;
    ImageKind kind;
  };
  const Folder folders[] = {{"iff", ".iff", loadIffImage, image_kind::iff},
                            {"pcx", ".pcx", loadPcxImage, image_kind::pcx},
                            {"tim", ".tim", loadTimImage, image_kind::tim}};
  uint32_t seen = 0;
  for (const Folder& f : folders) {
    std::string list = "ls '" + folder + f.name + "'";
    FILE* pipe = popen(list.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
      std::string name(line);
      name.erase(name.find_last_not_of("\r\n") + 1);
      if (name.size() < 4 || name.substr(name.size() - 4) != f.extension) continue;
      std::vector<uint8_t> file = readFile(folder + f.name + "/" + name);
      ImageRecord record{};
      Collected collected;
      bool ok = f.load(&record, file.data(), file.data() + file.size(), &collected.sink);
      ++seen;
      if (!ok) {
        ASSERT_FALSE(collected.codes().empty()) << name;
        EXPECT_TRUE(diag::isError(collected.codes().back()) || collected.codes().back() == diag::outOfMemory) << name;
        continue;
      }
      record.kind = f.kind;
      for (uint32_t page = 0; page < imagePageCount(&record); ++page) {
        ImagePageInfo info = imagePageInfo(&record, page);
        std::vector<uint32_t> pixels(uint64_t(info.width) * info.height + 1);
        imageRenderPage(&record, page, pixels.data(), pixels.size(), nullptr);
      }
      imageFree(&record);
    }
    pclose(pipe);
  }
  EXPECT_GT(seen, 50u);
}
namespace {

// A decoder nobody here wrote (netpbm's ilbmtoppm and pcxtoppm): its P6 output as opaque
// display pixels, top row first.
bool toolPixels(const std::string& tool, const std::string& input, uint32_t* width, uint32_t* height,
                std::vector<uint32_t>* pixels) {
  char dir[] = "/tmp/plimm-corpus-XXXXXX";
  if (!mkdtemp(dir)) return false;
  std::string ppm = std::string(dir) + "/tool.ppm";
  std::string command = tool + " '" + input + "' > '" + ppm + "' 2>/dev/null";
  bool ok = std::system(command.c_str()) == 0;
  std::vector<uint8_t> bytes = ok ? readFile(ppm) : std::vector<uint8_t>();
  std::remove(ppm.c_str());
  rmdir(dir);
  std::string text(bytes.begin(), bytes.end());
  std::istringstream header(text);
  std::string magic;
  uint32_t maxval = 0;
  if (!(header >> magic >> *width >> *height >> maxval) || magic != "P6" || maxval != 255) return false;
  size_t start = size_t(header.tellg()) + 1;
  if (bytes.size() < start + uint64_t(*width) * *height * 3) return false;
  pixels->resize(uint64_t(*width) * *height);
  const uint8_t* p = bytes.data() + start;
  for (uint64_t i = 0; i < pixels->size(); ++i, p += 3) (*pixels)[i] = 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
  return true;
}

}  // namespace

// Well-formed files agree with netpbm texel by texel (colour only: netpbm has no alpha). HAM
// pictures are left out: netpbm's HAM colours depart from the reference pictures, which the
// suite above matches exactly.
TEST(IffPcxTimCorpus, WellFormedFilesAgreeWithNetpbm) {
  struct stat s;
  if (stat(folder.c_str(), &s) != 0) GTEST_SKIP() << "no corpus at " << folder;
  if (std::system("command -v ilbmtoppm >/dev/null 2>&1 && command -v pcxtoppm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "netpbm is not installed";
  struct Case {
    const char* name;
    const char* tool;
    Loader load;
    ImageKind kind;
    uint32_t tolerance;
  };
  const Case cases[] = {
      {"iff/testcard_indexed1_amiga.iff", "ilbmtoppm", loadIffImage, image_kind::iff, 0},
      {"iff/testcard_indexed4_amiga.iff", "ilbmtoppm", loadIffImage, image_kind::iff, 0},
      {"iff/testcard_pbm.iff", "ilbmtoppm", loadIffImage, image_kind::iff, 0},
      {"iff/testcard_rlepbm.iff", "ilbmtoppm", loadIffImage, image_kind::iff, 0},
      {"iff/ps_testcard_rgb_amiga.iff", "ilbmtoppm", loadIffImage, image_kind::iff, 0},
      {"iff/ps_testcard_gray_amiga.iff", "ilbmtoppm", loadIffImage, image_kind::iff, 0},
      {"pcx/bw.pcx", "pcxtoppm", loadPcxImage, image_kind::pcx, 0},
      {"pcx/indexed4.pcx", "pcxtoppm", loadPcxImage, image_kind::pcx, 0},
      {"pcx/indexed8.pcx", "pcxtoppm", loadPcxImage, image_kind::pcx, 0},
      {"pcx/rgb.pcx", "pcxtoppm", loadPcxImage, image_kind::pcx, 0},
      {"pcx/mono.pcx", "pcxtoppm", loadPcxImage, image_kind::pcx, 0},
  };
  for (const Case& c : cases) {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> expected;
    ASSERT_TRUE(toolPixels(c.tool, folder + c.name, &width, &height, &expected)) << c.name;
    std::vector<uint8_t> file = readFile(folder + c.name);
    ImageRecord record{};
    ASSERT_TRUE(c.load(&record, file.data(), file.data() + file.size(), nullptr)) << c.name;
    record.kind = c.kind;
    ImagePageInfo info = imagePageInfo(&record, 0);
    ASSERT_EQ(info.width, width) << c.name;
    ASSERT_EQ(info.height, height) << c.name;
    std::vector<uint32_t> bottomUp(uint64_t(width) * height);
    imageRenderPage(&record, 0, bottomUp.data(), bottomUp.size(), nullptr);
    uint64_t differing = 0;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t have = bottomUp[uint64_t(height - 1 - y) * width + x];
        if ((have >> 24) == 0) continue;  // transparent here, opaque there
        if (channelDistance(have, expected[uint64_t(y) * width + x]) > c.tolerance) ++differing;
      }
    EXPECT_EQ(differing, 0u) << c.name;
    imageFree(&record);
  }
}
#endif  // _WIN32
