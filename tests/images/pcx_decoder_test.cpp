// PCX files built in code: header checks, run-length data, planes and depths, palette rules.
#include <gtest/gtest.h>
#include "formats/images/games/pcx_tim_codes.h"
#include "formats/images/games/pcx_tim_decoder.h"
#include "tests/images/iff_pcx_tim_wad_support.h"

using namespace game_test;

namespace {

// The defaults describe a valid run-length file of 4 × 2 pixels with 8 bits, so a test changes
// only what it is about. The maxima are inclusive (width = xmax − xmin + 1), and line is the byte
// count of one row of one plane.
struct Header {
  uint32_t version = 5, encoding = 1, bits = 8, planes = 1;
  int32_t xmin = 0, ymin = 0, xmax = 3, ymax = 1;
  uint32_t line = 4, paletteInfo = 1;
  std::vector<uint32_t> palette16;  // RGB colours for the header palette
};

// Writes the 128 header bytes without checking a value, so that tests can ask for bad ones. What
// is not set stays zero, which the padding tests rely on. At most 16 colours fit: they fill bytes
// 16 to 63, and a further one would run into the fields from byte 64 on.
Bytes pcxHeader(const Header& h) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = uint8_t(h.version);
  b[2] = uint8_t(h.encoding);
  b[3] = uint8_t(h.bits);
  // The coordinates are signed, and the cast keeps the two's complement bits: −32768 ends in
  // 0x8000.
  set16le(b, 4, uint32_t(h.xmin));
  set16le(b, 6, uint32_t(h.ymin));
  set16le(b, 8, uint32_t(h.xmax));
  set16le(b, 10, uint32_t(h.ymax));
  for (size_t i = 0; i < h.palette16.size(); ++i) {
    b[16 + 3 * i] = uint8_t(h.palette16[i] >> 16);
    b[17 + 3 * i] = uint8_t(h.palette16[i] >> 8);
    b[18 + 3 * i] = uint8_t(h.palette16[i]);
  }
  b[65] = uint8_t(h.planes);
  set16le(b, 66, h.line);
  set16le(b, 68, h.paletteInfo);
  return b;
}

// Run-length data for stored bytes: every byte of 192 or more, and repeats, as a run.
Bytes packRuns(const Bytes& data) {
  // The data is packed as one stream, so a run may cross from one row or plane into the next. {0,
  // 200, 200, 255, 7, 7, 7, 7} becomes 00, C2 C8, C1 FF, C4 07, seven bytes in all.
  Bytes out;
  for (size_t i = 0; i < data.size();) {
    // A run stops at 63 because the count has only the low six bits of its byte; 70 equal bytes
    // become a run of 63 and one of 7.
    size_t run = 1;
    while (i + run < data.size() && run < 63 && data[i + run] == data[i]) ++run;
    // A single byte of 192 or more still needs a run of one, because its two top bits would
    // otherwise make it read as a count.
    if (run > 1 || data[i] >= 192) {
      put8(out, 192 + uint32_t(run));
      put8(out, data[i]);
    } else {
      put8(out, data[i]);
    }
    i += run;
  }
  return out;
}

// The 769 bytes that end an 8-bit file: the marker 12 and 256 RGB triples. The function passed in
// maps an index to 0xRRGGBB.
Bytes vgaPalette(uint32_t (*colour)(uint32_t)) {
  Bytes b = {12};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = colour(i);
    put8(b, c >> 16);
    put8(b, c >> 8);
    put8(b, c);
  }
  return b;
}
// Gives every index its own colour, so a wrong index shows up as a wrong texel. Index 200 gives
// red 200, green 55 and blue 1400 & 255 = 120, which is 0xC83778.
uint32_t ramp(uint32_t i) { return i << 16 | (255 - i) << 8 | (i * 7 & 255); }

// Puts the palette directly behind the pixels, where the decoder expects it. The pixels must
// already include any padding of the rows; they are packed for every encoding other than 0, the
// invalid 2 included.
Bytes file8bit(const Bytes& pixels, const Header& h = {}) {
  Bytes f = pcxHeader(h);
  append(f, h.encoding ? packRuns(pixels) : pixels);
  append(f, vgaPalette(ramp));
  return f;
}

// Mixes the cases of the packer: a plain byte, a run of values above 192, a lone 255 and a run
// filling the second row. Packed it takes 7 bytes, so the whole default file has 128 + 7 + 769 =
// 904.
const Bytes pixels4x2 = {0, 200, 200, 255, 7, 7, 7, 7};

