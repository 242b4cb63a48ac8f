// Real BMP, icon and cursor files made by other programs. The good files of the BMP suite
// must match their reference pictures texel for texel; the references (PNG) are turned into
// PAM by ImageMagick for the comparison, and the test skips when it is not installed.
#include <gtest/gtest.h>
#ifndef _WIN32  // the corpus runs with the native tests
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "formats/images/bmp_codes.h"
#include "formats/images/image_model.h"
#include "foundation/memory.h"
#include "formats/common/readers.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string corpus = PLIMM_CORPUS;
const std::string suite = corpus + "/bmp/bmpsuite";

using test_support::readFile;
using Recorder = test_support::RecordingSink;

// A file loaded as its signature says (BMP or icon/cursor), freed at the end.
struct Loaded {
  Bytes file;
  ImageRecord record{};
  bool ok = false;
  bool tried = false;
  explicit Loaded(const std::string& path, DiagnosticSink* sink) {
    if (!readFile(path, &file) || file.size() < 4) return;
    const uint8_t* first = file.data();
    const uint8_t* end = first + file.size();
    uint32_t head = uint32_t(first[0]) | uint32_t(first[1]) << 8 | uint32_t(first[2]) << 16 |
                    uint32_t(first[3]) << 24;
    if (head == 0x00010000u || head == 0x00020000u) {
      tried = true;
      ok = loadIconImage(&record, first, end, sink);
      if (ok) record.kind = image_kind::icon;
    } else if (first[0] == 'B' && first[1] == 'M') {
      tried = true;
      ok = loadBmpImage(&record, first, end, sink);
      if (ok) record.kind = image_kind::bmp;
    }
  }
  ~Loaded() {
    if (ok) imageFree(&record);
  }
  // Renders a page; empty when it fails or is refused.
  std::vector<uint32_t> render(uint32_t page, DiagnosticSink* sink) {
    ImagePageInfo info = imagePageInfo(&record, page);
    uint64_t capacity = 0;
    DisplayPixel* texels = allocatePageTexels(info, sink, &capacity);
    if (!texels) return {};
    std::vector<uint32_t> out;
    if (imageRenderPage(&record, page, texels, capacity, sink))
      out.assign(texels, texels + uint64_t(info.width) * info.height);
    processFree(texels);
    return out;
  }
};

// A reference picture, top row first, as 0xAARRGGBB.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> texels;
};

std::string converter() {
  if (access("/usr/bin/convert", X_OK) == 0) return "/usr/bin/convert";
  return "convert";
}

bool readPam(const std::string& path, Picture* picture) {
  Bytes bytes;
  if (!readFile(path, &bytes)) return false;
  std::string text(bytes.begin(), bytes.end());
  size_t headerEnd = text.find("ENDHDR\n");
  if (text.compare(0, 3, "P7\n") != 0 || headerEnd == std::string::npos) return false;
  std::istringstream header(text.substr(3, headerEnd - 3));
  std::string key;
  uint32_t depth = 0, maxval = 0;
  while (header >> key) {
    if (key == "WIDTH") header >> picture->width;
    else if (key == "HEIGHT") header >> picture->height;
    else if (key == "DEPTH") header >> depth;
    else if (key == "MAXVAL") header >> maxval;
    else if (key == "TUPLTYPE") header >> key;
  }
  if (maxval != 255 || depth < 1 || depth > 4) return false;
  size_t at = headerEnd + 7;
  uint64_t count = uint64_t(picture->width) * picture->height;
  if (bytes.size() - at < count * depth) return false;
  picture->texels.resize(count);
  for (uint64_t i = 0; i < count; ++i, at += depth) {
    const uint8_t* p = &bytes[at];
    uint32_t r = p[0], g = depth >= 3 ? p[1] : p[0], b = depth >= 3 ? p[2] : p[0];
    uint32_t a = depth == 4 ? p[3] : depth == 2 ? p[1] : 255;
    picture->texels[i] = a << 24 | r << 16 | g << 8 | b;
  }
  return true;
}

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/bmp-corpus-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~TempFolder() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool convertReference(const std::string& png, const std::string& folder, Picture* picture) {
  std::string out = folder + "/ref.pam";
  std::remove(out.c_str());
  std::string command = converter() + " '" + png + "' -depth 8 pam:'" + out + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  return readPam(out, picture);
}

