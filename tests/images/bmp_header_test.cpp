// Header versions, bit depths, masks and alpha rules of uncompressed and bit-field DIBs.
#include <gtest/gtest.h>
#include "bmp_test_support.h"

using namespace bmp_test;

namespace {

// A 2 × 2 8-bit image with a 4-entry palette (red, green, blue, white) in any header version:
// bottom row indices 0 1, top row 2 3.
Bytes palette8File(uint32_t headerSize) {
  // Only headers of 36 bytes or more reach the field for the number of colours. For shorter ones
  // the decoder assumes the full 256 entries of an 8-bit image, so the table must be written at
  // that length, or the pixels would not follow where it ends.
  Info info;
  info.headerSize = headerSize;
  info.colorsUsed = headerSize >= 36 ? 4 : 0;
  // A version 5 header is checked for its rendering intent, and 0 is not an accepted one, so a
  // clean load needs a valid value here.
  if (headerSize == 124) {
    info.colorSpace = 0x73524742u;  // "sRGB"
    info.intent = 4;
  }
  Bytes dib = dibHeader(info);
  const uint32_t colors[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu};
  uint32_t entries = headerSize == 12 ? 256 : (headerSize >= 36 ? 4 : 256);
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t c = i < 4 ? colors[i] : 0;
    // The 12-byte core header has entries of three bytes, blue first, without a fourth byte: red
    // 0x00FF0000 is written as 00 00 FF.
    if (headerSize == 12) {
      put8(dib, c);
      put8(dib, c >> 8);
      put8(dib, c >> 16);
    } else {
      putQuad(dib, c);
    }
  }
  size_t pixelsAt = dib.size();
  // Each row is two indices and two bytes of padding, as rows take a multiple of 4 bytes.
  for (uint8_t row : {0, 2}) {
    put8(dib, row);
    put8(dib, row + 1);
    put16(dib, 0);
  }
  return bmpFile(dib, pixelsAt);
}

// Bottom row first, as render returns it. The palette's fourth bytes are all 0, which makes the
// colours opaque.
const std::vector<uint32_t> palette8Texels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};

TEST(BmpHeaders, EveryVersionDecodesTheSamePicture) {
  // Besides the well-known lengths, the list has in-between ones such as 20, 42 and 60, which are
  // accepted as cut-down OS/2 headers.
  const uint32_t sizes[] = {12, 16, 20, 24, 28, 32, 36, 40, 42, 44, 46, 48, 52, 56, 60, 64, 108, 124};
  for (uint32_t size : sizes) {
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(palette8File(size), &sink.sink);
    ASSERT_TRUE(bmp.ok) << size;
    EXPECT_TRUE(sink.reports.empty()) << size << " first code " << (sink.reports.empty() ? 0 : sink.reports[0].code);
    EXPECT_EQ(bmp.render(0, &sink.sink), palette8Texels) << size;
    ImagePageInfo info = imagePageInfo(&bmp.record, 0);
    EXPECT_EQ(info.width, 2u);
    EXPECT_EQ(info.height, 2u);
    EXPECT_EQ(info.pixelFormat, pixel_format::indexed8);
    // The shorter headers report the whole table of 256, though only four entries have a colour.
    EXPECT_EQ(info.paletteSize, size >= 36 ? 4 : 256) << size;
  }
}

TEST(BmpHeaders, UnknownHeaderSizesAreBadVersions) {
  for (uint32_t size : {0u, 8u, 13u, 38u, 50u, 68u, 100u, 120u, 128u}) {
    Bytes dib = dibHeader(Info{});
    // Room for even the largest size tried, 128, so that the refusal comes from the version and
    // not from the data running out.
    dib.resize(200, 0);
    set32(dib, 0, size);
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(bmpFile(dib, 0), &sink.sink);
    EXPECT_FALSE(bmp.ok) << size;
    EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::badVersion}) << size;
  }
}

TEST(BmpHeaders, HeaderMustEndBeforeTheData) {
  // 33 bytes: a 40-byte header cannot fit in the 19 bytes after the file header.
  Bytes dib = dibHeader(Info{});
  // With the 14-byte file header this makes 33 bytes, the shortest length that gets past the file
  // header check: a file of 32 bytes is already refused there, as FileHeaderChecks shows.
  dib.resize(19);
  RecordingSink sink;
  LoadedBmp bmp;
  bmp.load(bmpFile(dib, 0), &sink.sink);
  EXPECT_FALSE(bmp.ok);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::endInHeader});
}

TEST(BmpHeaders, FileHeaderChecks) {
  Bytes good = palette8File(40);
  struct Case { Bytes file; std::vector<DiagnosticCode> codes; };
  Bytes shortFile(good.begin(), good.begin() + 32);
  Bytes badSignature = good;
  badSignature[1] = 'A';
  // Each file fails on one check, with one code. The signature is wrong in its second byte only,
  // so both bytes must be compared.
  const Case cases[] = {{shortFile, {bmp_code::endInFileHeader}}, {badSignature, {bmp_code::badSignature}}};
  for (const Case& c : cases) {
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(c.file, &sink.sink);
    EXPECT_FALSE(bmp.ok);
    EXPECT_EQ(sink.codes(), c.codes);
  }
}

