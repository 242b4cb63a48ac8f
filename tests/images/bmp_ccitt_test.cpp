// One-dimensional CCITT T.4 (Huffman 1D) in OS/2 bitmaps: codes, lines, overruns and ends.
#include <gtest/gtest.h>
#include <string>
#include "bmp_test_support.h"

using namespace bmp_test;

namespace {

// Opaque white and opaque black, as render returns them.
constexpr uint32_t W = 0xFFFFFFFFu, B = 0xFF000000u;
const std::string eol = "000000000001";

// Bits written as text ("0011" ...), packed most significant bit first, zero-padded.
Bytes packBits(const std::string& bits) {
  // Rounds up to whole bytes: the 12 bits of an EOL take 2 bytes, and the last 4 bits stay zero.
  Bytes out((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') out[i / 8] |= uint8_t(0x80 >> (i % 8));
  return out;
}

// Wraps coded lines in a bitmap with a 64-byte OS/2 header, where compression 3 means Huffman 1D;
// in a Windows header the same number means bit fields. Palette entry 0 is white and entry 1
// black. The image size is the length of the coded data, since it cannot be worked out from width
// and height.
Bytes huffmanFile(uint32_t width, int32_t height, const Bytes& data) {
  Info info;
  info.headerSize = 64;
  info.width = width;
  info.height = height;
  info.bits = 1;
  info.compression = 3;
  info.imageSize = uint32_t(data.size());
  Bytes dib = dibHeader(info);
  putQuad(dib, 0x00FFFFFFu);
  putQuad(dib, 0);
  size_t at = dib.size();
  append(dib, data);
  return bmpFile(dib, at);
}

struct T4Case {
  const char* name;
  uint32_t width;
  int32_t height;
  std::string bits;
  bool rendered;
  std::vector<uint32_t> texels;  // bottom row first
  std::vector<DiagnosticCode> codes;
};

// White codes: 0 "00110101", 1 "000111", 2 "0111", 3 "1000", 4 "1011"; make-up 64 "11011".
// Black codes: 0 "0000110111", 1 "010", 2 "11", 3 "10", 4 "011"; make-up 64 "0000001111".
TEST(BmpCcitt, Lines) {
  using namespace bmp_code;
  // Runs alternate, starting with white, so a line that begins black opens with a white run of 0:
  // in the first case 0 + 3 + 1 gives B B B W. In the second, white 1 and black 4 make 5 pixels
  // for a width of 3, so the black run is cut to 2 with a warning. The garbage is one zero short
  // of an EOL; the line it replaces stays white. Data that ends before any run was read (4 fill
  // bits and an EOL, exactly 2 bytes) fails instead of giving a white picture.
  const T4Case cases[] = {
      {"two lines after an opening EOL", 4, 2, eol + "0111" + "11" + eol + "00110101" + "10" + "000111", true,
       {W, W, B, B, B, B, B, W}, {}},
      {"a black run past the line is cut", 3, 1, eol + "000111" + "011", true, {W, B, B}, {t4LineOverrun}},
      {"a white run past the line raises nothing", 3, 1, eol + "1011" + "00", true, {W, W, W}, {}},
      {"make-up and terminating codes add up", 66, 1, eol + "11011" + "0111", true, std::vector<uint32_t>(66, W), {}},
      {"an EOL beyond the last line", 2, 1, eol + "0111" + eol + "000111" + eol, true, {W, W}, {t4TooManyLines}},
      {"garbage ends the picture", 2, 2, eol + "0111" + eol + "00000000001" + "11", true, {W, W, W, W},
       {t4UnexpectedEnd}},
      {"lines missing at the end of the data", 2, 2, eol + "0111" + "0000", true, {W, W, W, W}, {t4UnexpectedEnd}},
      {"data used up on a code boundary", 2, 1, "0000" + eol, false, {}, {endInPixels}},
      {"a complete picture whose data ends on a byte boundary", 4, 1, eol + "1011", true, {W, W, W, W}, {}},
  };
  for (const T4Case& c : cases) {
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(huffmanFile(c.width, c.height, packBits(c.bits)), &sink.sink);
    ASSERT_TRUE(bmp.ok) << c.name;
    // Loading raises nothing, since the coded lines are only decoded by render. The codes compared
    // at the end therefore all come from rendering.
    ASSERT_TRUE(sink.reports.empty()) << c.name;
    EXPECT_EQ(imagePageInfo(&bmp.record, 0).pixelFormat, pixel_format::monochrome);
    bool rendered = false;
    std::vector<uint32_t> texels = bmp.render(0, &sink.sink, &rendered);
    EXPECT_EQ(rendered, c.rendered) << c.name;
    if (c.rendered) {
      EXPECT_EQ(texels, c.texels) << c.name;
    }
    EXPECT_EQ(sink.codes(), c.codes) << c.name;
  }
}

TEST(BmpCcitt, EolFillsTheRestWhite) {
  // Line 0: white 1, black 1, EOL; line 1: white 0, black 2, then padding zeros.
  RecordingSink sink;
  LoadedBmp bmp;
  bmp.load(huffmanFile(4, 2, packBits(eol + "000111" + "010" + eol + "00110101" + "11" + "0111")), &sink.sink);
  ASSERT_TRUE(bmp.ok);
  EXPECT_EQ(bmp.render(0, &sink.sink), (std::vector<uint32_t>{W, B, W, W, B, B, W, W}));
  EXPECT_TRUE(sink.reports.empty());
}

TEST(BmpCcitt, ExtendedMakeUpAndBlackMakeUp) {
  // One line of 1800 pixels: white 1792 ("00000001000") + 0, black 64 cut at the end.
  std::string bits = eol + "00000001000" + "00110101" + "0000001111" + "0000110111";
  RecordingSink sink;
  LoadedBmp bmp;
  bmp.load(huffmanFile(1800, 1, packBits(bits)), &sink.sink);
  ASSERT_TRUE(bmp.ok);
  std::vector<uint32_t> expected(1800, W);
  // The runs add up to 1792 + 64 = 1856 pixels. Only 8 of the 64 black ones fit into 1800, and
  // cutting the rest raises the overrun warning.
  for (uint32_t x = 1792; x < 1800; ++x) expected[x] = B;
  EXPECT_EQ(bmp.render(0, &sink.sink), expected);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::t4LineOverrun});
}

TEST(BmpCcitt, WarningsFailOnStop) {
  struct Case { uint32_t width; int32_t height; std::string bits; DiagnosticCode code; };
  // The same kinds of damage that are repaired when the sink lets decoding go on. In the last case
  // the picture is already complete when the bad code comes, yet it still counts as an unexpected
  // end.
  const Case cases[] = {
      {3, 1, eol + "000111" + "011", bmp_code::t4LineOverrun},
      {2, 1, eol + "0111" + eol + "0111", bmp_code::t4TooManyLines},
      {2, 2, eol + "0111" + "0000", bmp_code::t4UnexpectedEnd},
      {2, 1, eol + "0111" + "000000001", bmp_code::t4UnexpectedEnd},  // a complete picture, then garbage
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    sink.stopOn(c.code);
    LoadedBmp bmp;
    bmp.load(huffmanFile(c.width, c.height, packBits(c.bits)), &sink.sink);
    ASSERT_TRUE(bmp.ok);
    // Starts as true, so the check below passes only if render clears it.
    bool rendered = true;
    bmp.render(0, &sink.sink, &rendered);
    EXPECT_FALSE(rendered) << c.bits;
    // The warning is recorded once and nothing is raised after the stop.
    EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{c.code}) << c.bits;
  }
}

}  // namespace