// Rows of the suite's description page: a file ("g/pal8.bmp") and the references shown for it.
struct SuiteRow {
  std::string file;
  std::vector<std::string> references;
};

std::vector<SuiteRow> suiteRows() {
  Bytes html;
  std::vector<SuiteRow> rows;
  if (!readFile(suite + "/html/bmpsuite.html", &html)) return rows;
  std::string text(html.begin(), html.end());
  size_t at = 0;
  while ((at = text.find("<tr>", at)) != std::string::npos) {
    size_t end = text.find("</tr>", at);
    if (end == std::string::npos) break;
    std::string row = text.substr(at, end - at);
    at = end;
    size_t cell = row.find("<td");
    size_t open = row.find('>', cell);
    size_t close = row.find("</td>", open);
    if (cell == std::string::npos || open == std::string::npos || close == std::string::npos) continue;
    SuiteRow r;
    r.file = row.substr(open + 1, close - open - 1);
    // Every <img ...> tag, its attributes in any order ("<img class=b src=...>" too).
    for (size_t img = row.find("<img "); img != std::string::npos; img = row.find("<img ", img + 1)) {
      size_t tagEnd = row.find('>', img);
      size_t src = row.find("src=\"", img);
      if (src == std::string::npos || src > tagEnd) continue;
      size_t q = row.find('"', src + 5);
      std::string name = row.substr(src + 5, q - src - 5);
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) r.references.push_back(name);
    }
    if (r.file.size() > 4 && r.file.compare(r.file.size() - 4, 4, ".bmp") == 0) rows.push_back(r);
  }
  return rows;
}

// Channel widths (red, green, blue, alpha) of a bit-field file whose reference scales each
// channel value v of w bits to round(v × 255 / (2^w − 1)), while the decoder widens channels
// below 8 bits by repeating their bits and keeps the top 8 bits of wider ones. A texel agrees
// when one channel value explains both. A width of 0 compares the channel exactly.
struct ScaledChannels {
  const char* file;
  uint8_t bits[4];
};
constexpr ScaledChannels scaledFiles[] = {
    {"q/rgb16-3103.bmp", {3, 10, 3, 0}},   {"q/rgb16faketrns.bmp", {5, 5, 5, 0}},
    {"q/rgb32-111110.bmp", {11, 11, 10, 0}}, {"q/rgba16-5551.bmp", {5, 5, 5, 1}},
    {"q/rgba32-1010102.bmp", {10, 10, 10, 2}},
};

const ScaledChannels* scaledOf(const std::string& file) {
  for (const ScaledChannels& s : scaledFiles)
    if (file == s.file) return &s;
  return nullptr;
}

uint32_t scaledLevel(uint64_t level, uint32_t bits) {
  uint64_t top = (uint64_t(1) << bits) - 1;
  return uint32_t((2 * level * 255 + top) / (2 * top));  // the nearest integer (top is odd: no ties)
}

bool channelAgrees(uint32_t ours, uint32_t theirs, uint32_t bits) {
  if (bits == 0) return ours == theirs;
  if (bits < 8) {
    uint32_t level = ours >> (8 - bits);
    uint32_t widened = 0;
    for (int32_t at = 8 - int32_t(bits); at > -int32_t(bits); at -= int32_t(bits))
      widened |= at >= 0 ? level << at : level >> -at;
    return (widened & 0xFF) == ours && scaledLevel(level, bits) == theirs;
  }
  uint64_t lowest = uint64_t(ours) << (bits - 8), highest = lowest + (uint64_t(1) << (bits - 8)) - 1;
  return scaledLevel(lowest, bits) <= theirs && theirs <= scaledLevel(highest, bits);
}