// Pixel offsets: right after the palette, a zero gap, a non-zero gap, inside the headers,
// below the file header, beyond the end.
TEST(BmpHeaders, PixelOffsets) {
  Bytes base = palette8File(40);  // pixels at 14 + 40 + 16 = 70
  struct Case {
    uint32_t offset;
    uint8_t gapByte;
    std::vector<Reported> reports;
  };
  // A zero gap before the pixels is accepted silently; a non-zero one is reported together with
  // the byte found, here 0x5A. Offsets that cannot be right are reported with the value 0.
  const Case cases[] = {
      {70, 0, {}},
      {74, 0, {}},
      {74, 0x5A, {{bmp_code::paddingNotZero, 0x5A}}},
      {60, 0, {{bmp_code::offsetDoesNotFit, 0}}},
      {10, 0, {{bmp_code::offsetDoesNotFit, 0}}},  // inside the file header itself
      {0, 0, {{bmp_code::offsetDoesNotFit, 0}}},
      {5000, 0, {{bmp_code::offsetDoesNotFit, 0}}},
  };
  for (const Case& c : cases) {
    Bytes file = base;
    // Moves the pixels from 70 to 74. The marked byte is the second of the gap, so looking at the
    // first byte alone would not find it.
    if (c.offset == 74) file.insert(file.begin() + 70, {0, c.gapByte, 0, 0});
    set32(file, 10, c.offset);
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(file, &sink.sink);
    ASSERT_TRUE(bmp.ok) << c.offset;
    EXPECT_EQ(sink.reports, c.reports) << c.offset;
    // The picture is the same in every case: when the offset does not fit, the pixels are read
    // right after the palette, at 70.
    EXPECT_EQ(bmp.render(0, nullptr), palette8Texels) << c.offset;
  }
}

// An offset inside the file header is judged by the DIB decoder, after the headers.
TEST(BmpHeaders, OffsetInsideTheFileHeaderIsJudgedAfterTheHeaders) {
  struct Case { const char* name; uint32_t offset; uint32_t planes; uint32_t headerSize; std::vector<DiagnosticCode> codes; };
  // The order of the codes matters: the planes warning comes before the one for the offset, and a
  // bad version ends the load before the offset is judged. In the core case an offset of 3 is not
  // used to shorten the colour table, which keeps its 256 entries.
  const Case cases[] = {
      {"after a planes warning", 10, 2, 40, {bmp_code::nonPlanar, bmp_code::offsetDoesNotFit}},
      {"offset 0 after a planes warning", 0, 2, 40, {bmp_code::nonPlanar, bmp_code::offsetDoesNotFit}},
      {"never for a bad version", 10, 1, 41, {bmp_code::badVersion}},
      {"core header: the whole colour table", 3, 1, 12, {bmp_code::offsetDoesNotFit}},
  };
  for (const Case& c : cases) {
    // No file can be built for size 41, so a 40-byte one is taken and its size field overwritten
    // below.
    Bytes file = palette8File(c.headerSize == 41 ? 40 : c.headerSize);
    set32(file, 10, c.offset);
    set32(file, 14, c.headerSize);
    // The planes field lies 8 bytes into a core header, whose width and height take 2 bytes each,
    // and 12 bytes into the others, where they take 4.
    set16(file, 14 + (c.headerSize == 12 ? 8 : 12), c.planes);
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(file, &sink.sink);
    EXPECT_EQ(bmp.ok, c.headerSize != 41) << c.name;
    EXPECT_EQ(sink.codes(), c.codes) << c.name;
    if (bmp.ok) {
      EXPECT_EQ(imagePageInfo(&bmp.record, 0).paletteSize, c.headerSize == 12 ? 256 : 4) << c.name;
      EXPECT_EQ(bmp.render(0, nullptr), palette8Texels) << c.name;
    }
  }
}

TEST(BmpHeaders, WarningsFailOnStop) {
  Bytes file = palette8File(40);
  set32(file, 10, 5000);
  RecordingSink sink;
  // The same offset only warns in PixelOffsets and the file loads; the stop answer is what makes
  // this load fail.
  sink.stopOn(bmp_code::offsetDoesNotFit);
  LoadedBmp bmp;
  bmp.load(file, &sink.sink);
  EXPECT_FALSE(bmp.ok);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::offsetDoesNotFit});
}

// One header field changed from a good 40-byte (or other) header, and what it raises.
struct FieldCase {
  const char* name;
  Info info;
  // Codes expected in the order they are raised; empty for a header that passes all checks.
  std::vector<DiagnosticCode> codes;
  bool loads;
};

// Header, palette and pixel bytes in a row, with the offset pointing at the pixels, so that no
// offset or padding warning mixes with the one under test. Palette and pixel values are arbitrary,
// as these files are loaded but not rendered.
Bytes fileFor(const Info& info, uint32_t paletteEntries, uint64_t pixelBytes) {
  Bytes dib = dibHeader(info);
  for (uint32_t i = 0; i < paletteEntries; ++i) putQuad(dib, 0x00102030u * i);
  size_t at = dib.size();
  dib.resize(at + pixelBytes, 0x11);
  return bmpFile(dib, at);
}