// Turns indices in top-down order into the opaque texels expected for a file that carries the ramp
// palette.
std::vector<uint32_t> ramped(const Bytes& indices) {
  std::vector<uint32_t> out;
  for (uint8_t i : indices) out.push_back(0xFF000000u | ramp(i));
  return out;
}

// Entries 3, 5 and 7 of the EGA colours, the three that go with the background in the
// low-intensity cyan set.
constexpr uint32_t egaCyan = 0xFF00AAAAu, egaMagenta = 0xFFAA00AAu, egaLightGrey = 0xFFAAAAAAu;

}  // namespace

TEST(PcxHeader, RejectsWhatCannotBeRead) {
  struct Case {
    Header header;
    // The size the file is cut to; 0 leaves it whole.
    size_t cut;
    DiagnosticCode code;
  };
  Header v1, v6, enc, bits, xs, ys, noPlanes, fivePlanes, twoBitPlanes, eightBitTwoPlanes;
  v1.version = 1;
  v6.version = 6;
  enc.encoding = 2;
  bits.bits = 3;
  // A minimum above the maximum: 3 − 5 + 1 gives a width of −1, and the next line makes a height
  // of 0.
  xs.xmin = 5;
  ys.ymin = 2;
  noPlanes.planes = 0;
  fivePlanes.planes = 5;
  // Two bits and two planes may each occur in a file, but this pairing is refused, as are two
  // planes of 8 bits below.
  twoBitPlanes.bits = 2;
  twoBitPlanes.planes = 2;
  eightBitTwoPlanes.planes = 2;
  const Case cases[] = {
      {{}, 127, pcx_code::headerTruncated}, {v1, 0, pcx_code::badVersion},
      {v6, 0, pcx_code::badVersion},        {enc, 0, pcx_code::badEncoding},
      {bits, 0, pcx_code::badBitsPerPixel}, {xs, 0, pcx_code::badDimensions},
      {ys, 0, pcx_code::badDimensions},     {noPlanes, 0, pcx_code::badPlanes},
      {fivePlanes, 0, pcx_code::badPlanes}, {twoBitPlanes, 0, pcx_code::badPlanes},
      {eightBitTwoPlanes, 0, pcx_code::badPlanes},
  };
  for (const Case& c : cases) {
    // 64 pixels are enough even for the header with five planes, which asks for 4 × 5 × 2 = 40
    // bytes, so no case fails merely for lack of data.
    Bytes f = file8bit(Bytes(64, 1), c.header);
    if (c.cut) f.resize(c.cut);
    RecordingSink sink;
    Loaded image(loadPcxImage, image_kind::pcx, f, &sink.sink);
    EXPECT_FALSE(image.ok);
    ASSERT_FALSE(sink.reports.empty());
    // Only the last report is compared, which leaves room for warnings before the error that ends
    // the load.
    EXPECT_EQ(sink.reports.back().code, c.code);
  }
  Bytes wrong = file8bit(pixels4x2);
  wrong[0] = 11;
  RecordingSink sink;
  Loaded image(loadPcxImage, image_kind::pcx, wrong, &sink.sink);
  // A wrong first byte must be the only report: nothing else in the header is judged once the file
  // is known not to be PCX.
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{pcx_code::notPcx});
  EXPECT_EQ(formattedLine(pcx_code::badVersion), "PCX error: bad header (version not 0, 2, 3, 4, or 5)");
}

TEST(PcxIndexed8, RunLengthAndStoredPixelsWithTheTrailingPalette) {
  Header stored;
  stored.encoding = 0;
  // The same pixels go through both encodings and must give the same page without a report, which
  // also shows that the end of the pixels is found correctly, since a palette elsewhere would be
  // reported.
  for (const Header& h : {Header{}, stored}) {
    RecordingSink sink;
    Loaded image(loadPcxImage, image_kind::pcx, file8bit(pixels4x2, h), &sink.sink);
    ASSERT_TRUE(image.ok);
    EXPECT_TRUE(sink.reports.empty());
    ImagePageInfo info = image.info(0);
    EXPECT_EQ(info.width, 4u);
    EXPECT_EQ(info.height, 2u);
    EXPECT_EQ(info.pixelFormat, pixel_format::indexed8);
    EXPECT_EQ(info.paletteSize, 256);
    EXPECT_EQ(image.topDown(0), ramped(pixels4x2));
    EXPECT_EQ(image.palette(0)[200], 0xFF000000u | ramp(200));
  }
}