bool texelAgrees(uint32_t ours, uint32_t theirs, const ScaledChannels* scaled) {
  if (!scaled) return ours == theirs;
  const uint32_t shifts[4] = {16, 8, 0, 24};
  for (int c = 0; c < 4; ++c)
    if (!channelAgrees((ours >> shifts[c]) & 0xFF, (theirs >> shifts[c]) & 0xFF, scaled->bits[c])) return false;
  return true;
}

// Differences between a rendered page (bottom row first) and a reference (top row first);
// colours of fully transparent texels do not count.
uint64_t differences(const std::vector<uint32_t>& bottomUp, uint32_t width, uint32_t height,
                     const Picture& reference, uint32_t* first = nullptr, uint32_t* expected = nullptr,
                     const ScaledChannels* scaled = nullptr) {
  if (reference.width != width || reference.height != height || bottomUp.size() != uint64_t(width) * height)
    return UINT64_MAX;
  uint64_t count = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t ours = bottomUp[uint64_t(height - 1 - y) * width + x];
      uint32_t theirs = reference.texels[uint64_t(y) * width + x];
      bool same = (ours >> 24) == 0 && (theirs >> 24) == 0 ? true : texelAgrees(ours, theirs, scaled);
      if (!same && count++ == 0 && first) {
        *first = ours;
        *expected = theirs;
      }
    }
  return count;
}

// Channel widths of the good 16-bit files. Their references scale each channel value by
// 255 / (2^bits - 1) and round; the decoder widens by repeating the bits from the top. The
// reference is turned into the channel values it stands for and widened the decoder's way.
struct ChannelWidths {
  const char* file;
  uint32_t red, green, blue;
};
constexpr ChannelWidths widenedFiles[] = {
    {"g/rgb16.bmp", 5, 5, 5}, {"g/rgb16bfdef.bmp", 5, 5, 5}, {"g/rgb16-565.bmp", 5, 6, 5}, {"g/rgb16-565pal.bmp", 5, 6, 5}};

uint32_t widenByRepeating(uint32_t v, uint32_t bits) {
  uint32_t out = 0;
  for (int32_t at = 8 - int32_t(bits); at > -int32_t(bits); at -= int32_t(bits)) out |= at >= 0 ? v << at : v >> -at;
  return out & 0xFF;
}

// False when a reference channel is not a scaled value of that width.
bool widenReference(Picture* picture, const ChannelWidths& widths) {
  const uint32_t bits[3] = {widths.red, widths.green, widths.blue};
  for (uint32_t& texel : picture->texels) {
    uint32_t out = texel & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      uint32_t shift = 16 - 8 * c, top = (1u << bits[c]) - 1;
      uint32_t value = (texel >> shift) & 0xFF;
      uint32_t level = (value * top + 127) / 255;
      if ((level * 255 + top / 2) / top != value) return false;
      out |= widenByRepeating(level, bits[c]) << shift;
    }
    texel = out;
  }
  return true;
}

const ChannelWidths* widthsOf(const std::string& file) {
  for (const ChannelWidths& w : widenedFiles)
    if (file == w.file) return &w;
  return nullptr;
}