TEST(BmpHeaders, FieldChecks) {
  auto with = [](auto change) {
    Info info;
    // With 0 colours used, an 8-bit image has the full table of 256 entries, which matches what
    // the loop below writes.
    info.colorsUsed = 0;
    change(info);
    return info;
  };
  // Each case starts from a good 2 × 2 image of 8 bits and changes what its name says. Such an
  // image has rows of 2 bytes padded to 4, 8 bytes in all, so an image size of 9 differs and
  // warns. RLE data has no computable size, so there 0 is an error. More colours than the depth
  // can index, 257 for 8 bits, only warn.
  const FieldCase cases[] = {
      {"planes", with([](Info& i) { i.planes = 3; }), {bmp_code::nonPlanar}, true},
      {"image size", with([](Info& i) { i.imageSize = 9; }), {bmp_code::imageSizeDiffers}, true},
      {"width 0", with([](Info& i) { i.width = 0; }), {bmp_code::emptyImage}, false},
      {"height 0", with([](Info& i) { i.height = 0; }), {bmp_code::emptyImage}, false},
      {"huge", with([](Info& i) { i.width = 0xFFFFFFFFu; i.height = -2147483647 - 1; i.bits = 32; }),
       {bmp_code::imageTooLarge}, false},
      {"depth 3", with([](Info& i) { i.bits = 3; }), {bmp_code::badColorDepth}, false},
      {"depth 0", with([](Info& i) { i.bits = 0; }), {bmp_code::badColorDepth}, false},
      {"bit fields at 8 bits", with([](Info& i) { i.compression = 3; }), {bmp_code::badColorDepth}, false},
      {"compression 7", with([](Info& i) { i.compression = 7; }), {bmp_code::badCompression}, false},
      {"rle8 image size 0", with([](Info& i) { i.compression = 1; }), {bmp_code::badImageSize}, false},
      {"rle8 at 4 bits", with([](Info& i) { i.compression = 1; i.bits = 4; i.imageSize = 4; }),
       {bmp_code::badColorDepth}, false},
      {"jpeg", with([](Info& i) { i.compression = 4; i.bits = 0; i.imageSize = 4; }),
       {bmp_code::jpegPngUnsupported}, false},
      {"png at 24 bits", with([](Info& i) { i.compression = 5; i.bits = 24; i.imageSize = 4; }),
       {bmp_code::badColorDepth}, false},
      {"top-down png", with([](Info& i) { i.compression = 5; i.bits = 0; i.height = -2; i.imageSize = 4; }),
       {bmp_code::badHeight}, false},
      {"too many colours", with([](Info& i) { i.colorsUsed = 257; }), {bmp_code::tooManyColors}, true},
      {"v4 colour space", with([](Info& i) { i.headerSize = 108; i.colorSpace = 0x73524742u; }),
       {bmp_code::unknownColorSpace}, true},
      {"v5 colour space", with([](Info& i) { i.headerSize = 124; i.colorSpace = 7; i.intent = 1; }),
       {bmp_code::unknownColorSpace}, true},
      {"v5 intent", with([](Info& i) { i.headerSize = 124; i.intent = 3; }), {bmp_code::unknownIntent}, true},
      {"v5 reserved", with([](Info& i) { i.headerSize = 124; i.intent = 8; i.reserved = 1; }),
       {bmp_code::reservedNotZero}, true},
      {"v5 linked profile outside", with([](Info& i) {
         // Offset 100000 lies past the end of the file, which also puts the profile's end outside,
         // so both warnings are raised.
         i.headerSize = 124; i.intent = 2; i.colorSpace = 0x4C494E4Bu; i.profileOffset = 100000; i.profileSize = 4;
       }), {bmp_code::badProfileOffset, bmp_code::badProfileSize}, true},
      {"v5 embedded profile of size 0", with([](Info& i) {
         // Offset 124 directly follows the header and is accepted; only the size of 0 is reported.
         i.headerSize = 124; i.intent = 2; i.colorSpace = 0x4D424544u; i.profileOffset = 124; i.profileSize = 0;
       }), {bmp_code::badProfileSize}, true},
      {"v5 embedded profile inside", with([](Info& i) {
         // Bytes 130 to 133 lie after the header and within the data, so nothing is raised.
         i.headerSize = 124; i.intent = 2; i.colorSpace = 0x4D424544u; i.profileOffset = 130; i.profileSize = 4;
       }), {}, true},
      {"os2 compression 5", with([](Info& i) { i.headerSize = 64; i.compression = 5; }), {bmp_code::badCompression}, false},
  };
  for (const FieldCase& c : cases) {
    // A depth of 0 or above 8 bits has no colour table, and the first test of the depth keeps 0
    // from giving one entry.
    uint32_t entries = c.info.bits <= 8 && c.info.bits ? (1u << c.info.bits) : 0;
    // More than any loadable case here needs: the 2 × 2 image takes 8 bytes at 8 bits. Too few
    // pixels would add a code of their own.
    uint64_t pixels = 8 * 4;
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(fileFor(c.info, entries, pixels), &sink.sink);
    EXPECT_EQ(bmp.ok, c.loads) << c.name;
    EXPECT_EQ(sink.codes(), c.codes) << c.name;
  }
}