TEST(PcxIndexed8, TrailingPaletteChecks) {
  Bytes misplaced = pcxHeader({});
  append(misplaced, packRuns(pixels4x2));
  misplaced.push_back(0);  // one byte between the pixels and the marker
  append(misplaced, vgaPalette(ramp));
  Bytes badMarker = file8bit(pixels4x2);
  // The marker stands 769 bytes before the end, in front of the 768 colour bytes.
  badMarker[badMarker.size() - 769] = 13;
  Bytes tooShort = file8bit(pixels4x2);
  // One byte less than a header and a palette need together (128 + 769 = 897), so a complete
  // palette cannot fit, whatever the pixels take.
  tooShort.resize(896);
  struct Case {
    Bytes file;
    bool ok;
    std::vector<DiagnosticCode> codes;
  };
  const Case cases[] = {
      {misplaced, true, {pcx_code::paletteMisplaced}},
      {badMarker, true, {pcx_code::paletteMarker}},
      {tooShort, false, {pcx_code::paletteTruncated}},
  };
  for (const Case& c : cases) {
    expectLoadOutcome(loadPcxImage, image_kind::pcx, c.file, c.ok, c.codes);
  }
  EXPECT_EQ(formattedLine(pcx_code::paletteMarker), "PCX warning: bad palette (does not begin with 12); loading anyway");
}

TEST(PcxPlanes, OneBitPlanesGiveTheValueBits) {
  std::vector<uint32_t> palette(16);
  // The largest component is 15 × 15 = 225, so no channel carries into its neighbour and the
  // sixteen colours stay distinct.
  for (uint32_t i = 0; i < 16; ++i) palette[i] = i * 0x0F0E0D;
  Header h;
  h.bits = 1;
  h.planes = 4;
  h.xmax = 7;
  h.ymax = 0;
  // Eight one-bit pixels fill one byte; the second byte of each plane row is padding.
  h.line = 2;
  h.palette16 = palette;
  // Pixel x has value x + 8 · (x odd): plane k carries bit k.
  std::vector<uint32_t> values = {0, 9, 2, 11, 4, 13, 6, 15};
  Bytes planes;
  // Gathers bit k of all eight values into one byte, with pixel 0 in the top bit. The planes come
  // out as 0x55, 0x33, 0x0F and 0x55, each followed by its padding byte.
  for (uint32_t k = 0; k < 4; ++k) {
    uint8_t byte = 0;
    for (uint32_t x = 0; x < 8; ++x)
      if (values[x] >> k & 1) byte |= uint8_t(0x80 >> x);
    planes.push_back(byte);
    planes.push_back(0);
  }
  Bytes f = pcxHeader(h);
  append(f, packRuns(planes));
  RecordingSink sink;
  Loaded image(loadPcxImage, image_kind::pcx, f, &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_TRUE(sink.reports.empty());
  EXPECT_EQ(image.info(0).pixelFormat, pixel_format::indexed4);
  std::vector<uint32_t> expected;
  // The expectation is built from the values and not from the planes, so a decoder that mixed up
  // the plane order would fail.
  for (uint32_t v : values) expected.push_back(0xFF000000u | palette[v]);
  EXPECT_EQ(image.topDown(0), expected);
}

TEST(PcxPlanes, PackedTwoAndFourBitPixelsAndThreeColourPlanes) {
  Header two;
  two.bits = 2;
  two.xmax = 3;
  two.ymax = 0;
  two.line = 2;
  two.palette16 = {0x010203, 0x040506, 0x070809, 0x0A0B0C};
  Bytes twoFile = pcxHeader(two);
  // 0x1B is 00 01 10 11 in binary: the leftmost pixel lies in the top bits.
  append(twoFile, packRuns({0x1B, 0}));  // values 0, 1, 2, 3
  Loaded twoBit(loadPcxImage, image_kind::pcx, twoFile, nullptr);
  ASSERT_TRUE(twoBit.ok);
  EXPECT_EQ(twoBit.info(0).pixelFormat, pixel_format::indexed2);
  EXPECT_EQ(twoBit.topDown(0), (std::vector<uint32_t>{0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF0A0B0Cu}));

  // The copy keeps the single row and the line of 2 bytes. Three pixels of 4 bits take one and a
  // half bytes, so the low half of 0x70 is not shown.
  Header four = two;
  four.bits = 4;
  four.xmax = 2;
  four.palette16.assign(16, 0);
  for (uint32_t i = 0; i < 16; ++i) four.palette16[i] = 0x111111 * i;
  Bytes fourFile = pcxHeader(four);
  append(fourFile, packRuns({0xF3, 0x70}));  // values 15, 3, 7
  Loaded fourBit(loadPcxImage, image_kind::pcx, fourFile, nullptr);
  ASSERT_TRUE(fourBit.ok);
  EXPECT_EQ(fourBit.info(0).pixelFormat, pixel_format::indexed4);
  EXPECT_EQ(fourBit.topDown(0), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFF333333u, 0xFF777777u}));

  Header rgbHeader;
  rgbHeader.planes = 3;
  rgbHeader.xmax = 1;
  rgbHeader.ymax = 0;
  rgbHeader.line = 2;
  Bytes rgbFile = pcxHeader(rgbHeader);
  // Each plane holds one component of the whole row: 10, 20 are red, 30, 40 green and 50, 60 blue.
  // The first pixel is therefore (10, 30, 50).
  append(rgbFile, packRuns({10, 20, 30, 40, 50, 60}));
  RecordingSink sink;
  Loaded direct(loadPcxImage, image_kind::pcx, rgbFile, &sink.sink);
  ASSERT_TRUE(direct.ok);
  // No trailing palette was written and none is missed: with three 8-bit planes the colours are in
  // the pixels.
  EXPECT_TRUE(sink.reports.empty());
  EXPECT_EQ(direct.info(0).pixelFormat, pixel_format::r8g8b8);
  EXPECT_EQ(direct.info(0).paletteSize, 0);
  EXPECT_EQ(direct.topDown(0), (std::vector<uint32_t>{rgb(10, 30, 50), rgb(20, 40, 60)}));
}