// 1 when the page matches one of the references, 0 when none, -1 without references;
// `detail` tells how far each one is.
int8_t matchReferences(Loaded& image, const std::vector<std::string>& references, const std::string& folder,
                       std::string* detail, const ChannelWidths* widths = nullptr,
                       const ScaledChannels* scaled = nullptr) {
  if (references.empty()) return -1;
  ImagePageInfo info = imagePageInfo(&image.record, 0);
  std::vector<uint32_t> texels = image.render(0, nullptr);
  int8_t matched = 0;
  for (const std::string& reference : references) {
    Picture picture;
    if (!convertReference(suite + "/html/" + reference, folder, &picture)) {
      *detail += " " + reference + ": not converted";
      continue;
    }
    if (widths && !widenReference(&picture, *widths)) {
      *detail += " " + reference + ": not a picture of those channel widths";
      continue;
    }
    uint32_t ours = 0, theirs = 0;
    uint64_t diff = differences(texels, info.width, info.height, picture, &ours, &theirs, scaled);
    if (diff == 0) matched = 1;
    char text[160];
    snprintf(text, sizeof text, " %s: %llu texels differ (first ours %08X, reference %08X)", reference.c_str(),
             (unsigned long long)diff, ours, theirs);
    *detail += text;
  }
  return matched;
}

const SuiteRow* findRow(const std::vector<SuiteRow>& rows, const std::string& file) {
  for (const SuiteRow& row : rows)
    if (row.file == file) return &row;
  return nullptr;
}

bool suiteAvailable() { return access((suite + "/html/bmpsuite.html").c_str(), R_OK) == 0; }

TEST(BmpCorpus, GoodFilesMatchTheirReferences) {
  if (!suiteAvailable()) GTEST_SKIP() << "no corpus";
  TempFolder temp;
  Picture probe;
  if (temp.path().empty() || !convertReference(suite + "/html/pal8.png", temp.path(), &probe))
    GTEST_SKIP() << "ImageMagick is not installed";
  uint32_t compared = 0;
  for (const SuiteRow& row : suiteRows()) {
    if (row.file.compare(0, 2, "g/") != 0 || row.references.empty()) continue;
    Recorder recorder;
    Loaded image(suite + "/" + row.file, &recorder.sink);
    ASSERT_TRUE(image.ok) << row.file;
    std::string detail;
    int8_t matched = matchReferences(image, row.references, temp.path(), &detail, widthsOf(row.file));
    EXPECT_EQ(matched, 1) << row.file << detail;
    ++compared;
  }
  EXPECT_GE(compared, 27u);
}

// The questionable files: what the decoder's rules make of each.
struct Questionable {
  const char* file;
  bool loads;
  std::vector<DiagnosticCode> loadCodes;
  std::vector<DiagnosticCode> renderCodes;
  int8_t reference;  // 1: matches a reference picture, 0: matches none, -1: the suite shows none
};