// The file's compression field per header family, and what each value becomes.
TEST(BmpHeaders, CompressionTranslation) {
  using namespace dib_compression;
  // Two marks of this test for values that must be refused, kept apart because they raise
  // different codes.
  constexpr uint8_t invalid = 0xFF, refusedJpegPng = 0xFE;
  // Both tables are indexed by the number in the file. Values 3 and 4 depend on the family: bit
  // fields and JPEG in Windows headers, Huffman 1D and RLE24 in OS/2 ones.
  const uint8_t windows[] = {none, rle8, rle4, bitFields, refusedJpegPng, refusedJpegPng, bitFieldsAlpha, invalid, invalid};
  const uint8_t os2[] = {none, rle8, rle4, huffman1d, rle24, invalid, invalid, invalid, invalid};
  struct Need { uint8_t compression; uint32_t bits; };
  // Each method is accepted only at certain depths. A fitting one is set for each, so that the
  // depth check does not refuse the file before the compression is looked at.
  const Need needs[] = {{none, 8}, {rle8, 8}, {rle4, 4}, {bitFields, 32}, {bitFieldsAlpha, 32},
                        {huffman1d, 1}, {rle24, 24}, {refusedJpegPng, 0}, {invalid, 8}};
  for (uint32_t headerSize : {40u, 52u, 56u, 108u, 124u, 24u, 36u, 64u}) {
    bool isWindows = headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124;
    for (uint32_t value = 0; value < 9; ++value) {
      uint8_t expected = isWindows ? windows[value] : os2[value];
      Info info;
      info.headerSize = headerSize;
      info.compression = value;
      for (const Need& n : needs)
        if (n.compression == expected) info.bits = n.bits;
      // Compressed data must state its size, where 0 would raise badImageSize. For uncompressed
      // pixels 0 is accepted, while a number that differs from the computed size would warn.
      info.imageSize = expected == none || expected == bitFields || expected == bitFieldsAlpha ? 0 : 8;
      info.masks[0] = 0xFF0000u;
      info.masks[1] = 0xFF00u;
      info.masks[2] = 0xFFu;
      if (headerSize == 124) info.intent = 4;
      Bytes dib = dibHeader(info);
      // Only the 40-byte header is followed by separate masks: three for bit fields, four with
      // alpha. The longer Windows headers hold the masks themselves, and writing them again would
      // shift the pixels.
      if (headerSize == 40 && (expected == bitFields || expected == bitFieldsAlpha))
        for (uint32_t m = 0; m < (expected == bitFields ? 3u : 4u); ++m) put32(dib, info.masks[m]);
      uint32_t entries = info.bits >= 1 && info.bits <= 8 ? 1u << info.bits : 0;
      for (uint32_t i = 0; i < entries; ++i) putQuad(dib, i);
      size_t at = dib.size();
      // Enough for the largest uncompressed case, 2 × 2 at 32 bits = 16 bytes.
      dib.resize(at + 16, 0);
      RecordingSink sink;
      LoadedBmp bmp;
      bmp.load(bmpFile(dib, at), &sink.sink);
      if (expected == invalid) {
        EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::badCompression}) << headerSize << " " << value;
      } else if (expected == refusedJpegPng) {
        EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::jpegPngUnsupported}) << headerSize << " " << value;
      } else {
        ASSERT_TRUE(bmp.ok) << headerSize << " " << value;
        EXPECT_EQ(bmp.record.bmp.compression, expected) << headerSize << " " << value;
      }
    }
  }
  // Headers shorter than 20 bytes have no compression field: the bytes after them are the palette.
  Info info;
  info.headerSize = 16;
  Bytes dib = dibHeader(info);
  // Bytes 16 to 19 of this DIB, where longer headers have the compression, are the first palette
  // entry, with the value 9. The expected "none" shows that it was not read as a compression.
  for (uint32_t i = 0; i < 256; ++i) putQuad(dib, 0x00000009u);
  size_t at = dib.size();
  dib.resize(at + 8, 0);
  LoadedBmp bmp;
  bmp.load(bmpFile(dib, at), nullptr);
  ASSERT_TRUE(bmp.ok);
  EXPECT_EQ(bmp.record.bmp.compression, none);
}

// The colour spaces a version 5 header may name, and the rendering intents it may give.
TEST(BmpHeaders, AcceptedV5ColourSpacesAndIntents) {
  // The number 0 is accepted as a colour space in a version 5 header, so a header that leaves the
  // field empty loads without a warning.
  const uint32_t spaces[] = {0, 1, 2, 0x73524742u /* sRGB */, 0x57696E20u /* Win  */};
  const uint32_t intents[] = {1, 2, 4, 8};
  for (uint32_t space : spaces)
    for (uint32_t intent : intents) {
      Info info;
      info.headerSize = 124;
      info.colorSpace = space;
      info.intent = intent;
      RecordingSink sink;
      LoadedBmp bmp;
      bmp.load(fileFor(info, 256, 8 * 4), &sink.sink);
      EXPECT_TRUE(bmp.ok) << space << " " << intent;
      EXPECT_TRUE(sink.reports.empty()) << space << " " << intent;
    }
  // A number just above the accepted ones, a known one with its bytes reversed, and one that is 1
  // above the mark of a linked profile: the comparison must be exact.
  for (uint32_t space : {3u, 0x42475273u /* sRGB byte-swapped */, 0x4C494E4Cu}) {
    Info info;
    info.headerSize = 124;
    info.colorSpace = space;
    info.intent = 1;
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(fileFor(info, 256, 8 * 4), &sink.sink);
    EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::unknownColorSpace}) << space;
  }
}