TEST(PcxPalette, CgaEgaAndMonochromeRules) {
  Header cga;
  cga.bits = 2;
  cga.xmax = 319;
  cga.ymax = 199;
  // 320 pixels of 2 bits are 80 bytes a row. Together with the size of 320 × 200 this makes the
  // decoder use the CGA rules.
  cga.line = 80;
  Bytes cgaFile = pcxHeader(cga);
  // The upper four bits of byte 16 are the EGA index of the background: 0x10 gives 1, which is
  // 0x0000AA.
  cgaFile[16] = 0x10;  // background: EGA blue
  cgaFile[19] = 0x40;  // palette 1, low intensity
  append(cgaFile, packRuns(Bytes(80 * 200, 0x1B)));
  RecordingSink cgaSink;
  Loaded cgaImage(loadPcxImage, image_kind::pcx, cgaFile, &cgaSink.sink);
  ASSERT_TRUE(cgaImage.ok);
  EXPECT_TRUE(cgaSink.reports.empty());  // bytes 16 and 19 lie inside the four used entries
  EXPECT_EQ(cgaImage.palette(0), (std::vector<uint32_t>{0xFF0000AAu, egaCyan, egaMagenta, egaLightGrey}));

  Header ega;
  ega.bits = 4;
  ega.xmax = 1;
  ega.ymax = 0;
  ega.line = 2;
  Bytes egaFile = pcxHeader(ega);
  // The header palette is left all black, which is what triggers the EGA default. 0x9C holds the
  // indices 9 and 12, light blue and light red.
  append(egaFile, packRuns({0x9C, 0}));
  RecordingSink egaSink;
  Loaded egaImage(loadPcxImage, image_kind::pcx, egaFile, &egaSink.sink);
  ASSERT_TRUE(egaImage.ok);
  EXPECT_EQ(egaSink.codes(), std::vector<DiagnosticCode>{pcx_code::paletteAllEqual});
  EXPECT_EQ(egaImage.topDown(0), (std::vector<uint32_t>{0xFF5555FFu, 0xFFFF5555u}));
  RecordingSink stopping;
  // The sink answers "stop" when this code is reported.
  stopping.stopAt = pcx_code::paletteAllEqual;
  Loaded blackImage(loadPcxImage, image_kind::pcx, egaFile, &stopping.sink);
  ASSERT_TRUE(blackImage.ok);  // "stop" keeps the header's black palette
  EXPECT_EQ(blackImage.topDown(0), (std::vector<uint32_t>{0xFF000000u, 0xFF000000u}));
  EXPECT_EQ(formattedLine(pcx_code::paletteAllEqual), "PCX warning: bad palette (all colors equal); defaulting to EGA");

  Header mono;
  mono.bits = 1;
  mono.xmax = 7;
  mono.ymax = 0;
  mono.line = 2;
  Bytes monoFile = pcxHeader(mono);
  // 0xF0 sets the first four pixels. In the default for one-bit pictures a set bit is white and a
  // clear one black.
  append(monoFile, packRuns({0xF0, 0}));
  RecordingSink monoSink;
  Loaded monoImage(loadPcxImage, image_kind::pcx, monoFile, &monoSink.sink);
  ASSERT_TRUE(monoImage.ok);
  EXPECT_EQ(monoSink.codes(), std::vector<DiagnosticCode>{pcx_code::paletteAllEqual});
  EXPECT_EQ(monoImage.info(0).pixelFormat, pixel_format::monochrome);
  std::vector<uint32_t> expected(8, 0xFF000000u);
  for (int x = 0; x < 4; ++x) expected[x] = 0xFFFFFFFFu;
  EXPECT_EQ(monoImage.topDown(0), expected);
}