TEST(BmpCorpus, QuestionableFilesFollowTheRules) {
  if (!suiteAvailable()) GTEST_SKIP() << "no corpus";
  TempFolder temp;
  Picture probe;
  bool canCompare = !temp.path().empty() && convertReference(suite + "/html/pal8.png", temp.path(), &probe);
  std::vector<SuiteRow> rows = suiteRows();
  using namespace bmp_code;
  const Questionable cases[] = {
      {"pal1huffmsb.bmp", true, {}, {t4TooManyLines}, 1},
      {"pal1p1.bmp", true, {}, {}, 1},
      {"pal2.bmp", true, {}, {}, 1},
      {"pal2color.bmp", true, {}, {}, 1},
      {"pal4rlecut.bmp", true, {}, {}, 1},
      {"pal4rletrns.bmp", true, {}, {}, 1},
      {"pal8offs.bmp", true, {}, {}, 1},
      {"pal8os2-hs.bmp", true, {}, {}, 1},
      {"pal8os2-sz.bmp", true, {}, {}, 1},
      {"pal8os2sp.bmp", true, {}, {}, 1},
      {"pal8os2v2-16.bmp", true, {}, {}, 1},
      {"pal8os2v2-40sz.bmp", true, {}, {}, 1},
      {"pal8os2v2-sz.bmp", true, {}, {}, 1},
      {"pal8os2v2.bmp", true, {}, {}, 1},
      {"pal8oversizepal.bmp", true, {tooManyColors}, {}, 1},
      {"pal8rlecut.bmp", true, {}, {}, 1},
      {"pal8rletrns.bmp", true, {}, {}, 1},
      {"rgb16-231.bmp", true, {}, {}, 1},
      {"rgb16-3103.bmp", true, {}, {}, 1},  // channels widened by repeating bits (scaledFiles)
      {"rgb16faketrns.bmp", true, {}, {}, 1},  // bit 15 set: alpha by the 16-bit rule, as the second reference shows
      {"rgb24jpeg.bmp", false, {jpegPngUnsupported}, {}, -1},
      {"rgb24largepal.bmp", true, {paddingNotZero}, {}, 1},
      {"rgb24lprof.bmp", true, {}, {}, 1},
      {"rgb24png.bmp", false, {jpegPngUnsupported}, {}, -1},
      {"rgb24prof.bmp", true, {}, {}, 1},
      {"rgb24prof2.bmp", true, {}, {}, 0},  // colour profiles are not applied
      {"rgb24rle24.bmp", true, {}, {}, 1},
      {"rgb32-111110.bmp", true, {}, {}, 1},  // 10- and 11-bit channels keep their top 8 bits (scaledFiles)
      // Wide channels keep their top 8 bits; the reference shows the source picture, which some
      // stored levels exceed by one after that cut (18-bit green 33825 keeps 33, the reference 32).
      {"rgb32-7187.bmp", true, {}, {}, 0},
      {"rgb32-xbgr.bmp", true, {}, {}, 1},
      {"rgb32fakealpha.bmp", true, {}, {}, 1},  // non-zero fourth bytes make the alpha channel: the second reference
      {"rgb32h52.bmp", true, {}, {}, 1},
      {"rgba16-1924.bmp", true, {}, {}, 1},
      {"rgba16-4444.bmp", true, {}, {}, 1},
      {"rgba16-5551.bmp", true, {}, {}, 1},
      {"rgba32-1.bmp", true, {}, {}, 1},
      {"rgba32-1010102.bmp", true, {}, {}, 1},
      {"rgba32-2.bmp", true, {}, {}, 1},
      {"rgba32-61754.bmp", true, {}, {}, 0},  // as rgb32-7187.bmp
      {"rgba32-81284.bmp", true, {}, {}, 0},  // as rgb32-7187.bmp
      {"rgba32abf.bmp", true, {}, {}, 1},
      {"rgba32h56.bmp", true, {}, {}, 1},
      {"rgba64.bmp", false, {badColorDepth}, {}, -1},
  };
  for (const Questionable& c : cases) {
    Recorder load;
    Loaded image(suite + "/q/" + c.file, &load.sink);
    EXPECT_EQ(image.ok, c.loads) << c.file;
    EXPECT_EQ(load.codes(), c.loadCodes) << c.file;
    if (!image.ok) continue;
    Recorder render;
    std::vector<uint32_t> texels = image.render(0, &render.sink);
    EXPECT_FALSE(texels.empty()) << c.file;
    EXPECT_EQ(render.codes(), c.renderCodes) << c.file;
    const SuiteRow* row = findRow(rows, std::string("q/") + c.file);
    if (!canCompare || !row) continue;
    std::string detail;
    EXPECT_EQ(matchReferences(image, row->references, temp.path(), &detail, nullptr, scaledOf(row->file)), c.reference)
        << c.file << detail;
  }
}