// Every warning of the load ends it when the sink answers stop, whether or not the colour
// table was allocated by then (the sanitizers see that it is released).
TEST(BmpHeaders, EveryLoadWarningFailsOnStop) {
  // Unlike the helper in FieldChecks this returns the whole file. A core header gets no palette
  // from here, since fileFor writes entries of four bytes and core entries have three.
  auto with = [](auto change) {
    Info info;
    change(info);
    return fileFor(info, info.headerSize == 12 ? 0 : 256, 8 * 4);
  };
  Bytes insideHeaders = palette8File(40);
  set32(insideHeaders, 10, 60);
  Bytes paddedGap = palette8File(40);
  // Four bytes go in at 70, where the pixels began, and the offset is moved to 74 to match. The 3
  // among them raises the padding warning.
  paddedGap.insert(paddedGap.begin() + 70, {0, 3, 0, 0});
  set32(paddedGap, 10, 74);
  Bytes corePlanes = palette8File(12);
  // Sets the planes field of the core header, 8 bytes after the file header, to 0 instead of 1.
  set16(corePlanes, 14 + 8, 0);
  // The image size must not be 0 for RLE, or the load would fail with an error before this warning
  // could be tested.
  Bytes topDownRle = with([](Info& i) { i.compression = 1; i.height = -2; i.imageSize = 4; });
  struct StopCase { const char* name; Bytes file; std::vector<DiagnosticCode> codes; };
  const StopCase cases[] = {
      {"planes", with([](Info& i) { i.planes = 0; }), {bmp_code::nonPlanar}},
      {"core planes", corePlanes, {bmp_code::nonPlanar}},
      {"image size", with([](Info& i) { i.imageSize = 9; }), {bmp_code::imageSizeDiffers}},
      {"too many colours", with([](Info& i) { i.colorsUsed = 300; }), {bmp_code::tooManyColors}},
      {"offset inside the headers", insideHeaders, {bmp_code::offsetDoesNotFit}},
      {"padding", paddedGap, {bmp_code::paddingNotZero}},
      {"v4 colour space", with([](Info& i) { i.headerSize = 108; i.colorSpace = 1; }), {bmp_code::unknownColorSpace}},
      {"v5 colour space", with([](Info& i) { i.headerSize = 124; i.colorSpace = 3; i.intent = 1; }),
       {bmp_code::unknownColorSpace}},
      {"v5 intent", with([](Info& i) { i.headerSize = 124; i.intent = 0; }), {bmp_code::unknownIntent}},
      {"v5 profile offset", with([](Info& i) {
         // Offset 100 points into the 124-byte header itself, so it is refused though it lies
         // inside the file.
         i.headerSize = 124; i.intent = 1; i.colorSpace = 0x4C494E4Bu; i.profileOffset = 100; i.profileSize = 4;
       }), {bmp_code::badProfileOffset}},
      {"v5 profile size", with([](Info& i) {
         // The offset is good, directly after the header; only the size reaches past the end of
         // the data.
         i.headerSize = 124; i.intent = 1; i.colorSpace = 0x4C494E4Bu; i.profileOffset = 124; i.profileSize = 100000;
       }), {bmp_code::badProfileSize}},
      {"v5 reserved", with([](Info& i) { i.headerSize = 124; i.intent = 1; i.reserved = 7; }),
       {bmp_code::reservedNotZero}},
      {"top-down rle", topDownRle, {bmp_code::topDownRle}},
  };
  for (const StopCase& c : cases) {
    RecordingSink going;
    LoadedBmp goes;
    // The first pass lets every warning go by. It proves that the file loads and that the expected
    // code is its only complaint, so the failure in the second pass is due to the stop.
    goes.load(c.file, &going.sink);
    EXPECT_TRUE(goes.ok) << c.name;
    EXPECT_EQ(going.codes(), c.codes) << c.name;

    RecordingSink sink;
    // Stops at the last expected code, so any earlier ones would have to be let through first.
    sink.stopOn(c.codes.back());
    LoadedBmp bmp;
    bmp.load(c.file, &sink.sink);
    EXPECT_FALSE(bmp.ok) << c.name;
    // The same list as without the stop: the warning is still recorded, and nothing follows it.
    EXPECT_EQ(sink.codes(), c.codes) << c.name;
  }
}

