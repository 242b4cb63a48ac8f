// IFF pictures built in code: chunk walk, display modes, bodies, masks, line palettes, TINY.
#include <gtest/gtest.h>
#include "formats/images/games/iff_codes.h"
#include "formats/images/games/iff_decoder.h"
#include "tests/images/iff_pcx_tim_wad_support.h"

using namespace game_test;

namespace {

// Writes the big-endian size of the data alone; odd data gets a zero byte after it that the size
// does not count. Three bytes give a size of 3 and 12 bytes in the file. `id` needs four
// characters, hence the space in "(c) " and "DPI ".
Bytes chunk(const char* id, const Bytes& data) {
  Bytes b;
  putText(b, id);
  put32be(b, uint32_t(data.size()));
  append(b, data);
  if (data.size() & 1) b.push_back(0);
  return b;
}

// The size covers the four type letters and the chunks, not the first eight bytes. Chunks keep the
// given order, which the tests of misplaced chunks depend on.
Bytes form(const char* type, std::initializer_list<Bytes> chunks) {
  Bytes body;
  putText(body, type);
  for (const Bytes& c : chunks) append(body, c);
  Bytes f;
  putText(f, "FORM");
  put32be(f, uint32_t(body.size()));
  append(f, body);
  return f;
}

// Tests fill this by position, so the field order is part of its use: {4, 2, 6, 0, 0, 0} is a 4 ×
// 2 picture of six planes.
struct Bmhd {
  uint32_t width = 4, height = 2, planes = 2, masking = 0, compression = 0, key = 0;
};
// Produces exactly 20 data bytes, so the finished chunk has the low byte of its size at index 7
// with the value 20. The tests of an oversized header patch that byte.
Bytes bmhd(const Bmhd& h) {
  Bytes b;
  put16be(b, h.width);
  put16be(b, h.height);
  put32be(b, 0);
  put8(b, h.planes);
  put8(b, h.masking);
  put8(b, h.compression);
  put8(b, 0);
  put16be(b, h.key);
  put8(b, 10);
  put8(b, 11);
  put16be(b, h.width);
  put16be(b, h.height);
  return chunk("BMHD", b);
}

// Stores red, green and blue and drops the top byte of each colour. An odd count gives odd data,
// as five colours take 15 bytes, and chunk() adds the pad.
Bytes cmap(const std::vector<uint32_t>& colours) {
  Bytes b;
  for (uint32_t c : colours) {
    put8(b, c >> 16);
    put8(b, c >> 8);
    put8(b, c);
  }
  return chunk("CMAP", b);
}

Bytes camg(uint32_t options) {
  Bytes b;
  put32be(b, options);
  return chunk("CAMG", b);
}

// Interleaved bit planes (and an optional mask plane) of top-down values.
Bytes planarRows(const std::vector<uint32_t>& values, uint32_t width, uint32_t height, uint32_t planes,
                 const std::vector<uint8_t>* mask = nullptr) {
  // Rows fill whole 16-bit words, so width 4 takes two bytes and width 17 four.
  uint32_t rowBytes = (width + 15) / 16 * 2;
  Bytes b;
  for (uint32_t y = 0; y < height; ++y) {
    // The mask goes last within each row, as one more plane after the colour planes.
    for (uint32_t p = 0; p < planes + (mask ? 1 : 0); ++p) {
      Bytes row(rowBytes, 0);
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t bit = p < planes ? (values[y * width + x] >> p & 1) : (*mask)[y * width + x];
        // The leftmost pixel is the top bit. Row 0 of values4x2, which is 0 1 2 3, gives 0x50 for
        // plane 0 and 0x30 for plane 1, each followed by a zero byte.
        if (bit) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
      append(b, row);
    }
  }
  return b;
}

// Each plane stored whole (ACBM).
Bytes contiguousPlanes(const std::vector<uint32_t>& values, uint32_t width, uint32_t height, uint32_t planes) {
  // Same row layout as planarRows, but with the plane loop outside: for values4x2 the first bytes
  // of the rows run 0x50, 0xA0, 0x30, 0xC0, where interleaved rows give 0x50, 0x30, 0xA0, 0xC0.
  uint32_t rowBytes = (width + 15) / 16 * 2;
  Bytes b;
  for (uint32_t p = 0; p < planes; ++p)
    for (uint32_t y = 0; y < height; ++y) {
      Bytes row(rowBytes, 0);
      for (uint32_t x = 0; x < width; ++x)
        if (values[y * width + x] >> p & 1) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      append(b, row);
    }
  return b;
}

// ByteRun1 of consecutive rows of `rowBytes`: repeats for runs of three or more, else literals.
Bytes packByteRun1(const Bytes& data, uint32_t rowBytes) {
  Bytes out;
  // Packing starts afresh at each row, so no run crosses from one into the next. The data must be
  // a whole number of rows, since `end` is not limited to its size.
  for (size_t start = 0; start < data.size(); start += rowBytes) {
    size_t end = start + rowBytes, i = start;
    while (i < end) {
      size_t run = 1;
      while (i + run < end && run < 128 && data[i + run] == data[i]) ++run;
      if (run >= 3) {
        // A repeat count n is stored as 257 − n: 3 becomes 0xFE and the longest, 128, becomes
        // 0x81. The control byte 128 is thus never written.
        put8(out, 257 - run);
        put8(out, data[i]);
        i += run;
        continue;
      }
      // The literal stops before the next three equal bytes or at 128 bytes. It takes at least one
      // byte, because a run of three at `i` was handled above; otherwise the length byte, count
      // minus one, would wrap and the loop would not advance.
      size_t lit = i;
      while (lit < end && lit - i < 128 && !(lit + 2 < end && data[lit] == data[lit + 1] && data[lit] == data[lit + 2])) ++lit;
      put8(out, uint32_t(lit - i - 1));
      out.insert(out.end(), data.begin() + i, data.begin() + lit);
      i = lit;
    }
  }
  return out;
}

const std::vector<uint32_t> fourColours = {rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)};
// Each row uses all four indexes and row 1 reverses row 0, so exchanging the planes, flipping the
// picture or mirroring it changes the texels.
const std::vector<uint32_t> values4x2 = {0, 1, 2, 3, 3, 2, 1, 0};

// Values index the palette unchecked, so each must be below its size.
std::vector<uint32_t> lookUp(const std::vector<uint32_t>& values, const std::vector<uint32_t>& palette) {
  std::vector<uint32_t> out;
  for (uint32_t v : values) out.push_back(palette[v]);
  return out;
}

// A good picture of 76 bytes: 12 of form header, 28 of BMHD, 20 of CMAP and 16 of BODY. Several
// tests damage single bytes of it.
Bytes simpleIlbm() {
  return form("ILBM", {bmhd({}), cmap(fourColours), chunk("BODY", planarRows(values4x2, 4, 2, 2))});
}

}  // namespace