// The bad files: most end with an error or a warning; five break nothing that the decoder
// checks (pixel density, the file size field, an index past the colour table, which shows
// transparent black, and 8-8-0 bit fields) and load without a word.
TEST(BmpCorpus, BadFilesEndWithDiagnostics) {
  if (!suiteAvailable()) GTEST_SKIP() << "no corpus";
  using namespace bmp_code;
  const Questionable cases[] = {
      {"badbitcount.bmp", false, {badColorDepth}, {}, -1},
      {"badbitssize.bmp", true, {imageSizeDiffers}, {}, -1},
      {"baddens1.bmp", true, {}, {}, -1},
      {"baddens2.bmp", true, {}, {}, -1},
      {"badfilesize.bmp", true, {}, {}, -1},
      {"badheadersize.bmp", false, {badVersion}, {}, -1},
      {"badpalettesize.bmp", false, {tooManyColors, offsetDoesNotFit, endInPixels}, {}, -1},
      {"badplanes.bmp", true, {nonPlanar}, {}, -1},
      {"badrle.bmp", true, {}, {rleTooManyPixels}, -1},
      {"badrle4.bmp", true, {}, {rleTooManyPixels}, -1},
      {"badrle4bis.bmp", true, {}, {rleTooManyPixels}, -1},
      {"badrle4ter.bmp", true, {}, {rleTooManyPixels}, -1},
      {"badrlebis.bmp", true, {}, {rleTooManyPixels}, -1},
      {"badrleter.bmp", true, {}, {rleTooManyPixels}, -1},
      {"badwidth.bmp", false, {imageSizeDiffers, endInPixels}, {}, -1},
      {"pal8badindex.bmp", true, {}, {}, -1},
      {"reallybig.bmp", false, {imageSizeDiffers, endInPixels}, {}, -1},
      {"rgb16-880.bmp", true, {}, {}, -1},
      {"rletopdown.bmp", true, {topDownRle}, {}, -1},
      {"shortfile.bmp", false, {endInPixels}, {}, -1},
  };
  for (const Questionable& c : cases) {
    Recorder load;
    Loaded image(suite + "/b/" + c.file, &load.sink);
    ASSERT_TRUE(image.tried) << c.file;
    EXPECT_EQ(image.ok, c.loads) << c.file;
    EXPECT_EQ(load.codes(), c.loadCodes) << c.file;
    if (!image.ok) continue;
    Recorder render;
    EXPECT_FALSE(image.render(0, &render.sink).empty()) << c.file;
    EXPECT_EQ(render.codes(), c.renderCodes) << c.file;
  }
}