// The OS/2 1.x core header: 1, 4, 8 or 24 bits; width × height below 2^31.
TEST(BmpHeaders, CoreHeaderChecks) {
  struct CoreCase { const char* name; uint32_t width, height, bits; uint64_t pixelBytes; DiagnosticCode code; bool loads; };
  // 65535 × 32769 = 2147516415 is above 2^31 = 2147483648 and is too large. One row fewer gives
  // 2147450880, which passes that check and then fails because 16 bytes cannot hold the pixels;
  // the different code proves which check was reached. Depths 2, 16 and 32 are refused for this
  // header, though longer ones allow them.
  const CoreCase cases[] = {
      {"24 bits", 2, 2, 24, 16, 0, true},
      {"4 bits", 2, 2, 4, 8, 0, true},
      {"2 bits", 2, 2, 2, 8, bmp_code::badColorDepth, false},
      {"16 bits", 2, 2, 16, 8, bmp_code::badColorDepth, false},
      {"32 bits", 2, 2, 32, 16, bmp_code::badColorDepth, false},
      {"width 0", 0, 2, 24, 16, bmp_code::emptyImage, false},
      {"height 0", 2, 0, 24, 16, bmp_code::emptyImage, false},
      {"2^31 texels", 65535, 32769, 24, 16, bmp_code::imageTooLarge, false},
      {"just below 2^31 texels", 65535, 32768, 1, 16, bmp_code::endInPixels, false},
  };
  for (const CoreCase& c : cases) {
    Info info;
    info.headerSize = 12;
    info.width = c.width;
    info.height = c.height;
    info.bits = c.bits;
    Bytes dib = dibHeader(info);
    if (c.bits <= 8)
      for (uint32_t i = 0; i < (1u << c.bits); ++i) {
        put8(dib, i);
        put8(dib, 0);
        put8(dib, 0);
      }
    size_t at = dib.size();
    dib.resize(at + c.pixelBytes, 0);
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(bmpFile(dib, at), &sink.sink);
    EXPECT_EQ(bmp.ok, c.loads) << c.name;
    // The code 0 in the table only fills the place for cases that load, where no code at all is
    // expected.
    EXPECT_EQ(sink.codes(), c.loads ? std::vector<DiagnosticCode>{} : std::vector<DiagnosticCode>{c.code}) << c.name;
    if (c.loads) {
      EXPECT_EQ(imagePageInfo(&bmp.record, 0).pixelFormat, c.bits == 24 ? pixel_format::b8g8r8 : pixel_format::indexed4);
      EXPECT_EQ(imagePageInfo(&bmp.record, 0).paletteSize, c.bits == 24 ? 0 : 16) << c.name;
    }
  }
}

TEST(BmpHeaders, ShortPixelsAndPalette) {
  Info info;
  RecordingSink sink;
  LoadedBmp bmp;
  // Two rows of 4 bytes are needed, so 7 bytes are one short. Missing pixels are an error here and
  // not filled in.
  bmp.load(fileFor(info, 256, 7), &sink.sink);  // 8 pixel bytes needed
  EXPECT_FALSE(bmp.ok);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::endInPixels});

  RecordingSink sink2;
  LoadedBmp bmp2;
  Bytes dib = dibHeader(info);
  dib.resize(dib.size() + 100, 0);  // a colour table of 256 entries needs 1024 bytes
  // The offset 0 would be reported too, but the load has already ended at the colour table, so
  // only one code appears.
  bmp2.load(bmpFile(dib, 0), &sink2.sink);
  EXPECT_FALSE(bmp2.ok);
  EXPECT_EQ(sink2.codes(), std::vector<DiagnosticCode>{bmp_code::endInPalette});
}

// Direct colour: one 2 × 1 row per case, its bytes and the texels.
struct DirectCase {
  const char* name;
  Info info;
  // Written between the header and the pixels; empty where the header holds the masks or there are
  // none.
  Bytes maskBytes;  // after a 40-byte header
  Bytes row;
  std::vector<uint32_t> texels;
  // The format reported for the page can depend on the pixels too: 16-bit data without masks is
  // r5g5b5, or r5g5b5a1 once a pixel has bit 15 set.
  uint8_t pixelFormat;
};