TEST(IffHeader, RejectsShortFilesWrongSignaturesAndMediaTypes) {
  struct Case {
    Bytes file;
    DiagnosticCode code;
  };
  Bytes notForm = simpleIlbm();
  // Byte 0 starts the signature and byte 8 the form type, so these edits make "LORM" and "XLBM".
  notForm[0] = 'L';
  Bytes wrongType = simpleIlbm();
  wrongType[8] = 'X';
  // Twelve bytes would hold signature, size and type, yet that length already counts as truncated,
  // and it is reported before the wrong signature.
  const Case cases[] = {
      {Bytes(12, 0), iff_code::headerTruncated},
      {notForm, iff_code::notForm},
      {wrongType, iff_code::unknownFormType},
  };
  for (const Case& c : cases) {
    expectLoadOutcome(loadIffImage, image_kind::iff, c.file, false, {c.code});
  }
  EXPECT_EQ(formattedLine(iff_code::notForm), "IFF error: signature not \"FORM\"");
}

TEST(IffHeader, FormSizeBeyondTheFileWarnsAndReadsToTheEnd) {
  Bytes file = simpleIlbm();
  // Sets the top byte of the big-endian size, turning 68 into 0x7F000044. The chunks themselves
  // are intact, so the picture must come out unchanged.
  file[4] = 0x7F;
  RecordingSink sink;
  Loaded image(loadIffImage, image_kind::iff, file, &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{iff_code::formSizeDamaged});
  EXPECT_EQ(image.topDown(0), lookUp(values4x2, fourColours));

  // The same warning answered with stop fails the load that succeeded above.
  RecordingSink stopping;
  stopping.stopAt = iff_code::formSizeDamaged;
  Loaded stopped(loadIffImage, image_kind::iff, file, &stopping.sink);
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(formattedLine(iff_code::formSizeDamaged),
            "IFF warning: damaged header (unexpected size); skipping extra data");
}

TEST(IffPlanar, IndexedInterleavedPlanesStoredAndByteRun1) {
  Bmhd packed;
  packed.compression = 1;
  // Each plane row is two bytes, too short for a repeat of three, so packByteRun1 writes nothing
  // but literals here; repeats are covered by the unpackByteRun1 test.
  Bytes rows = planarRows(values4x2, 4, 2, 2);
  const Bytes files[] = {
      simpleIlbm(),
      form("ILBM", {bmhd(packed), cmap(fourColours), chunk("BODY", packByteRun1(rows, 2))}),
  };
  for (const Bytes& file : files) {
    RecordingSink sink;
    Loaded image(loadIffImage, image_kind::iff, file, &sink.sink);
    ASSERT_TRUE(image.ok);
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(image.pages(), 1u);
    ImagePageInfo info = image.info(0);
    EXPECT_EQ(info.width, 4u);
    EXPECT_EQ(info.height, 2u);
    EXPECT_EQ(info.role, page_role::none);
    EXPECT_EQ(info.pixelFormat, pixel_format::indexed2);
    EXPECT_EQ(info.paletteSize, 4);
    EXPECT_EQ(image.palette(0), fourColours);
    EXPECT_EQ(image.topDown(0), lookUp(values4x2, fourColours));
  }
}

TEST(IffPlanar, PbmAndAcbmBodies) {
  std::vector<uint32_t> grey256;
  // Each entry is a different colour, with red rising as green falls, so a wrong index or
  // exchanged channels show.
  for (uint32_t i = 0; i < 256; ++i) grey256.push_back(rgb(i, 255 - i, i / 2));
  std::vector<uint32_t> values = {7, 200, 13, 255, 0, 1};  // 3 × 2: rows padded to even length
  Bytes chunky = {7, 200, 13, 0, 255, 0, 1, 0};
  Bmhd pbmHeader{3, 2, 8, 0, 0, 0};
  Bmhd packedPbm = pbmHeader;
  packedPbm.compression = 1;
  // ACBM keeps its planes in an ABIT chunk instead of BODY.
  Bmhd acbmHeader{4, 2, 2, 0, 0, 0};
  struct Case {
    Bytes file;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {form("PBM ", {bmhd(pbmHeader), cmap(grey256), chunk("BODY", chunky)}), lookUp(values, grey256)},
      {form("PBM ", {bmhd(packedPbm), cmap(grey256), chunk("BODY", packByteRun1(chunky, 4))}), lookUp(values, grey256)},
      {form("ACBM", {bmhd(acbmHeader), cmap(fourColours), chunk("ABIT", contiguousPlanes(values4x2, 4, 2, 2))}),
       lookUp(values4x2, fourColours)},
  };
  for (const Case& c : cases) {
    Loaded image(loadIffImage, image_kind::iff, c.file, nullptr);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.topDown(0), c.expected);
  }
}

TEST(IffPlanar, StoredBodyShorterThanItsRowsShowsZeroes) {
  Bytes rows = planarRows(values4x2, 4, 2, 2);
  rows.resize(5);  // the second row lacks all but one byte
  // chunk() writes the size as 5, so the chunk is complete and just the rows run short. That
  // loads, unlike a BODY that runs past the end of the file.
  Loaded image(loadIffImage, image_kind::iff, form("ILBM", {bmhd({}), cmap(fourColours), chunk("BODY", rows)}), nullptr);
  ASSERT_TRUE(image.ok);
  // Row 1 keeps its plane-0 byte (values 3, 2, 1, 0 give bits 1, 0, 1, 0); plane 1 is zero.
  std::vector<uint32_t> expected = lookUp({0, 1, 2, 3, 1, 0, 1, 0}, fourColours);
  EXPECT_EQ(image.topDown(0), expected);
}

TEST(IffByteRun1, RunsLiteralsNoOpsAndBounds) {
  struct Case {
    Bytes in;
    uint32_t outSize;
    Bytes out;
    uint64_t consumed;
  };
  // A control byte n up to 127 copies n + 1 bytes, and one above 128 repeats the next byte 257 − n
  // times. In the first case 2 copies "abc" and 0xFE repeats 'z' three times.
  const Case cases[] = {
      {{2, 'a', 'b', 'c', 0xFE, 'z'}, 6, {'a', 'b', 'c', 'z', 'z', 'z'}, 6},
      {{128, 1, 'q', 'r'}, 2, {'q', 'r'}, 4},        // 128 does nothing
      {{0x81, 'x'}, 4, {'x', 'x', 'x', 'x'}, 2},     // a run of 128 cut at the row
      {{5, 'a', 'b'}, 4, {'a', 'b', 0, 0}, 3},       // literal cut by the end of the data
      {{0xFD}, 3, {0, 0, 0}, 1},                     // a run without its byte
      {{3, 1, 2, 3, 4, 9}, 2, {1, 2}, 5},            // the rest of a cut literal is consumed
  };
  for (const Case& c : cases) {
    // The 0xEE filling shows that bytes without data are written as zero rather than left alone.
    Bytes out(c.outSize, 0xEE);
    // The offset goes in as the read position and comes back past the consumed input, which is
    // where the next row's codes begin.
    uint64_t offset = 0;
    unpackByteRun1(c.in.data(), c.in.size(), &offset, out.data(), c.outSize);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(offset, c.consumed);
  }
}