// Well-formed files of the imaging library's tests: page 0 matches ImageMagick's picture
// of the first image. Icons whose AND mask hides pixels are left out: the mask is not applied.
TEST(BmpCorpus, PillowFilesAgreeWithImageMagick) {
  std::string folder = corpus + "/bmp/pillow";
  if (access(folder.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  TempFolder temp;
  Picture probe;
  if (temp.path().empty() || !convertReference(suite + "/html/pal8.png", temp.path(), &probe))
    GTEST_SKIP() << "ImageMagick is not installed";
  const char* names[] = {"hopper.bmp", "hopper_rle8.bmp", "hopper_rle8_grayscale.bmp", "hopper_rle8_row_overflow.bmp",
                         "hopper_emboss.bmp", "hopper_emboss_more.bmp", "rgb32bf-abgr.bmp", "rgb32bf-rgba.bmp",
                         "hopper.ico", "hopper_256x256.ico", "black_and_white.ico", "deerstalker.cur", "python.ico"};
  for (const char* name : names) {
    Loaded image(folder + "/" + name, nullptr);
    ASSERT_TRUE(image.ok) << name;
    Picture picture;
    ASSERT_TRUE(convertReference(folder + "/" + name + "[0]", temp.path(), &picture)) << name;
    ImagePageInfo info = imagePageInfo(&image.record, 0);
    uint32_t ours = 0, theirs = 0;
    EXPECT_EQ(differences(image.render(0, nullptr), info.width, info.height, picture, &ours, &theirs), 0u)
        << name << std::hex << " ours " << ours << " theirs " << theirs;
  }
}

// CCITT T.4 coding from an encoder nobody here wrote: ImageMagick writes a bilevel picture
// with runs of every kind (terminating, make-up and extended make-up codes of both colours)
// as a fax-coded TIFF; its strip, wrapped in an OS/2 bitmap, must decode to the same picture.
uint32_t tiffValue(const Bytes& tiff, uint64_t at, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t(tiff[at + i]) << (8 * i);
  return v;
}

TEST(BmpCorpus, CcittT4FromImageMagick) {
  TempFolder temp;
  Picture probe;
  if (!suiteAvailable() || temp.path().empty() || !convertReference(suite + "/html/pal8.png", temp.path(), &probe))
    GTEST_SKIP() << "ImageMagick is not installed";
  constexpr uint32_t width = 2600, height = 12;
  const uint32_t runs[] = {1, 2, 3, 5, 8, 13, 30, 63, 64, 65, 127, 200, 640, 1000, 1729, 1800, 2000, 2561, 2600};
  std::vector<uint8_t> black(uint64_t(width) * height);
  uint32_t seed = 7;
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t x = 0, colour = 0;
    while (x < width) {
      seed = seed * 1103515245u + 12345u;
      uint32_t n = runs[(seed >> 16) % (sizeof runs / sizeof runs[0])];
      for (uint32_t k = 0; k < n && x < width; ++k) black[uint64_t(y) * width + x++] = uint8_t(colour);
      colour ^= 1;
    }
  }
  std::string pbm = temp.path() + "/runs.pbm", tif = temp.path() + "/runs.tif";
  {
    std::ofstream out(pbm, std::ios::binary);
    out << "P4\n" << width << " " << height << "\n";
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; x += 8) {
        uint8_t byte = 0;
        for (uint32_t k = 0; k < 8 && x + k < width; ++k) byte |= uint8_t(black[uint64_t(y) * width + x + k] << (7 - k));
        out.put(char(byte));
      }
  }
  std::string command = converter() + " '" + pbm + "' -compress Fax -define tiff:rows-per-strip=" +
                        std::to_string(height) + " '" + tif + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Bytes tiff;
  ASSERT_TRUE(readFile(tif, &tiff));
  ASSERT_GE(tiff.size(), 8u);
  ASSERT_EQ(tiff[0], 'I');  // little-endian, as ImageMagick writes here
  uint32_t ifd = tiffValue(tiff, 4, 4), stripOffset = 0, stripBytes = 0, options = 0, fillOrder = 1;
  uint32_t entries = tiffValue(tiff, ifd, 2);
  for (uint32_t i = 0; i < entries; ++i) {
    uint64_t at = ifd + 2 + 12 * uint64_t(i);
    uint32_t tag = tiffValue(tiff, at, 2), type = tiffValue(tiff, at + 2, 2);
    uint32_t value = tiffValue(tiff, at + 8, type == 3 ? 2 : 4);
    if (tag == 273) stripOffset = value;
    if (tag == 279) stripBytes = value;
    if (tag == 292) options = value;
    if (tag == 266) fillOrder = value;
  }
  ASSERT_EQ(options & 3u, 0u);  // one-dimensional, no uncompressed mode (fill bits before EOLs are fine)
  ASSERT_EQ(fillOrder, 1u);
  ASSERT_LE(uint64_t(stripOffset) + stripBytes, tiff.size());

  Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 86, 0, 0, 0};
  Bytes header(64, 0);
  header[0] = 64;
  auto set = [&](uint32_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) header[at + k] = uint8_t(v >> (8 * k));
  };
  set(4, width);
  set(8, height);
  set(12, 1 | 1 << 16);  // planes, bit count
  set(16, 3);            // Huffman 1D
  set(20, stripBytes);
  file.insert(file.end(), header.begin(), header.end());
  for (uint8_t b : {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}) file.push_back(b);
  file.insert(file.end(), tiff.begin() + stripOffset, tiff.begin() + stripOffset + stripBytes);

  ImageRecord record{};
  Recorder recorder;
  ASSERT_TRUE(loadBmpImage(&record, file.data(), file.data() + file.size(), &recorder.sink));
  record.kind = image_kind::bmp;
  std::vector<uint32_t> texels(uint64_t(width) * height);
  ASSERT_TRUE(imageRenderPage(&record, 0, texels.data(), texels.size(), &recorder.sink));
  // The strip has an EOL before every line and no return-to-control sequence after the last.
  EXPECT_TRUE(recorder.codes().empty());
  uint64_t wrong = 0;
  for (uint64_t i = 0; i < texels.size(); ++i) wrong += texels[i] != (black[i] ? 0xFF000000u : 0xFFFFFFFFu);
  EXPECT_EQ(wrong, 0u);
  imageFree(&record);
}