TEST(PcxRuns, DataEndingEarlyAndRunsPastTheEnd) {
  Header h;
  Bytes shortData = pcxHeader(h);
  // The file also ends without a palette, so two reports are expected, and it is the missing
  // palette that makes the load fail.
  append(shortData, {0xC3, 9});  // 3 of 8 bytes
  Bytes overrun = pcxHeader(h);
  // Two runs of five for a picture of eight bytes: the first is kept whole and the second is cut
  // to three, and the palette is still found behind the complete run.
  append(overrun, {0xC5, 1, 0xC5, 2});  // 10 bytes for 8
  append(overrun, vgaPalette(ramp));
  Header stored;
  stored.encoding = 0;
  Bytes storedShort = pcxHeader(stored);
  append(storedShort, {1, 2, 3});
  Header line;
  // Four pixels do not fit into a line of 3 bytes. The data below is written with rows of 4, and
  // the picture must come out whole, so the decoder warns and does not use the line as given.
  line.line = 3;
  line.paletteInfo = 7;
  struct Case {
    Bytes file;
    bool ok;
    std::vector<DiagnosticCode> codes;
    Bytes indices;
  };
  Bytes lineFile = file8bit(pixels4x2, line);
  // Three pixels a row written with an odd line of 3 bytes: the data follows that line.
  Header oddLine;
  oddLine.xmax = 2;
  oddLine.line = 3;
  const Bytes pixels3x2 = {10, 20, 30, 40, 50, 60};
  Bytes oddLineFile = file8bit(pixels3x2, oddLine);
  const Case cases[] = {
      {shortData, false, {pcx_code::pixelsTruncated, pcx_code::paletteTruncated}, {}},
      {overrun, true, {pcx_code::runOverrun}, {1, 1, 1, 1, 1, 2, 2, 2}},
      {lineFile, true, {pcx_code::badPlaneLine, pcx_code::unknownPaletteFlags}, pixels4x2},
      {oddLineFile, true, {pcx_code::badPlaneLine}, pixels3x2},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    Loaded image(loadPcxImage, image_kind::pcx, c.file, &sink.sink);
    EXPECT_EQ(image.ok, c.ok);
    // The order counts too: the line is reported before the palette flags, and the pixels before
    // the palette.
    EXPECT_EQ(sink.codes(), c.codes);
    if (c.ok) {
      EXPECT_EQ(image.topDown(0), ramped(c.indices));
    }
  }
  // Stored pixels shorter than the picture: what exists, then zeroes; never read past the file.
  Header mono;
  mono.bits = 1;
  mono.encoding = 0;
  mono.xmax = 7;
  mono.ymax = 1;
  mono.line = 2;
  mono.palette16 = {0x000000, 0xFFFFFF};
  Bytes monoFile = pcxHeader(mono);
  // Three of the four stored bytes. The one missing is only the padding of the second row, yet it
  // is reported.
  append(monoFile, {0xFF, 0, 0x0F});
  RecordingSink sink;
  Loaded image(loadPcxImage, image_kind::pcx, monoFile, &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{pcx_code::pixelsTruncated});
  std::vector<uint32_t> expected(16, 0xFF000000u);
  for (int x = 0; x < 8; ++x) expected[x] = 0xFFFFFFFFu;
  // The second row is 0x0F: its first four pixels are black and its last four, texels 12 to 15
  // from the top, are white.
  for (int x = 12; x < 16; ++x) expected[x] = 0xFFFFFFFFu;
  EXPECT_EQ(image.topDown(0), expected);
}