TEST(IffMasking, MaskPlaneAndColourKey) {
  // One shows a pixel and zero hides it. Positions 1 and 4 are zero here, and a hidden texel is 0
  // in full, alpha included.
  std::vector<uint8_t> mask = {1, 0, 1, 1, 0, 1, 1, 1};
  Bmhd masked;
  masked.masking = iff_masking::maskPlane;
  Loaded withMask(loadIffImage, image_kind::iff,
                  form("ILBM", {bmhd(masked), cmap(fourColours), chunk("BODY", planarRows(values4x2, 4, 2, 2, &mask))}),
                  nullptr);
  ASSERT_TRUE(withMask.ok);
  std::vector<uint32_t> expected = lookUp(values4x2, fourColours);
  expected[1] = expected[4] = 0;
  EXPECT_EQ(withMask.topDown(0), expected);

  Bmhd keyed;
  keyed.masking = iff_masking::colourKey;
  keyed.key = 2;
  Loaded withKey(loadIffImage, image_kind::iff,
                 form("ILBM", {bmhd(keyed), cmap(fourColours), chunk("BODY", planarRows(values4x2, 4, 2, 2))}), nullptr);
  ASSERT_TRUE(withKey.ok);
  expected = lookUp(values4x2, fourColours);
  // The key is a palette index, not a colour: index 2 stands at positions 2 and 5.
  expected[2] = expected[5] = 0;
  EXPECT_EQ(withKey.topDown(0), expected);
}

TEST(IffHam, Ham6ModifiesFromPaletteEntryZeroAtEachRow) {
  std::vector<uint32_t> palette(16);
  // Just red varies between entries, so a green or blue that differs from 0x11 or 0x22 must come
  // from a modify code.
  for (uint32_t i = 0; i < 16; ++i) palette[i] = rgb(i * 17, 0x11, 0x22);
  // Row 0 starts with "modify blue to 15", then "modify red to 3", palette 5, "modify green to 1".
  std::vector<uint32_t> values = {0x1F, 0x23, 5, 0x31, 2, 0x10, 0x2F, 0x30};
  Bmhd header{4, 2, 6, 0, 0, 0};
  Loaded image(loadIffImage, image_kind::iff,
               form("ILBM", {bmhd(header), cmap(palette), camg(0x800), chunk("BODY", planarRows(values, 4, 2, 6))}), nullptr);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.info(0).pixelFormat, pixel_format::ham6);
  EXPECT_EQ(image.info(0).paletteSize, 16);
  // A four-bit level n shows as n × 17, so 3 becomes 0x33. Row 1 loads palette entry 2 and then
  // sets blue to 0, red to 15 and green to 0, each step keeping the other two channels of the
  // pixel to its left.
  std::vector<uint32_t> expected = {rgb(0, 0x11, 0xFF), rgb(0x33, 0x11, 0xFF), palette[5], rgb(5 * 17, 0x11, 0x22),
                                    palette[2], rgb(2 * 17, 0x11, 0), rgb(0xFF, 0x11, 0), rgb(0xFF, 0, 0)};
  EXPECT_EQ(image.topDown(0), expected);
}

TEST(IffHam, Ham8UsesSixBitLevels) {
  std::vector<uint32_t> palette(64);
  for (uint32_t i = 0; i < 64; ++i) palette[i] = rgb(i, i * 2, i * 3);
  // The top two bits pick blue (1), red (2), green (3) or the palette (0), and the low six are the
  // level. A level v widens to v × 4 + v / 16: 32 gives 130, 63 gives 255 and 1 gives 4.
  std::vector<uint32_t> values = {0x40 | 63, 0x80 | 32, 0xC0 | 1, 10};
  Bmhd header{4, 1, 8, 0, 0, 0};
  Loaded image(loadIffImage, image_kind::iff,
               form("ILBM", {bmhd(header), cmap(palette), camg(0x800), chunk("BODY", planarRows(values, 4, 1, 8))}), nullptr);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.info(0).pixelFormat, pixel_format::ham8);
  EXPECT_EQ(image.topDown(0), (std::vector<uint32_t>{rgb(0, 0, 255), rgb(130, 0, 255), rgb(130, 4, 255), palette[10]}));
}

TEST(IffHalfBrite, FlaggedOrTakenFromThePaletteSize) {
  std::vector<uint32_t> palette(32);
  for (uint32_t i = 0; i < 32; ++i) palette[i] = rgb(i * 8, 200, 101);
  // Values from 32 on show entry value − 32 with each channel halved and rounded down. So 33
  // halves entry 1, (8, 200, 101), to (4, 100, 50), and 63 halves entry 31 to (124, 100, 50).
  std::vector<uint32_t> values = {1, 33, 63, 0};
  Bmhd header{4, 1, 6, 0, 0, 0};
  Bytes body = chunk("BODY", planarRows(values, 4, 1, 6));
  struct Case {
    Bytes file;
    std::vector<DiagnosticCode> codes;
  };
  // Six planes with 32 colours are enough to choose half-brite; without the CAMG bit the picture
  // is the same and a warning is added.
  const Case cases[] = {
      {form("ILBM", {bmhd(header), cmap(palette), camg(0x80), body}), {}},
      {form("ILBM", {bmhd(header), cmap(palette), body}), {iff_code::ehbFlagMissing}},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    Loaded image(loadIffImage, image_kind::iff, c.file, &sink.sink);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(sink.codes(), c.codes);
    EXPECT_EQ(image.info(0).pixelFormat, pixel_format::indexed6);
    EXPECT_EQ(image.info(0).paletteSize, 64);
    EXPECT_EQ(image.topDown(0), (std::vector<uint32_t>{palette[1], rgb(4, 100, 50), rgb(124, 100, 50), palette[0]}));
    EXPECT_EQ(image.palette(0)[32 + 31], rgb(124, 100, 50));
  }
  EXPECT_EQ(formattedLine(iff_code::ehbFlagMissing), "IFF bitmap warning: damaged CMAP (missing EHB flag); ignoring");
}