TEST(BmpHeaders, DirectColourAndAlphaRules) {
  auto info = [](uint32_t bits, uint32_t compression, uint32_t headerSize = 40) {
    Info i;
    i.width = 2;
    i.height = 1;
    i.bits = bits;
    i.compression = compression;
    i.headerSize = headerSize;
    return i;
  };
  // Compression 3 with the masks inside the header, for headers of 52 bytes and more. The mask for
  // alpha is stored only from 56 bytes on.
  auto maskInfo = [&](uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t headerSize) {
    Info i = info(bits, 3, headerSize);
    i.masks[0] = r;
    i.masks[1] = g;
    i.masks[2] = b;
    i.masks[3] = a;
    return i;
  };
  auto masks = [](std::initializer_list<uint32_t> m) {
    Bytes b;
    for (uint32_t v : m) put32(b, v);
    return b;
  };
  // Without masks, the spare bits count as alpha only if some pixel sets them: fourth bytes 0 and
  // 0 give opaque texels, 0 and 9 give alpha 0 and 9. Narrow fields widen by repeating their bits:
  // 0x15 in 2-3-1 has red 01, green 010 and blue 1, which become 0x55, 0x49 and 0xFF. Wide fields
  // keep their top 8 bits, so 0x3FF becomes 0xFF.
  const DirectCase cases[] = {
      {"16-bit 5-5-5", info(16, 0), {}, {0x1F, 0x7C, 0xE0, 0x03}, {0xFFFF00FFu, 0xFF00FF00u}, pixel_format::r5g5b5},
      {"16-bit with bit 15", info(16, 0), {}, {0x1F, 0x80, 0x00, 0x7C}, {0xFF0000FFu, 0x00FF0000u},
       pixel_format::r5g5b5a1},
      {"24-bit", info(24, 0), {}, {1, 2, 3, 4, 5, 6, 0, 0}, {0xFF030201u, 0xFF060504u}, pixel_format::b8g8r8},
      {"32-bit, fourth bytes 0", info(32, 0), {}, {1, 2, 3, 0, 4, 5, 6, 0}, {0xFF030201u, 0xFF060504u},
       pixel_format::r8g8b8x8},
      {"32-bit, one fourth byte set", info(32, 0), {}, {1, 2, 3, 0, 4, 5, 6, 9}, {0x00030201u, 0x09060504u},
       pixel_format::b8g8r8a8},
      {"16-bit 5-6-5 fields", info(16, 3), masks({0xF800, 0x07E0, 0x001F}), {0x1F, 0xF8, 0xE0, 0x07},
       {0xFFFF00FFu, 0xFF00FF00u}, pixel_format::r5g5b5},
      {"16-bit 2-3-1 fields widen by repeating bits", info(16, 3), masks({0x30, 0x0E, 0x01}), {0x15, 0x00, 0x2A, 0x00},
       {0xFF5549FFu, 0xFFAAB600u}, pixel_format::r5g5b5},
      {"32-bit 10-10-10 fields keep the top bits", info(32, 3), masks({0x3FF00000, 0x000FFC00, 0x000003FF}),
       {0xFF, 0x03, 0xF0, 0x3F, 0, 0, 0, 0}, {0xFFFF00FFu, 0xFF000000u}, pixel_format::b8g8r8a8},
      {"32-bit fields with alpha mask (compression 6)", info(32, 6),
       masks({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}), {1, 2, 3, 0x80, 4, 5, 6, 0},
       {0x80030201u, 0x00060504u}, pixel_format::b8g8r8a8},
      {"v3 (56) header with alpha mask", maskInfo(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 56), {},
       {1, 2, 3, 4, 5, 6, 7, 8}, {0x04010203u, 0x08050607u}, pixel_format::b8g8r8a8},
      {"v5 header without bit fields keeps the alpha mask it declares", [&] {
         // A declared alpha mask settles the matter without a look at the pixels: the fourth bytes
         // are all 0 and stay transparent, where a 40-byte header would give opaque texels.
         Info i = info(32, 0, 124);
         i.masks[3] = 0xFF000000u;
         i.intent = 4;
         return i;
       }(), {}, {1, 2, 3, 0, 4, 5, 6, 0}, {0x00030201u, 0x00060504u}, pixel_format::b8g8r8a8},
      {"v4 header without bit fields, 16 bits: a declared alpha mask makes bit 15 the alpha", [&] {
         // The pixels are 0x001F, with bit 15 clear and so alpha 0, and 0xFC00, with bit 15 set
         // and so opaque red.
         Info i = info(16, 0, 108);
         i.masks[3] = 0x8000u;
         return i;
       }(), {}, {0x1F, 0x00, 0x00, 0xFC}, {0x000000FFu, 0xFFFF0000u}, pixel_format::r5g5b5a1},
      {"v3 (56) header without bit fields and alpha mask 0: the pixels decide", [&] {
         // The header has room for an alpha mask but leaves it 0, so the rule for files without
         // one applies: the fourth byte 7 is set, and both pixels take their alpha from the file.
         Info i = info(32, 0, 56);
         return i;
       }(), {}, {1, 2, 3, 0, 4, 5, 6, 7}, {0x00030201u, 0x07060504u}, pixel_format::b8g8r8a8},
      {"v2 (52) header has no alpha mask", maskInfo(32, 0xFF0000, 0xFF00, 0xFF, 0, 52), {},
       {1, 2, 3, 4, 5, 6, 7, 8}, {0xFF030201u, 0xFF070605u}, pixel_format::b8g8r8a8},
  };
  for (const DirectCase& c : cases) {
    Bytes dib = dibHeader(c.info);
    append(dib, c.maskBytes);
    // Taken after the masks, so that the offset points at the pixels and not at the mask bytes.
    size_t at = dib.size();
    append(dib, c.row);
    RecordingSink sink;
    LoadedBmp bmp;
    bmp.load(bmpFile(dib, at), &sink.sink);
    ASSERT_TRUE(bmp.ok) << c.name;
    EXPECT_TRUE(sink.reports.empty()) << c.name;
    EXPECT_EQ(bmp.render(0, &sink.sink), c.texels) << c.name;
    EXPECT_EQ(imagePageInfo(&bmp.record, 0).pixelFormat, c.pixelFormat) << c.name;
    EXPECT_EQ(imagePageInfo(&bmp.record, 0).paletteSize, 0) << c.name;
  }
}

TEST(BmpHeaders, MissingMasks) {
  Info info;
  info.bits = 32;
  // Compression 6 needs four masks, 16 bytes after the 40-byte header. Only 12 are written.
  info.compression = 6;
  info.width = 1;
  info.height = 1;
  Bytes dib = dibHeader(info);
  put32(dib, 0xFF0000);
  put32(dib, 0xFF00);
  put32(dib, 0xFF);  // the alpha mask is missing; the file ends here
  RecordingSink sink;
  LoadedBmp bmp;
  bmp.load(bmpFile(dib, 0), &sink.sink);
  EXPECT_FALSE(bmp.ok);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::endInMasks});
}