TEST(PcxHeader, WidestPictureIsComputedInThirtyTwoBits) {
  Header h;
  h.bits = 1;
  // 32767 + 32768 + 1 = 65536 pixels, a width that would become 0 in sixteen bits. One row of them
  // takes 8192 bytes.
  h.xmin = -32768;
  h.xmax = 32767;
  h.ymax = 0;
  h.line = 8192;
  h.palette16 = {0x000000, 0xFFFFFF};
  Bytes f = pcxHeader(h);
  // 8192 = 130 × 63 + 2: 130 runs of the greatest length, and one run of two after the loop. 0xAA
  // alternates set and clear bits, so even pixels are white and odd ones black up to the last.
  for (int i = 0; i < 8192 / 63; ++i) append(f, {0xFF, 0xAA});
  append(f, {0xC0 + 8192 % 63, 0xAA});
  RecordingSink sink;
  Loaded image(loadPcxImage, image_kind::pcx, f, &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_TRUE(sink.reports.empty());
  EXPECT_EQ(image.info(0).width, 65536u);
  std::vector<uint32_t> texels = image.topDown(0);
  EXPECT_EQ(texels[0], 0xFFFFFFFFu);
  EXPECT_EQ(texels[1], 0xFF000000u);
  EXPECT_EQ(texels[65535], 0xFF000000u);
  EXPECT_EQ(texels[65534], 0xFFFFFFFFu);
}

TEST(PcxHeader, PaddingWarningsShowTheBytes) {
  Bytes f = file8bit(pixels4x2);
  // The bytes from 74 on are otherwise zero. The three set here are a letter, a control character
  // and a value above 127, to show how each of them appears in the message.
  f[74] = 'A';
  f[75] = 0x1E;
  f[76] = 0x80;
  RecordingSink sink;
  Loaded image(loadPcxImage, image_kind::pcx, f, &sink.sink);
  ASSERT_TRUE(image.ok);
  ASSERT_EQ(sink.codes(), std::vector<DiagnosticCode>{pcx_code::headerPadding});
  // The argument points into the file held by the image, so the image must still exist when the
  // line is formatted.
  EXPECT_EQ(sink.reports[0].argument, argumentOf(image.file.data() + 74));
  std::string line = formattedLine(pcx_code::headerPadding, sink.reports[0].argument);
  // The message shows 48 bytes from byte 74 on. 'A' and 0x1E appear as they are; 0x80 and the 45
  // zeroes after it become question marks.
  EXPECT_EQ(line, "PCX warning: non-zero padding in header (some programs might refuse to load the image): A\x1E?" +
                      std::string(45, '?'));

  Header four;
  four.bits = 2;
  four.xmax = 3;
  four.ymax = 0;
  four.line = 2;
  // Four colours end at byte 27, so the fifth puts a 5 into byte 30, which belongs to no used
  // entry.
  four.palette16 = {1, 2, 3, 4, 5};  // a fifth colour in a 4-colour picture
  Bytes padded = pcxHeader(four);
  append(padded, packRuns({0, 0}));
  padded.push_back(0);  // a byte after the pixels
  RecordingSink paletteSink;
  Loaded withPadding(loadPcxImage, image_kind::pcx, padded, &paletteSink.sink);
  ASSERT_TRUE(withPadding.ok);
  EXPECT_EQ(paletteSink.codes(), (std::vector<DiagnosticCode>{pcx_code::dataAfterPixels, pcx_code::palettePadding}));
  // The palette report points at byte 16, the start of the header palette, and not at the first
  // byte that should be zero.
  EXPECT_EQ(paletteSink.reports[1].argument, argumentOf(withPadding.file.data() + 16));
}

TEST(PcxHostile, EveryTruncationIsHandled) {
  Bytes good = file8bit(pixels4x2);
  // Covers every length from the empty file to the complete one. A load may succeed or fail, but a
  // failure without a report would leave the user without a reason.
  for (size_t n = 0; n <= good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + n);
    RecordingSink sink;
    Loaded image(loadPcxImage, image_kind::pcx, cut, &sink.sink);
    if (!image.ok) {
      ASSERT_FALSE(sink.reports.empty()) << n;
      continue;
    }
    // The texels are not compared; the call makes the renderer read its rows from whatever the
    // shortened file left.
    image.topDown(0);
  }
}