// The display mode from planes, CAMG and the CMAP size.
TEST(IffDisplayMode, DecidedFromPlanesFlagsAndColours) {
  // For a case that must fail to load, `format` and `paletteSize` are not compared and stay 0.
  struct Case {
    uint32_t planes, options, colours;
    bool ok;
    uint8_t format;
    uint16_t paletteSize;
    std::vector<DiagnosticCode> codes;
  };
  // Options 0x800 and 0x80 ask for HAM and half-brite, and 0x880 for both, where HAM wins. Without
  // a flag, 16 colours on five planes or 64 on eight are taken as HAM. A short CMAP is tolerated
  // for plain indexing, but HAM on six planes needs 16 colours and half-brite 32.
  const Case cases[] = {
      {3, 0, 8, true, pixel_format::indexed3, 8, {}},
      {3, 0, 9, true, pixel_format::indexed3, 8, {iff_code::paletteTooLong}},
      {3, 0, 5, true, pixel_format::indexed3, 8, {iff_code::paletteTooShort}},
      {5, 0, 16, true, pixel_format::ham6, 16, {iff_code::hamFlagMissing}},
      {8, 0, 64, true, pixel_format::ham8, 64, {iff_code::hamFlagMissing}},
      {6, 0x800, 15, false, 0, 0, {iff_code::cmapTooShort}},
      {6, 0x800, 20, true, pixel_format::ham6, 16, {iff_code::paletteTooLong}},
      {6, 0x880, 16, true, pixel_format::ham6, 16, {iff_code::hamEhbConflict}},
      {4, 0x800, 16, true, pixel_format::indexed4, 16, {iff_code::hamWrongDepth}},
      {4, 0x80, 16, true, pixel_format::indexed4, 16, {iff_code::ehbWrongDepth}},
      {6, 0x80, 31, false, 0, 0, {iff_code::cmapTooShort}},
      {8, 0, 0, true, pixel_format::grayscale8, 0, {}},
      {4, 0, 0, false, 0, 0, {iff_code::cmapMissing}},
      {24, 0, 4, true, pixel_format::r8g8b8, 0, {iff_code::paletteInTrueColour}},
      {32, 0, 0, true, pixel_format::r8g8b8a8, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> palette(c.colours, rgb(1, 2, 3));
    Bmhd header{16, 1, c.planes, 0, 0, 0};
    // Sixteen pixels take one 16-bit word, so the single row needs two bytes per plane.
    Bytes body(size_t(2) * c.planes, 0);
    // Zero colours leaves the CMAP out altogether rather than writing an empty one: eight planes
    // then show as greyscale, and four planes fail.
    Bytes file = c.colours ? form("ILBM", {bmhd(header), cmap(palette), camg(c.options), chunk("BODY", body)})
                           : form("ILBM", {bmhd(header), camg(c.options), chunk("BODY", body)});
    RecordingSink sink;
    Loaded image(loadIffImage, image_kind::iff, file, &sink.sink);
    EXPECT_EQ(image.ok, c.ok) << c.planes << " " << c.options << " " << c.colours;
    EXPECT_EQ(sink.codes(), c.codes) << c.planes << " " << c.options << " " << c.colours;
    if (!c.ok) continue;
    EXPECT_EQ(image.info(0).pixelFormat, c.format);
    EXPECT_EQ(image.info(0).paletteSize, c.paletteSize);
  }
}

TEST(IffDeep, TwentyFourAndThirtyTwoPlanes) {
  // The low byte of a value is red while the low byte of a texel is blue, so 0x332211 shows as
  // 0x112233. With 24 planes the top byte is not stored at all; with 32 it becomes the alpha, 0 in
  // the first pixel and 0x80 in the second.
  std::vector<uint32_t> values = {0x00332211u, 0x80FF0001u};  // planes 0–7 red, 8–15 green, 16–23 blue, 24–31 alpha
  Bmhd deep24{2, 1, 24, 0, 0, 0};
  Bmhd deep32{2, 1, 32, 0, 0, 0};
  Loaded rgbImage(loadIffImage, image_kind::iff, form("ILBM", {bmhd(deep24), chunk("BODY", planarRows(values, 2, 1, 24))}), nullptr);
  ASSERT_TRUE(rgbImage.ok);
  EXPECT_EQ(rgbImage.topDown(0), (std::vector<uint32_t>{rgb(0x11, 0x22, 0x33), rgb(0x01, 0x00, 0xFF)}));
  Loaded rgbaImage(loadIffImage, image_kind::iff, form("ILBM", {bmhd(deep32), chunk("BODY", planarRows(values, 2, 1, 32))}), nullptr);
  ASSERT_TRUE(rgbaImage.ok);
  EXPECT_EQ(rgbaImage.topDown(0), (std::vector<uint32_t>{0x00112233u, 0x800100FFu}));
}

TEST(IffBmhd, ErrorsAndRepairs) {
  struct Case {
    Bmhd header;
    uint32_t extraBytes;
    bool ok;
    std::vector<DiagnosticCode> codes;
  };
  // Faults of size, compression and too great a depth end the load; an unknown masking value, a
  // longer header or a depth of zero just give a report.
  const Case cases[] = {
      {{4097, 2, 2, 0, 0, 0}, 0, false, {iff_code::tooWide}},
      {{4, 4097, 2, 0, 0, 0}, 0, false, {iff_code::tooHigh}},
      {{0, 2, 2, 0, 0, 0}, 0, false, {iff_code::zeroDimensions}},
      {{4, 2, 2, 0, 2, 0}, 0, false, {iff_code::unknownCompression}},
      {{4, 2, 9, 0, 0, 0}, 0, false, {iff_code::badDepth}},
      {{4, 2, 2, 7, 0, 0}, 0, true, {iff_code::bmhdBadMasking}},
      {{4, 2, 2, 0, 0, 0}, 2, true, {iff_code::bmhdTooLarge}},
      {{4, 2, 0, 0, 0, 0}, 0, true, {iff_code::bmhdNoDepth}},
  };
  for (const Case& c : cases) {
    Bytes header = bmhd(c.header);
    if (c.extraBytes) {
      header.insert(header.end(), c.extraBytes, 0);
      // The bytes go in after chunk() wrote the size, so its low byte is patched to match.
      // `extraBytes` has to stay even, since no pad byte is added.
      header[7] = uint8_t(20 + c.extraBytes);
    }
    RecordingSink sink;
    Loaded image(loadIffImage, image_kind::iff,
                 form("ILBM", {header, cmap(fourColours), chunk("BODY", planarRows(values4x2, 4, 2, 2))}), &sink.sink);
    EXPECT_EQ(image.ok, c.ok);
    EXPECT_EQ(sink.codes(), c.codes);
  }
  RecordingSink twice;
  // The file has no BODY either, so the single code shows that the load ends at the second BMHD.
  Loaded duplicated(loadIffImage, image_kind::iff, form("ILBM", {bmhd({}), bmhd({}), cmap(fourColours)}), &twice.sink);
  EXPECT_EQ(twice.codes(), std::vector<DiagnosticCode>{iff_code::bmhdDuplicate});
  Bmhd acbm{4, 2, 2, 0, 1, 0};
  RecordingSink packedAcbm;
  // A BMHD alone is enough: the combination is refused before the absent CMAP and ABIT could be
  // reported.
  Loaded rejected(loadIffImage, image_kind::iff, form("ACBM", {bmhd(acbm)}), &packedAcbm.sink);
  EXPECT_EQ(packedAcbm.codes(), std::vector<DiagnosticCode>{iff_code::compressedAcbm});
  EXPECT_EQ(formattedLine(iff_code::compressedAcbm), "IFF bitmap error: compressed ACBM not supproted");
}

TEST(IffChunks, MissingAndDuplicatedChunks) {
  struct Case {
    Bytes file;
    std::vector<DiagnosticCode> codes;
  };
  Bytes body = chunk("BODY", planarRows(values4x2, 4, 2, 2));
  const Case cases[] = {
      {form("ILBM", {bmhd({}), cmap(fourColours)}), {iff_code::bodyMissing}},
      {form("ILBM", {cmap(fourColours), body}), {}},  // no BMHD: a palette of one row
      {form("ILBM", {bmhd({}), body}), {iff_code::cmapMissing}},
      {form("ILBM", {bmhd({}), cmap(fourColours), body, body}), {iff_code::bodyDuplicate}},
      {form("ILBM", {bmhd({}), cmap(fourColours), cmap(fourColours), body}), {iff_code::cmapDuplicate}},
  };
  for (const Case& c : cases) {
    // A case without codes is one that loads; each code listed here ends the load.
    expectLoadOutcome(loadIffImage, image_kind::iff, c.file, c.codes.empty(), c.codes);
  }
}

TEST(IffChunks, SkippedAndUnknownChunksWarn) {
  // The three bytes of XYZW are followed by a pad byte, so the reader must step over it to find
  // the CMAP.
  Bytes file = form("ILBM", {bmhd({}), chunk("CRNG", Bytes(8, 0)), chunk("GRAB", Bytes(4, 0)), chunk("XYZW", Bytes(3, 1)), cmap(fourColours),
                             chunk("BODY", planarRows(values4x2, 4, 2, 2))});
  RecordingSink sink;
  Loaded image(loadIffImage, image_kind::iff, file, &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(sink.codes(), (std::vector<DiagnosticCode>{iff_code::crngSkipped, iff_code::grabSkipped, iff_code::unknownChunk}));
  EXPECT_EQ(formattedLine(iff_code::unknownChunk, sink.reports[2].argument), "IFF warning: unknown chunk 'XYZW'; skipping");
  EXPECT_EQ(formattedLine(iff_code::crngSkipped),
            "IFF bitmap warning: CRNG (Deluxe Paint color cycle) is not supported; skipping");

  Bytes cut = simpleIlbm();
  // Dropping three bytes leaves 73, and the form size is set to 65 to agree, so it is BODY alone
  // that runs past the end. A chunk cut that way is discarded, which is why the body is then
  // reported missing too.
  cut.resize(cut.size() - 3);
  cut[7] = uint8_t(cut.size() - 8);
  RecordingSink truncated;
  Loaded shortBody(loadIffImage, image_kind::iff, cut, &truncated.sink);
  EXPECT_FALSE(shortBody.ok);
  EXPECT_EQ(truncated.codes(), (std::vector<DiagnosticCode>{iff_code::chunkPastEnd, iff_code::bodyMissing}));
}

TEST(IffChunks, ZeroChunkIsSkippedSilently) {
  // An id and a size of zero together form an empty chunk; unlike XYZW it gives no unknown-chunk
  // warning.
  Bytes zero(8, 0);
  Bytes file = form("ILBM", {bmhd({}), zero, cmap(fourColours), chunk("BODY", planarRows(values4x2, 4, 2, 2))});
  RecordingSink sink;
  Loaded image(loadIffImage, image_kind::iff, file, &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_TRUE(sink.reports.empty());
}

TEST(IffText, CommentsAuthorsCopyrightsAndNames) {
  Bytes anno = {'h', 'i', 0};
  Bytes auth = {'m', 'e', 0, 0};
  Bytes copy = {'(', 'x', ')'};  // not terminated
  Bytes name = {'n'};
  Bytes file = form("ILBM", {chunk("ANNO", anno), chunk("AUTH", auth), chunk("(c) ", copy), chunk("NAME", name), bmhd({}),
                             cmap(fourColours), chunk("BODY", planarRows(values4x2, 4, 2, 2))});
  RecordingSink sink;
  Loaded image(loadIffImage, image_kind::iff, file, &sink.sink);
  ASSERT_TRUE(image.ok);
  // A missing terminator gives its warning first, and the text is still reported in full.
  // Terminated texts give just the text, and the second zero of AUTH is not part of it.
  EXPECT_EQ(sink.codes(), (std::vector<DiagnosticCode>{iff_code::comment, iff_code::author, iff_code::copyrightNotTerminated,
                                                       iff_code::copyright, iff_code::nameNotTerminated, iff_code::name}));
  EXPECT_EQ(sink.texts(), (std::vector<std::string>{"hi", "me", "(x)", "n"}));
  EXPECT_EQ(formattedLine(iff_code::copyrightNotTerminated), "IFF warning: damaged copyright (text not zero-terminated)");
  const char comment[] = "hi";
  EXPECT_EQ(formattedLine(iff_code::comment, argumentOf(comment)), "IFF comment: hi");
}

TEST(IffPaletteOnly, OneRowOfTheCmap) {
  // Zero width and height are accepted here, with zero planes and no BODY, whereas zero width with
  // two planes is an error. The page then has one texel per colour.
  Bmhd header{0, 0, 0, 0, 0, 0};
  Loaded image(loadIffImage, image_kind::iff, form("ILBM", {bmhd(header), cmap(fourColours)}), nullptr);
  ASSERT_TRUE(image.ok);
  ImagePageInfo info = image.info(0);
  EXPECT_EQ(info.width, 4u);
  EXPECT_EQ(info.height, 1u);
  EXPECT_EQ(info.role, page_role::palette);
  EXPECT_EQ(info.pixelFormat, pixel_format::r8g8b8);
  EXPECT_EQ(info.paletteSize, 4);
  EXPECT_EQ(image.topDown(0), fourColours);
  EXPECT_EQ(image.palette(0), fourColours);
}

namespace {
// Each line is 16 big-endian words, 32 bytes, in line order. Callers put the two version bytes of
// a SHAM in front themselves.
Bytes linePaletteWords(uint32_t count, uint32_t (*colour)(uint32_t line, uint32_t index)) {
  Bytes b;
  for (uint32_t line = 0; line < count; ++line)
    for (uint32_t i = 0; i < 16; ++i) put16be(b, colour(line, i));
  return b;
}
uint32_t lineColour(uint32_t line, uint32_t index) { return (line & 15) << 8 | (index & 15) << 4 | (line >> 4 & 15); }
// The texel expected for lineColour's word: each four-bit level times 17, so 0x131 is rgb(17, 51,
// 17).
uint32_t lineDisplay(uint32_t line, uint32_t index) { return rgb((line & 15) * 17, (index & 15) * 17, (line >> 4 & 15) * 17); }
}  // namespace

TEST(IffLinePalettes, CtblGivesEachRowItsPalette) {
  std::vector<uint32_t> values = {1, 2, 3, 4, 5, 6, 7, 8};
  Bmhd header{4, 2, 4, 0, 0, 0};
  // No CMAP is given, as the table supplies the colours. Since they change by row, the page is
  // true colour and has no palette of its own.
  Loaded image(loadIffImage, image_kind::iff,
               form("ILBM", {bmhd(header), chunk("CTBL", linePaletteWords(2, lineColour)), chunk("BODY", planarRows(values, 4, 2, 4))}),
               nullptr);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.info(0).pixelFormat, pixel_format::r8g8b8);
  EXPECT_EQ(image.info(0).paletteSize, 0);
  std::vector<uint32_t> expected;
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) expected.push_back(lineDisplay(y, values[y * 4 + x]));
  EXPECT_EQ(image.topDown(0), expected);
}

TEST(IffLinePalettes, ShamOf400RowsChangesEverySecondRow) {
  const uint32_t height = 400;
  std::vector<uint32_t> values(height, 3);  // one pixel per row, palette colour 3
  // SHAM data begins with a two-byte version, here 0, before the line palettes.
  Bytes sham = {0, 0};
  append(sham, linePaletteWords(200, lineColour));
  Bmhd header{1, height, 6, 0, 0, 0};
  Loaded image(loadIffImage, image_kind::iff,
               form("ILBM", {bmhd(header), chunk("SHAM", sham), chunk("BODY", planarRows(values, 1, height, 6))}), nullptr);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.info(0).pixelFormat, pixel_format::ham6);
  std::vector<uint32_t> texels = image.topDown(0);
  // 200 palettes serve 400 rows, so row y takes palette y / 2 and row 399 the last, 199. Value 3
  // is below 16, so in HAM it is a plain palette lookup.
  for (uint32_t y = 0; y < height; ++y) ASSERT_EQ(texels[y], lineDisplay(y / 2, 3)) << y;
}