// Files from an imaging library's tests, fuzzer finds and a decompression bomb among them:
// each loads or fails as listed, each page renders (+) or is refused (-), with exactly the
// reports listed.
TEST(BmpCorpus, PillowFilesLoadOrFailAsListed) {
  std::string folder = corpus + "/bmp/pillow";
  if (access(folder.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  using namespace bmp_code;
  struct Case {
    const char* name;
    const char* outcome;  // "loads", "fails", or "not ours" (no BMP or icon signature)
    const char* pages;    // per page: + rendered, - refused
    std::vector<DiagnosticCode> codes;
  };
  const Case cases[] = {
      {"black_and_white.ico", "loads", "+", {}},
      {"clipboard.dib", "not ours", "", {}},  // a bare DIB without the file header
      {"decompression_bomb.ico", "fails", "", {oddIconHeight}},
      {"deerstalker.cur", "loads", "+", {imageSizeDiffers}},
      {"hopper.bmp", "loads", "+", {}},
      {"hopper.ico", "loads", "+", {}},
      {"hopper_256x256.ico", "loads", "+", {}},
      {"hopper_draw.ico", "loads", "-", {jpegPngUnsupported}},  // a PNG entry
      {"hopper_emboss.bmp", "loads", "+", {}},
      {"hopper_emboss_more.bmp", "loads", "+", {}},
      {"hopper_mask.ico", "loads", "+", {}},
      {"hopper_rle8.bmp", "loads", "+", {}},
      {"hopper_rle8_grayscale.bmp", "loads", "+", {unknownColorSpace}},
      {"hopper_rle8_row_overflow.bmp", "loads", "+", {rleTooManyPixels}},
      {"hopper_unexpected.ico", "loads", "+", {}},
      {"l2rgb_read.bmp", "fails", "", {offsetDoesNotFit, nonPlanar, imageSizeDiffers, endInPalette}},
      {"mask_1.cur", "fails", "", {icon_code::badDataSize}},
      {"mask_L.cur", "fails", "", {icon_code::badDataSize}},
      {"mmap_error.bmp", "fails", "", {offsetDoesNotFit, endInPixels}},
      {"no_cursors.cur", "fails", "", {icon_code::fileTooShort}},
      {"pillow.ico", "loads", "-++++", {jpegPngUnsupported}},
      {"python.ico", "loads", "+++", {imageSizeDiffers, imageSizeDiffers, imageSizeDiffers}},
      {"rgb32bf-abgr.bmp", "loads", "+", {}},
      {"rgb32bf-rgba.bmp", "loads", "+", {}},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    Loaded image(folder + "/" + c.name, &recorder.sink);
    std::string pages;
    if (image.ok)
      for (uint32_t page = 0; page < imagePageCount(&image.record); ++page)
        pages += image.render(page, &recorder.sink).empty() ? '-' : '+';
    EXPECT_STREQ(image.ok ? "loads" : image.tried ? "fails" : "not ours", c.outcome) << c.name;
    EXPECT_EQ(pages, c.pages) << c.name;
    EXPECT_EQ(recorder.codes(), c.codes) << c.name;
  }
}

}  // namespace
#endif