// A small file claiming a huge picture holds only what its data can unpack to; the rows past
// it show value 0.
TEST(PcxHostile, HugeClaimsHoldOnlyWhatTheDataCanReach) {
  // The claim is 7263 × 36673 pixels with four planes of 910 bytes a row, about 133 million bytes
  // of pixels, from a file with five bytes of data.
  Header huge;
  huge.bits = 1;
  huge.planes = 4;
  huge.ymin = -12032;
  huge.xmax = 7262;
  huge.ymax = 24640;
  huge.line = 910;
  huge.palette16 = {0x112233};
  Bytes f = pcxHeader(huge);
  // A run of 63, two plain bytes and a count whose value byte is missing.
  append(f, {0xFF, 0xAA, 0x12, 0x34, 0xFF});
  RecordingSink sink;
  Loaded image(loadPcxImage, image_kind::pcx, f, &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{pcx_code::pixelsTruncated});
  EXPECT_EQ(image.info(0).width, 7263u);
  EXPECT_EQ(image.info(0).height, 36673u);
  uint64_t held = image.record.pcx.pixelBytes;
  // Two bytes can unpack to at most 63, and an odd last byte to one, so five bytes reach at most 2
  // × 63 + 1 = 127. The limit allows for that bound instead of the exact number this data gives.
  EXPECT_LE(held, 5u / 2 * 63 + 1);

  Header small;
  small.bits = 4;
  small.ymax = 3;
  small.line = 2;
  for (uint32_t i = 0; i < 16; ++i) small.palette16.push_back(0x111111 * i);
  Bytes shortRows = pcxHeader(small);
  // A run of three bytes 0x12 with two bytes a row: the first row is 1, 2, 1, 2 and the second 1,
  // 2, 0, 0. The last two rows have no data at all and must also show entry 0, which is black.
  append(shortRows, {0xC3, 0x12});  // a row and a half of four
  RecordingSink shortSink;
  Loaded partial(loadPcxImage, image_kind::pcx, shortRows, &shortSink.sink);
  ASSERT_TRUE(partial.ok);
  EXPECT_EQ(shortSink.codes(), std::vector<DiagnosticCode>{pcx_code::pixelsTruncated});
  std::vector<uint32_t> expected(16, 0xFF000000u);
  for (int x : {0, 2, 4}) expected[x] = 0xFF111111u;
  for (int x : {1, 3, 5}) expected[x] = 0xFF222222u;
  EXPECT_EQ(partial.topDown(0), expected);
}

// Answering "stop" ends the load for every warning but the all-equal palette, which then keeps
// the header's colours.
TEST(PcxStopAnswers, EveryWarningStopsTheLoadWhereItMay) {
  Header mono;
  mono.bits = 1;
  mono.line = 2;
  mono.palette16 = {0x000000, 0xFFFFFF};
  // Appends the data as given and no trailing palette, so callers pack it themselves, or pass raw
  // bytes where the count bytes matter.
  auto monoFile = [](const Header& h, const Bytes& data) {
    Bytes f = pcxHeader(h);
    append(f, data);
    return f;
  };
  // Two rows of four pixels, each a data byte and a padding byte. No byte reaches 192 and none
  // repeats its neighbour, so packing leaves them unchanged.
  const Bytes monoRows = {0xA0, 0, 0x50, 0};
  Header storedMono = mono;
  storedMono.encoding = 0;
  Header oddLine;
  oddLine.line = 3;
  Header flags;
  flags.paletteInfo = 0;
  Bytes padded = file8bit(pixels4x2);
  // Byte 80 lies in the part of the header that should be zero.
  padded[80] = 1;
  Bytes misplaced = pcxHeader(Header{});
  append(misplaced, packRuns(pixels4x2));
  put8(misplaced, 0);
  append(misplaced, vgaPalette(ramp));
  Bytes marker = file8bit(pixels4x2);
  marker[marker.size() - 769] = 11;
  Header threeColours = mono;
  // A one-bit picture uses two colours, so the third is padding that is not zero.
  threeColours.palette16 = {0x000000, 0xFFFFFF, 0x800000};
  Header equalPair = mono;
  equalPair.palette16 = {0x102030, 0x102030};
  // The palette stays all zero, the second way to reach the all-equal warning, this time with
  // sixteen entries.
  Header ega;
  ega.bits = 4;
  ega.line = 2;
  Bytes trailing = monoFile(mono, packRuns(monoRows));
  put8(trailing, 0);
  struct Case {
    Bytes file;
    DiagnosticCode code;
    // False only for the all-equal palette, where the answer chooses between the default colours
    // and the header's and does not end the load.
    bool failsOnStop;
  };
  const Case cases[] = {
      {file8bit(pixels4x2, oddLine), pcx_code::badPlaneLine, true},
      {file8bit(pixels4x2, flags), pcx_code::unknownPaletteFlags, true},
      {padded, pcx_code::headerPadding, true},
      {monoFile(mono, {0xA0, 0}), pcx_code::pixelsTruncated, true},
      {monoFile(storedMono, {0xA0, 0}), pcx_code::pixelsTruncated, true},
      {monoFile(mono, {0xC5, 0xFF}), pcx_code::runOverrun, true},
      {monoFile(threeColours, packRuns(monoRows)), pcx_code::palettePadding, true},
      {misplaced, pcx_code::paletteMisplaced, true},
      {marker, pcx_code::paletteMarker, true},
      {monoFile(equalPair, packRuns(monoRows)), pcx_code::paletteAllEqual, false},
      {monoFile(ega, packRuns({0x01, 0x23, 0x45, 0x67})), pcx_code::paletteAllEqual, false},
      {trailing, pcx_code::dataAfterPixels, true},
  };
  for (const Case& c : cases) {
    // The last argument tells whether the load should still succeed, so the flag is passed
    // negated.
    expectStopAt(loadPcxImage, image_kind::pcx, c.file, c.code, !c.failsOnStop);
  }
}