TEST(IffLinePalettes, DamagedOrMisplacedTablesAreSkipped) {
  struct Case {
    Bytes file;
    std::vector<DiagnosticCode> codes;
  };
  Bmhd header{4, 2, 4, 0, 0, 0};
  Bytes body = chunk("BODY", planarRows(values4x2, 4, 2, 4));
  Bytes ctbl = chunk("CTBL", linePaletteWords(2, lineColour));
  Bytes badVersion = {0, 1};
  append(badVersion, linePaletteWords(2, lineColour));
  std::vector<uint32_t> palette16(16, rgb(9, 9, 9));
  // Where the table is dropped for coming early or being too small, a CMAP has to supply the
  // colours or the load would fail. The other cases have no CMAP and still load, so there a table
  // is used despite the warning.
  const Case cases[] = {
      {form("ILBM", {ctbl, bmhd(header), cmap(palette16), body}), {iff_code::ctblBeforeBmhd}},
      {form("ILBM", {bmhd(header), chunk("CTBL", linePaletteWords(1, lineColour)), cmap(palette16), body}), {iff_code::ctblTooSmall}},
      {form("ILBM", {bmhd(header), chunk("CTBL", linePaletteWords(3, lineColour)), body}), {iff_code::ctblTooLarge}},
      {form("ILBM", {bmhd(header), ctbl, ctbl, body}), {iff_code::ctblDuplicate}},
      {form("ILBM", {bmhd(header), chunk("SHAM", badVersion), body}), {iff_code::shamVersion}},
      {form("ILBM", {bmhd(header), chunk("SHAM", Bytes(10, 0)), cmap(palette16), body}), {iff_code::shamTooSmall}},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    Loaded image(loadIffImage, image_kind::iff, c.file, &sink.sink);
    EXPECT_TRUE(image.ok);
    EXPECT_EQ(sink.codes(), c.codes);
  }
}

