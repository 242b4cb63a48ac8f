// Every prefix of good files of each kind: a clean failure or a load whose page renders
// (with a shortfall warning for run-length data), never a read past the end.
#include <gtest/gtest.h>
#include "bmp_test_support.h"

using namespace bmp_test;

namespace {

// Builds a 5 × 3 file. The pixel offset is taken after the masks and palette are appended, so it
// fits whatever precedes the pixels. `pixels` must already hold padded rows or run-length codes.
Bytes goodFile(uint32_t headerSize, uint32_t bits, uint32_t compression, const Bytes& pixels, uint32_t masks = 0) {
  Info info;
  info.headerSize = headerSize;
  info.width = 5;
  info.height = 3;
  info.bits = bits;
  info.compression = compression;
  // The compressed bodies state their byte count; stored rows and the layout with masks leave it
  // 0.
  info.imageSize = compression == 1 || compression == 2 || (headerSize == 64 && compression) ? uint32_t(pixels.size()) : 0;
  if (headerSize == 124) info.intent = 4;
  Bytes dib = dibHeader(info);
  for (uint32_t i = 0; i < masks; ++i) put32(dib, 0xFFu << (8 * i));
  uint32_t entries = bits <= 8 ? (1u << bits) : 0;
  for (uint32_t i = 0; i < entries; ++i) {
    // The 12-byte header goes with three-byte palette entries, the larger headers with four-byte
    // ones.
    if (headerSize == 12) {
      put8(dib, i);
      put8(dib, i);
      put8(dib, i);
    } else {
      putQuad(dib, 0x00010101u * i);
    }
  }
  size_t at = dib.size();
  append(dib, pixels);
  return bmpFile(dib, at);
}

TEST(BmpTruncation, EveryPrefix) {
  // Rows pad to four bytes: five 8-bit pixels take 8, five 24-bit pixels 15 rounded up to 16, and
  // five 1-bit pixels 4.
  Bytes rows8(8 * 3, 7), rows24(16 * 3, 9), rows32(20 * 3, 0x40), rows1(4 * 3, 0xA5);
  const Bytes files[] = {
      goodFile(40, 8, 0, rows8),
      goodFile(12, 8, 0, rows8),
      goodFile(124, 24, 0, rows24),
      goodFile(40, 32, 6, rows32, 4),
      goodFile(40, 1, 0, rows1),
      goodFile(40, 8, 1, {5, 1, 0, 0, 2, 3, 0, 2, 1, 0, 3, 4, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}),
      goodFile(40, 4, 2, {5, 0x12, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1}),
      goodFile(64, 24, 4, {5, 1, 2, 3, 0, 0, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1}),
      goodFile(64, 1, 3, {0x00, 0x13, 0x80, 0x01, 0x38, 0x00, 0x13, 0x80}),
  };
  for (const Bytes& file : files) {
    LoadedBmp whole;
    whole.load(file, nullptr);
    ASSERT_TRUE(whole.ok);
    for (size_t n = 0; n < file.size(); ++n) {
      RecordingSink sink;
      LoadedBmp bmp;
      // The prefix gets a buffer of its own, so a read past byte n leaves the allocation instead
      // of landing in the rest of the file.
      bmp.load(Bytes(file.begin(), file.begin() + n), &sink.sink);
      if (!bmp.ok) {
        ASSERT_FALSE(sink.reports.empty()) << n;
        EXPECT_GE(sink.reports.back().code, 0x80000000u) << n;
        continue;
      }
      bmp.render(0, &sink.sink);  // under the sanitizers: nothing read outside
    }
  }
}

}  // namespace