// The CGA screens: 320 × 200 with 2 bits and 640 × 200 with 1 bit take their colours from header
// bytes 16 and 19; any other size keeps the header's palette.
TEST(PcxPalette, CgaPalettesByScreenSizeAndIntensityBits) {
  // The sixteen EGA colours as opaque texels; the expected palettes are written as indices into
  // them.
  auto ega = [](uint32_t i) {
    static const uint32_t colours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                         0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    return 0xFF000000u | colours[i];
  };
  struct Case {
    uint32_t bits, width, height;
    uint8_t byte16, byte19;
    std::vector<uint32_t> palette;
    std::vector<DiagnosticCode> codes;
  };
  // The upper half of byte 16 picks the background. In byte 19, 0x40 changes the other three
  // colours from 2, 4, 6 to 3, 5, 7, and 0x20 adds 8 to each: 0x60 gives 11, 13, 15. With one bit,
  // byte 16 gives entry 0 and entry 1 is black, unless both would be black. At 199 rows, byte 16
  // is simply the red of the first header colour.
  const Case cases[] = {
      {2, 320, 200, 0x40, 0x00, {ega(4), ega(2), ega(4), ega(6)}, {}},
      {2, 320, 200, 0x00, 0x20, {ega(0), ega(10), ega(12), ega(14)}, {}},
      {2, 320, 200, 0xF0, 0x60, {ega(15), ega(11), ega(13), ega(15)}, {}},
      {1, 640, 200, 0x30, 0x00, {ega(3), 0xFF000000u}, {}},
      {1, 640, 200, 0x00, 0x00, {0xFF000000u, 0xFFFFFFFFu}, {pcx_code::paletteAllEqual}},  // equal: the complement
      {2, 320, 199, 0x10, 0x00, {rgb(0x10, 0, 0), rgb(0, 0, 0), rgb(0, 0, 0), rgb(0, 0, 0)}, {}},  // no CGA screen
  };
  for (const Case& c : cases) {
    Header h;
    h.bits = c.bits;
    h.xmax = int32_t(c.width) - 1;
    h.ymax = int32_t(c.height) - 1;
    // Both screen sizes come to 80 bytes a row: 320 × 2 / 8 and 640 × 1 / 8.
    h.line = c.width * c.bits / 8;
    Bytes file = pcxHeader(h);
    file[16] = c.byte16;
    file[19] = c.byte19;
    // All pixels are 0, since only the palette is compared; they are complete so that no report
    // about missing data gets into the codes.
    append(file, packRuns(Bytes(size_t(h.line) * c.height, 0)));
    RecordingSink sink;
    Loaded image(loadPcxImage, image_kind::pcx, file, &sink.sink);
    ASSERT_TRUE(image.ok) << c.width << " " << int(c.byte16);
    EXPECT_EQ(image.palette(0), c.palette) << c.width << " " << int(c.byte16) << " " << int(c.byte19);
    EXPECT_EQ(sink.codes(), c.codes) << c.width << " " << int(c.byte16);
  }
}