namespace {
// Width and height, then rows in the plane layout of the main picture.
Bytes tiny(uint32_t width, uint32_t height, const Bytes& pixels) {
  Bytes b;
  put16be(b, width);
  put16be(b, height);
  append(b, pixels);
  return chunk("TINY", b);
}
}  // namespace

TEST(IffThumbnail, TinyIsASecondPage) {
  std::vector<uint32_t> thumb = {3, 1};
  Loaded image(loadIffImage, image_kind::iff,
               form("ILBM", {bmhd({}), cmap(fourColours), tiny(2, 1, planarRows(thumb, 2, 1, 2)),
                             chunk("BODY", planarRows(values4x2, 4, 2, 2))}),
               nullptr);
  ASSERT_TRUE(image.ok);
  // The thumbnail is page 1 even though its chunk comes before BODY, and it borrows the plane
  // count and CMAP of the main picture.
  ASSERT_EQ(image.pages(), 2u);
  ImagePageInfo info = image.info(1);
  EXPECT_EQ(info.width, 2u);
  EXPECT_EQ(info.height, 1u);
  EXPECT_EQ(info.role, page_role::thumbnail);
  EXPECT_EQ(info.pixelFormat, pixel_format::indexed2);
  EXPECT_EQ(image.topDown(1), lookUp(thumb, fourColours));
  EXPECT_EQ(image.topDown(0), lookUp(values4x2, fourColours));
}

TEST(IffThumbnail, DamagedTinyChunks) {
  struct Case {
    Bytes tinyChunk;
    uint32_t pages;
    std::vector<DiagnosticCode> codes;
  };
  // Width and height 0 with no pixel bytes after them: both a wrong size and an empty picture, so
  // no page is added.
  Bytes fourBytes = {0, 0, 0, 0};
  const Case cases[] = {
      {chunk("TINY", fourBytes), 1, {iff_code::tinyBadSize, iff_code::tinyEmpty}},
      {tiny(0, 1, Bytes(4, 0)), 2, {iff_code::tinyLooksEmpty}},
      {tiny(4097, 1, Bytes(2, 0)), 1, {iff_code::tinyBadSize}},  // wider than any row buffer
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    Loaded image(loadIffImage, image_kind::iff,
                 form("ILBM", {bmhd({}), cmap(fourColours), c.tinyChunk, chunk("BODY", planarRows(values4x2, 4, 2, 2))}), &sink.sink);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(sink.codes(), c.codes);
    EXPECT_EQ(image.pages(), c.pages);
    if (c.pages == 2) {
      // The zero width is raised to 1 instead of dropping the page.
      EXPECT_EQ(image.info(1).width, 1u);
      EXPECT_EQ(image.topDown(1), std::vector<uint32_t>{fourColours[0]});  // the row is all zero
    }
  }
  RecordingSink twice;
  Loaded duplicated(loadIffImage, image_kind::iff,
                    form("ILBM", {bmhd({}), cmap(fourColours), tiny(1, 1, {0, 0, 0, 0}), tiny(1, 1, {0, 0, 0, 0}),
                                  chunk("BODY", planarRows(values4x2, 4, 2, 2))}),
                    &twice.sink);
  EXPECT_EQ(twice.codes(), std::vector<DiagnosticCode>{iff_code::tinyDuplicate});
}

TEST(IffThumbnail, ThumbnailRowsPastTheLinePalettesKeepTheLastOne) {
  Bmhd header{4, 2, 4, 0, 0, 0};
  std::vector<uint32_t> thumb(1 * 6, 5);  // six rows, two line palettes
  // CTBL is sized for the two rows of the main picture, and the thumbnail shares it.
  Loaded image(loadIffImage, image_kind::iff,
               form("ILBM", {bmhd(header), chunk("CTBL", linePaletteWords(2, lineColour)), tiny(1, 6, planarRows(thumb, 1, 6, 4)),
                             chunk("BODY", planarRows(values4x2, 4, 2, 4))}),
               nullptr);
  ASSERT_TRUE(image.ok);
  ASSERT_EQ(image.pages(), 2u);
  // More rows than palettes: every second row; rows 4 and 5 would ask for palette 2.
  EXPECT_EQ(image.topDown(1), (std::vector<uint32_t>{lineDisplay(0, 5), lineDisplay(0, 5), lineDisplay(1, 5), lineDisplay(1, 5),
                                                      lineDisplay(1, 5), lineDisplay(1, 5)}));
}

TEST(IffSprite, SprtMakesColourZeroTransparent) {
  RecordingSink sink;
  Loaded image(loadIffImage, image_kind::iff,
               form("ILBM", {bmhd({}), chunk("SPRT", {0, 0}), cmap(fourColours), chunk("BODY", planarRows(values4x2, 4, 2, 2))}),
               &sink.sink);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{iff_code::spriteMarker});
  std::vector<uint32_t> expected = lookUp(values4x2, fourColours);
  // The header asks for no masking, so the SPRT chunk alone clears the two pixels of index 0.
  expected[0] = expected[7] = 0;
  EXPECT_EQ(image.topDown(0), expected);
}