// 1, 2 and 4 bits: indices most significant first; rows padded to 4 bytes; a top-down file.
TEST(BmpHeaders, IndexedDepthsAndRowOrder) {
  struct Case { uint32_t bits; Bytes rows; };
  // 3 × 2 pixels: bottom row indices 0 1 0, top row 1 1 0 (in file order for height +2).
  const Case cases[] = {
      {1, {0b01000000, 0, 0, 0, 0b11000000, 0, 0, 0}},
      {2, {0b00010000, 0, 0, 0, 0b01010000, 0, 0, 0}},
      {4, {0x01, 0x00, 0, 0, 0x11, 0x00, 0, 0}},
      {8, {0, 1, 0, 0, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    for (int direction : {1, -1}) {
      Info info;
      info.width = 3;
      info.height = 2 * direction;
      info.bits = c.bits;
      info.colorsUsed = 2;
      Bytes dib = dibHeader(info);
      putQuad(dib, 0x00000000u);
      putQuad(dib, 0x00FFFFFFu);
      size_t at = dib.size();
      Bytes rows = c.rows;
      // Swaps the two 4-byte rows, since a file with a negative height stores the top row first.
      // Both directions then describe one picture, and render must return the same texels, bottom
      // row first.
      if (direction < 0) std::rotate(rows.begin(), rows.begin() + 4, rows.end());
      append(dib, rows);
      LoadedBmp bmp;
      bmp.load(bmpFile(dib, at), nullptr);
      ASSERT_TRUE(bmp.ok);
      const std::vector<uint32_t> expected = {0xFF000000u, 0xFFFFFFFFu, 0xFF000000u,
                                              0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u};
      EXPECT_EQ(bmp.render(0, nullptr), expected) << c.bits << " " << direction;
      // For indexed pixels the format's number equals the bits per pixel.
      EXPECT_EQ(imagePageInfo(&bmp.record, 0).pixelFormat, c.bits == 1 ? 1 : c.bits) << c.bits;
    }
  }
}

}  // namespace

namespace {

// Colour tables: fourth bytes as alpha only when one of them is set; a core table cut short
// by the pixel offset; entries past the table are transparent black.
TEST(BmpPalettes, AlphaAndLength) {
  struct Case {
    const char* name;
    std::vector<uint32_t> entries;
    std::vector<uint32_t> expected;
  };
  // One fourth byte that is not 0 turns all of them into alpha, so the first entry of the second
  // case becomes fully transparent although its own byte did not change. In the third case the
  // table has one entry and the second pixel has index 1.
  const Case cases[] = {
      {"all fourth bytes 0: opaque", {0x00102030u, 0x00405060u}, {0xFF102030u, 0xFF405060u}},
      {"one fourth byte set: alpha", {0x00102030u, 0x80405060u}, {0x00102030u, 0x80405060u}},
      {"an index past the table in use is transparent black", {0x00102030u}, {0xFF102030u, 0u}},
  };
  for (const Case& c : cases) {
    Info info;
    info.width = 2;
    info.height = 1;
    // States the exact length of the table, so the decoder does not expect the 256 entries of an
    // 8-bit image.
    info.colorsUsed = uint32_t(c.entries.size());
    Bytes dib = dibHeader(info);
    for (uint32_t e : c.entries) putQuad(dib, e);
    size_t at = dib.size();
    append(dib, {0, 1, 0, 0});
    LoadedBmp bmp;
    bmp.load(bmpFile(dib, at), nullptr);
    ASSERT_TRUE(bmp.ok) << c.name;
    EXPECT_EQ(bmp.render(0, nullptr), c.expected) << c.name;
    std::vector<uint32_t> palette(c.entries.size());
    EXPECT_EQ(imagePageInfo(&bmp.record, 0).paletteSize, c.entries.size()) << c.name;
    imagePagePalette(&bmp.record, 0, palette.data(), palette.size());
    // The expected texels may be longer than the table, as in the third case with 2 texels and 1
    // entry, so only the part that the table covers is compared.
    EXPECT_EQ(palette, std::vector<uint32_t>(c.expected.begin(), c.expected.begin() + c.entries.size())) << c.name;
  }
}

TEST(BmpPalettes, CoreTableCutByThePixelOffset) {
  Info info;
  info.headerSize = 12;
  info.width = 4;
  info.height = 1;
  Bytes dib = dibHeader(info);
  for (uint32_t i = 0; i < 20; ++i) {
    put8(dib, i);
    put8(dib, 0);
    put8(dib, 0xFF);
  }
  // The pixels begin at 14 + 12 + 20 × 3 = 86, far before the end of a full table at 794. The core
  // header cannot state a number of colours, so the offset shortens the table, and this raises no
  // warning.
  size_t at = dib.size();  // room for 20 three-byte entries
  append(dib, {0, 19, 20, 255});
  RecordingSink sink;
  LoadedBmp bmp;
  bmp.load(bmpFile(dib, at), &sink.sink);
  ASSERT_TRUE(bmp.ok);
  EXPECT_TRUE(sink.reports.empty());
  EXPECT_EQ(imagePageInfo(&bmp.record, 0).paletteSize, 20);
  // Entry 19 is blue 0x13 with red 0xFF. Index 20 is the first past the table and 255 the last
  // possible; both give transparent black and read nothing beyond the entries.
  EXPECT_EQ(bmp.render(0, nullptr), (std::vector<uint32_t>{0xFFFF0000u, 0xFFFF0013u, 0u, 0u}));
}

}  // namespace
