// Whole loads through the loader and the message formatter: the lines a user reads for BMP,
// icon and cursor files, and for the pages they render.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "bmp_test_support.h"
#include "loading/formatting_sink.h"
#include "loading/load.h"
#include "tests/support/formatted_lines.h"

using namespace bmp_test;

namespace {

using formatted_lines::Lines;
using formatted_lines::keepText;

// `sink` is given the address of `lines`, so a copied Formatted would still collect its text in
// the original's `lines`. Build it in place, one for each list of lines to compare.
struct Formatted {
  Lines lines;
  FormattingSink sink;
  explicit Formatted(const Bytes& file) {
    formattingSinkInit(&sink, &lines, keepText);
    formattingSinkSetText(&sink, file.data(), file.data() + file.size());
  }
};

Bytes palette8(uint32_t width, int32_t height, uint32_t compression, const Bytes& pixels, uint32_t colorsUsed = 2) {
  Info info;
  info.width = width;
  info.height = height;
  info.compression = compression;
  info.colorsUsed = colorsUsed;
  // An uncompressed file may leave this field at 0, but the length of a run-length stream does not
  // follow from width and height, so its byte count goes in.
  info.imageSize = compression ? uint32_t(pixels.size()) : 0;
  Bytes dib = dibHeader(info);
  // Index 0 becomes black and index 1 white. A third entry would be 0x01FFFFFE, carrying into the
  // top byte, so the formula suits two colours.
  for (uint32_t i = 0; i < colorsUsed; ++i) putQuad(dib, 0x00FFFFFFu * i);
  size_t at = dib.size();
  append(dib, pixels);
  return bmpFile(dib, at);
}

struct LineCase {
  const char* what;
  Bytes file;
  bool loads;
  std::vector<std::u16string> loadLines;
  std::vector<std::u16string> renderLines;
};

std::vector<LineCase> lineCases() {
  Bytes good = palette8(2, 1, 0, {0, 1, 0, 0});
  Bytes badSignature = good;
  badSignature[0] = 'X';  // detection needs "BM": not an image at all
  Bytes farOffset = good;
  // Bytes 10 to 13 of the file hold the offset of the pixel data. 1000 lies past the 66 bytes of
  // this file, yet the load goes on.
  set32(farOffset, 10, 1000);
  Bytes padded = good;
  // The pixels start at 62: 14 bytes of file header, 40 of info header and 8 of palette. The four
  // inserted bytes move them to 66, so the offset field has to follow.
  padded.insert(padded.begin() + 62, {0, 7, 0, 0});
  set32(padded, 10, 66);
  Bytes planes = good;
  set16(planes, 14 + 12, 2);
  Bytes icon = {0, 0, 1, 0, 1, 0};
  icon.resize(22, 0);  // one directory entry of zeros: its data offset lies in the directory
  // The run-length rows are 4 wide: the pair 2, 1 gives two pixels before the data ends, while 6,
  // 1 gives six, of which two are dropped. Both come to light when the page is rendered, so their
  // load lists are empty.
  return {
      {"good", good, true, {}, {}},
      {"short", Bytes(good.begin(), good.begin() + 32), false,
       {u"BMP error: unexpected end of file in file header; aborting"}, {}},
      {"not a BMP", badSignature, false, {}, {}},
      {"offset past the end", farOffset, true,
       {u"BMP warning: image offset in header does not fit file layout; ignoring"}, {}},
      {"gap with data", padded, true,
       {u"BMP info: non-zero padding between headers and image data (some programs store additional information there)"},
       {}},
      {"planes", planes, true, {u"BMP warning: non-planar BMP; treating as planar"}, {}},
      {"depth", palette8(2, 1, 3, {0, 1, 0, 0}), false, {u"BMP error: bad color depth; aborting"}, {}},
      {"empty", palette8(0, 1, 0, {0, 1, 0, 0}), false, {u"BMP error: empty images are not supported"}, {}},
      {"rle cut short", palette8(4, 1, 1, {2, 1}), true, {},
       {u"BMP warning: too few pixels; padding with transparency"}},
      {"rle overrun", palette8(4, 1, 1, {6, 1, 0, 1}), true, {}, {u"BMP warning: too many pixels; ignoring overrun"}},
      {"top-down rle", palette8(4, -1, 1, {4, 1, 0, 1}), true,
       {u"BMP warning: bottom-up RLE files are not supported; pixels may be mirrored"}, {}},
      {"icon directory", icon, false, {u"<unknown>"}, {}},
  };
}

TEST(BmpLines, WhatTheUserReads) {
  for (const LineCase& c : lineCases()) {
    Formatted load(c.file);
    ImageRecord record{};
    const uint8_t* first = c.file.data();
    ASSERT_EQ(loadImage(&record, first, first + c.file.size(), &load.sink.head), c.loads) << c.what;
    EXPECT_EQ(load.lines.texts, c.loadLines) << c.what;
    if (!c.loads) continue;
    // A second sink keeps the lines of rendering apart from those of loading.
    Formatted render(c.file);
    ImagePageInfo info = imagePageInfo(&record, 0);
    uint64_t capacity = 0;
    DisplayPixel* texels = allocatePageTexels(info, &render.sink.head, &capacity);
    ASSERT_NE(texels, nullptr);
    EXPECT_TRUE(imageRenderPage(&record, 0, texels, capacity, &render.sink.head)) << c.what;
    EXPECT_EQ(render.lines.texts, c.renderLines) << c.what;
    processFree(texels);
    imageFree(&record);
  }
}

TEST(BmpLines, HugePagesAreOutOfMemory) {
  // About 2^56 pixels, declared over a two-byte stream that holds just the end marker. The load
  // passes without a line; the one expected below comes from the allocation.
  Bytes file = palette8(0xFFFFFFFFu, 1 << 24, 1, {0, 1});
  Formatted load(file);
  ImageRecord record{};
  ASSERT_TRUE(loadImage(&record, file.data(), file.data() + file.size(), &load.sink.head));
  uint64_t capacity = 0;
  EXPECT_EQ(allocatePageTexels(imagePageInfo(&record, 0), &load.sink.head, &capacity), nullptr);
  EXPECT_EQ(load.lines.texts, std::vector<std::u16string>{u"out of memory"});
  imageFree(&record);
}

}  // namespace