// Every prefix of a good file ends with a success or a diagnostic, never a read outside it.
TEST(IffHostile, EveryTruncationIsHandled) {
  Bmhd packed{4, 2, 2, 0, 1, 0};
  Bytes good = form("ILBM", {bmhd(packed), cmap(fourColours), chunk("ANNO", {'a', 0}), tiny(2, 1, {0x01, 0xC0, 0x01, 0x80}),
                             chunk("BODY", packByteRun1(planarRows(values4x2, 4, 2, 2), 2))});
  // The range includes the full size, so the uncut file is loaded as well.
  for (size_t n = 0; n <= good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + n);
    RecordingSink sink;
    Loaded image(loadIffImage, image_kind::iff, cut, &sink.sink);
    if (!image.ok) {
      ASSERT_FALSE(sink.reports.empty()) << n;
      continue;
    }
    for (uint32_t p = 0; p < image.pages(); ++p) image.topDown(p);
  }
}

TEST(IffChunks, CamgAndDpiSizes) {
  Bytes body = chunk("BODY", planarRows(values4x2, 4, 2, 2));
  Bytes dpi = chunk("DPI ", {0, 72, 0, 96});
  struct Case {
    Bytes file;
    std::vector<DiagnosticCode> codes;
    uint32_t options;
  };
  // A two-byte CAMG is ignored and leaves the options at 0, while from six bytes the first four
  // are used. Both give the same warning.
  const Case cases[] = {
      {form("ILBM", {bmhd({}), cmap(fourColours), chunk("CAMG", {0, 0}), body}), {iff_code::camgBadSize}, 0},
      {form("ILBM", {bmhd({}), cmap(fourColours), chunk("CAMG", {0, 0, 0, 4, 9, 9}), body}), {iff_code::camgBadSize}, 4},
      {form("ILBM", {bmhd({}), cmap(fourColours), dpi, dpi, body}), {iff_code::dpiDuplicate}, 0},
      {form("ILBM", {bmhd({}), cmap(fourColours), chunk("DPI ", {1}), body}), {iff_code::dpiBadSize}, 0},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    Loaded image(loadIffImage, image_kind::iff, c.file, &sink.sink);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(sink.codes(), c.codes);
    // EXPECT_EQ takes its arguments by reference, so the field is copied to a local first, as the
    // icon tests do with pointers from the packed record.
    uint32_t options = image.record.iff.displayOptions;
    EXPECT_EQ(options, c.options);
  }
  Loaded withDpi(loadIffImage, image_kind::iff, form("ILBM", {bmhd({}), cmap(fourColours), dpi, body}), nullptr);
  uint16_t dpiX = withDpi.record.iff.dpiX, dpiY = withDpi.record.iff.dpiY;
  EXPECT_EQ(dpiX, 72);
  EXPECT_EQ(dpiY, 96);
}

// Answering "stop" to a warning or notice ends the load, except for the line-palette warnings
// that skip their chunk whatever the answer.
TEST(IffStopAnswers, EveryWarningAndNoticeStopsTheLoadWhereItMay) {
  Bytes body = chunk("BODY", planarRows(values4x2, 4, 2, 2));
  std::vector<uint32_t> palette16(16, rgb(9, 9, 9));
  // Cases that use both `planes` and `bodyOf` give them the same count, so that the body fits its
  // header and adds no fault of its own.
  auto planes = [](uint32_t count) { return Bmhd{4, 2, count, 0, 0, 0}; };
  auto bodyOf = [](uint32_t count) { return chunk("BODY", planarRows(values4x2, 4, 2, count)); };
  auto colours = [](uint32_t count) { return cmap(std::vector<uint32_t>(count, rgb(1, 2, 3))); };
  Bytes longBmhd = bmhd({});
  longBmhd.insert(longBmhd.end(), 2, 0);
  longBmhd[7] = 22;
  // A chunk header that claims 100 bytes with none after it. form() counts just these eight bytes,
  // so the form size is right and it is the chunk that runs over.
  Bytes pastEnd;
  putText(pastEnd, "ANNO");
  put32be(pastEnd, 100);
  // Two line palettes fit the two-row picture, three are one too many, and the last table has
  // version 1 instead of 0.
  Bytes sham2 = {0, 0}, sham3 = {0, 0}, shamVersion1 = {0, 1};
  append(sham2, linePaletteWords(2, lineColour));
  append(sham3, linePaletteWords(3, lineColour));
  append(shamVersion1, linePaletteWords(2, lineColour));
  Bytes ctbl2 = chunk("CTBL", linePaletteWords(2, lineColour));
  struct Case {
    Bytes file;
    DiagnosticCode code;
    // False for a line-palette table that comes before BMHD or is too small: its chunk is dropped
    // whatever the sink answers, and the CMAP in those files then supplies the colours.
    bool failsOnStop;
  };
  // The file with a four-byte TINY is listed twice, since it gives tinyBadSize and then tinyEmpty,
  // and each must be able to stop the load. Key 4 in the colour-key case is one above the highest
  // value two planes can hold.
  const Case cases[] = {
      {form("ILBM", {bmhd({}), chunk("XYZW", {1}), cmap(fourColours), body}), iff_code::unknownChunk, true},
      {form("ILBM", {bmhd({}), cmap(fourColours), body, pastEnd}), iff_code::chunkPastEnd, true},
      {form("ILBM", {chunk("ANNO", {'a', 'b'}), bmhd({}), cmap(fourColours), body}), iff_code::annoNotTerminated, true},
      {form("ILBM", {chunk("AUTH", {'a', 'b'}), bmhd({}), cmap(fourColours), body}), iff_code::authNotTerminated, true},
      {form("ILBM", {chunk("ANNO", {'a', 0}), bmhd({}), cmap(fourColours), body}), iff_code::comment, true},
      {form("ILBM", {longBmhd, cmap(fourColours), body}), iff_code::bmhdTooLarge, true},
      {form("ILBM", {bmhd(planes(0)), cmap(fourColours)}), iff_code::bmhdNoDepth, true},
      {form("ILBM", {bmhd({4, 2, 2, 7, 0, 0}), cmap(fourColours), body}), iff_code::bmhdBadMasking, true},
      {form("ILBM", {bmhd({4, 2, 2, 2, 0, 4}), cmap(fourColours), body}), iff_code::colourKeyTooLarge, true},
      {form("ILBM", {bmhd(planes(4)), colours(16), camg(0x800), bodyOf(4)}), iff_code::hamWrongDepth, true},
      {form("ILBM", {bmhd(planes(4)), colours(16), camg(0x80), bodyOf(4)}), iff_code::ehbWrongDepth, true},
      {form("ILBM", {bmhd({}), cmap(fourColours), chunk("CAMG", {0, 0}), body}), iff_code::camgBadSize, true},
      {form("ILBM", {bmhd(planes(5)), colours(16), bodyOf(5)}), iff_code::hamFlagMissing, true},
      {form("ILBM", {bmhd(planes(6)), colours(32), bodyOf(6)}), iff_code::ehbFlagMissing, true},
      {form("ILBM", {bmhd(planes(3)), colours(5), bodyOf(3)}), iff_code::paletteTooShort, true},
      {form("ILBM", {bmhd({}), colours(5), body}), iff_code::paletteTooLong, true},
      {form("ILBM", {bmhd(planes(6)), colours(16), camg(0x880), bodyOf(6)}), iff_code::hamEhbConflict, true},
      {form("ILBM", {bmhd(planes(24)), colours(4), bodyOf(24)}), iff_code::paletteInTrueColour, true},
      {form("ILBM", {bmhd({}), chunk("CMYK", {0, 0}), cmap(fourColours), body}), iff_code::cmykSkipped, true},
      {form("ILBM", {bmhd({}), chunk("CRNG", {0, 0}), cmap(fourColours), body}), iff_code::crngSkipped, true},
      {form("ILBM", {bmhd({}), chunk("DEST", {0, 0}), cmap(fourColours), body}), iff_code::destSkipped, true},
      {form("ILBM", {bmhd({}), chunk("DPPV", {0, 0}), cmap(fourColours), body}), iff_code::dppvSkipped, true},
      {form("ILBM", {bmhd({}), chunk("DPPS", {0, 0}), cmap(fourColours), body}), iff_code::dppsSkipped, true},
      {form("ILBM", {bmhd({}), chunk("DRNG", {0, 0}), cmap(fourColours), body}), iff_code::drngSkipped, true},
      {form("ILBM", {bmhd({}), chunk("GRAB", {0, 0}), cmap(fourColours), body}), iff_code::grabSkipped, true},
      {form("ILBM", {ctbl2, bmhd(planes(4)), cmap(palette16), bodyOf(4)}), iff_code::ctblBeforeBmhd, false},
      {form("ILBM", {bmhd(planes(4)), chunk("CTBL", linePaletteWords(1, lineColour)), cmap(palette16), bodyOf(4)}),
       iff_code::ctblTooSmall, false},
      {form("ILBM", {bmhd(planes(4)), ctbl2, ctbl2, bodyOf(4)}), iff_code::ctblDuplicate, true},
      {form("ILBM", {bmhd(planes(4)), chunk("CTBL", linePaletteWords(3, lineColour)), bodyOf(4)}), iff_code::ctblTooLarge, true},
      {form("ILBM", {chunk("SHAM", sham2), bmhd(planes(4)), cmap(palette16), bodyOf(4)}), iff_code::shamBeforeBmhd, false},
      {form("ILBM", {bmhd(planes(4)), chunk("SHAM", Bytes(10, 0)), cmap(palette16), bodyOf(4)}), iff_code::shamTooSmall, false},
      {form("ILBM", {bmhd(planes(6)), ctbl2, chunk("SHAM", sham2), bodyOf(6)}), iff_code::shamDuplicate, true},
      {form("ILBM", {bmhd(planes(6)), chunk("SHAM", sham3), bodyOf(6)}), iff_code::shamTooLarge, true},
      {form("ILBM", {bmhd(planes(6)), chunk("SHAM", shamVersion1), bodyOf(6)}), iff_code::shamVersion, true},
      {form("ILBM", {chunk("SPRT", {0, 0}), bmhd({}), cmap(fourColours), body}), iff_code::sprtBeforeBmhd, true},
      {form("ILBM", {bmhd({}), chunk("SPRT", {0, 0}), cmap(fourColours), body}), iff_code::spriteMarker, true},
      {form("ILBM", {bmhd({}), cmap(fourColours), tiny(1, 1, {0, 0}), tiny(1, 1, {0, 0}), body}), iff_code::tinyDuplicate, true},
      {form("ILBM", {bmhd({}), cmap(fourColours), chunk("TINY", {0, 0, 0, 0}), body}), iff_code::tinyBadSize, true},
      {form("ILBM", {bmhd({}), cmap(fourColours), chunk("TINY", {0, 0, 0, 0}), body}), iff_code::tinyEmpty, true},
      {form("ILBM", {bmhd({}), cmap(fourColours), tiny(0, 1, {0, 0}), body}), iff_code::tinyLooksEmpty, true},
      {form("ILBM", {bmhd({}), cmap(fourColours), chunk("DPI ", {0, 1, 0, 1}), chunk("DPI ", {0, 1, 0, 1}), body}),
       iff_code::dpiDuplicate, true},
      {form("ILBM", {bmhd({}), cmap(fourColours), chunk("DPI ", {1}), body}), iff_code::dpiBadSize, true},
  };
  for (const Case& c : cases) {
    // The last argument says that the load survives the stop, hence the negation.
    expectStopAt(loadIffImage, image_kind::iff, c.file, c.code, !c.failsOnStop);
  }
}

// Chunky PBM pixels: one byte is a grey level or an index (with its colour key); several bytes
// form one big-endian value whose low byte is red.
TEST(IffPbm, GreyKeyedAndDeepPixels) {
  // Rows pad to an even length here too: three one-byte pixels or a single 24-bit pixel take four
  // bytes, which is why the bodies below have an extra zero.
  Bmhd grey{3, 1, 8, 0, 0, 0};
  Bmhd keyed{3, 1, 8, iff_masking::colourKey, 0, 200};
  Bmhd deep24{1, 2, 24, 0, 0, 0};
  Bmhd deep32{1, 1, 32, 0, 0, 0};
  std::vector<uint32_t> ramp256;
  for (uint32_t i = 0; i < 256; ++i) ramp256.push_back(rgb(i, i / 2, 255 - i));
  struct Case {
    Bytes file;
    uint8_t format;
    std::vector<uint32_t> texels;
  };
  // With 24 bits the bytes 0x11, 0x22, 0x33 form 0x112233, whose low byte 0x33 is red, so the
  // texel is rgb(0x33, 0x22, 0x11). With 32 bits the first byte, 0x80, is alpha. In the keyed case
  // index 200 shows as 0.
  const Case cases[] = {
      {form("PBM ", {bmhd(grey), chunk("BODY", {0x40, 0xFF, 0, 0})}), pixel_format::grayscale8,
       {rgb(0x40, 0x40, 0x40), rgb(0xFF, 0xFF, 0xFF), rgb(0, 0, 0)}},
      {form("PBM ", {bmhd(keyed), cmap(ramp256), chunk("BODY", {7, 200, 9, 0})}), pixel_format::indexed8,
       {ramp256[7], 0, ramp256[9]}},
      {form("PBM ", {bmhd(deep24), chunk("BODY", {0x11, 0x22, 0x33, 0, 0x01, 0x02, 0x03, 0})}), pixel_format::r8g8b8,
       {rgb(0x33, 0x22, 0x11), rgb(0x03, 0x02, 0x01)}},
      {form("PBM ", {bmhd(deep32), chunk("BODY", {0x80, 0x11, 0x22, 0x33})}), pixel_format::r8g8b8a8, {0x80332211u}},
  };
  for (const Case& c : cases) {
    Loaded image(loadIffImage, image_kind::iff, c.file, nullptr);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.info(0).pixelFormat, c.format);
    EXPECT_EQ(image.topDown(0), c.texels);
  }
}
