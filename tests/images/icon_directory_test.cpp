// Icon and cursor files: the directory checks, DIB entries with their AND masks, PNG entries.
#include <gtest/gtest.h>
#include "bmp_test_support.h"

using namespace bmp_test;

namespace {

// One directory entry plus the data it points to; iconFile derives the size and offset fields from
// `data`. The two 16-bit fields are planes and bit count in an icon, but the hotspot's x and y in
// a cursor.
struct Entry {
  uint8_t width = 2, height = 2, colors = 0, reserved = 0;
  uint16_t planesOrX = 1, bitsOrY = 8;
  Bytes data;
};

// A 2 × 2 8-bit DIB entry (stored height 4): two colours, pixels, then the AND mask.
Bytes dibEntry(int32_t storedHeight = 4, bool withMask = true) {
  Info info;
  info.width = 2;
  info.height = storedHeight;
  info.colorsUsed = 2;
  Bytes dib = dibHeader(info);
  // Quads are stored blue first with a zero fourth byte, yet the tests expect opaque texels:
  // 0x000000FF shows as 0xFF0000FF.
  putQuad(dib, 0x000000FFu);
  putQuad(dib, 0x00FF0000u);
  // Two pixels and two padding bytes make each four-byte row. The index rows are 0 1 and 1 0, so
  // swapped rows or colours show up in the result.
  for (uint8_t row : {0, 1}) {
    put8(dib, row);
    put8(dib, 1 - row);
    put16(dib, 0);
  }
  // One bit per pixel with each row padded to four bytes, so two rows take 8 bytes. Leaving them
  // out keeps the stored height at 4, which still promises a mask.
  if (withMask)
    for (int i = 0; i < 8; ++i) put8(dib, i < 4 ? 0x80 : 0x40);
  return dib;
}

// The signature and the start of IHDR, 24 bytes, then zeros up to 60. That is enough because the
// tests need just the size; the entry is not decoded.
Bytes pngEntry() {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {0x00000030u, 0x00000020u}) {  // 48 × 32, big-endian
    for (int s = 24; s >= 0; s -= 8) put8(png, v >> s);
  }
  png.resize(60, 0);
  return png;
}

// Data follows the directory in entry order, and offsets count from the start of the file: two
// 64-byte entries lie at 6 + 32 = 38 and at 102. `countOverride` changes just the stored count,
// and a negative value means the real one.
Bytes iconFile(uint16_t type, const std::vector<Entry>& entries, int32_t countOverride = -1) {
  Bytes f;
  put16(f, 0);
  put16(f, type);
  put16(f, countOverride >= 0 ? uint32_t(countOverride) : uint32_t(entries.size()));
  uint32_t offset = uint32_t(6 + 16 * entries.size());
  for (const Entry& e : entries) {
    put8(f, e.width);
    put8(f, e.height);
    put8(f, e.colors);
    put8(f, e.reserved);
    put16(f, e.planesOrX);
    put16(f, e.bitsOrY);
    put32(f, uint32_t(e.data.size()));
    put32(f, offset);
    offset += uint32_t(e.data.size());
  }
  for (const Entry& e : entries) append(f, e.data);
  return f;
}

TEST(IconDirectory, DibEntriesArePages) {
  Entry a;
  a.data = dibEntry();
  // `b` holds the same bytes at another offset, and the PNG sits between the two, so pages 0 and 2
  // show that page numbers follow the directory.
  Entry b = a;
  Entry png;
  png.data = pngEntry();
  RecordingSink sink;
  LoadedBmp icon;
  icon.loadIcon(iconFile(1, {a, png, b}), &sink.sink);
  ASSERT_TRUE(icon.ok);
  EXPECT_TRUE(sink.reports.empty());
  EXPECT_EQ(icon.record.icon.isCursor, 0);
  ASSERT_EQ(imagePageCount(&icon.record), 3u);
  for (uint32_t page : {0u, 2u}) {
    ImagePageInfo info = imagePageInfo(&icon.record, page);
    EXPECT_EQ(info.width, 2u);
    EXPECT_EQ(info.height, 2u);  // half the stored height
    EXPECT_EQ(info.pixelFormat, pixel_format::indexed8);
    EXPECT_EQ(info.paletteSize, 2);
    EXPECT_EQ(icon.render(page, nullptr), (std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu}));
    uint32_t palette[2] = {};
    imagePagePalette(&icon.record, page, palette, 2);
    EXPECT_EQ(palette[0], 0xFF0000FFu);
    EXPECT_EQ(palette[1], 0xFFFF0000u);
    // The record is packed: copy its pointers before the assertions bind references to them.
    const uint8_t* maskStart = icon.record.icon.entries[page].dib.andMaskStart;
    const uint8_t* maskEnd = icon.record.icon.entries[page].dib.andMaskEnd;
    ASSERT_NE(maskStart, nullptr);
    EXPECT_EQ(maskEnd - maskStart, 8);
    EXPECT_EQ(maskStart[0], 0x80);
  }
  // The PNG entry is a page of its own size that is not decoded.
  EXPECT_EQ(icon.record.icon.entries[1].isPng, 1);
  ImagePageInfo info = imagePageInfo(&icon.record, 1);
  EXPECT_EQ(info.width, 48u);
  EXPECT_EQ(info.height, 32u);
  EXPECT_EQ(info.pixelFormat, pixel_format::unknown);
  // Starts as true so that the false expected below has to come from the render call.
  bool rendered = true;
  RecordingSink renderSink;
  icon.render(1, &renderSink.sink, &rendered);
  EXPECT_FALSE(rendered);
  EXPECT_EQ(renderSink.codes(), std::vector<DiagnosticCode>{bmp_code::jpegPngUnsupported});
}

TEST(IconDirectory, MaskThatDoesNotFitIsNotRecorded) {
  Entry a;
  a.data = dibEntry(4, false);
  LoadedBmp icon;
  icon.loadIcon(iconFile(1, {a}), nullptr);
  ASSERT_TRUE(icon.ok);
  const uint8_t* maskStart = icon.record.icon.entries[0].dib.andMaskStart;
  const uint8_t* maskEnd = icon.record.icon.entries[0].dib.andMaskEnd;
  EXPECT_EQ(maskStart, nullptr);
  EXPECT_EQ(maskEnd, nullptr);
}

// The picture is 2 × 2, so hotspot coordinates run from 0 to 1: (1, 1) is the last pixel and
// loads, while y = 2 fails.
TEST(IconDirectory, CursorHotspots) {
  Entry inside;
  inside.data = dibEntry();
  inside.planesOrX = 1;
  inside.bitsOrY = 1;
  LoadedBmp cursor;
  cursor.loadIcon(iconFile(2, {inside}), nullptr);
  ASSERT_TRUE(cursor.ok);
  EXPECT_EQ(cursor.record.icon.isCursor, 1);

  Entry outside = inside;
  outside.bitsOrY = 2;  // y = height
  RecordingSink sink;
  LoadedBmp bad;
  bad.loadIcon(iconFile(2, {outside}), &sink.sink);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{icon_code::hotspotOutside});
}

struct DirectoryCase {
  const char* name;
  Bytes file;
  DiagnosticCode code;
};

TEST(IconDirectory, Checks) {
  Entry good;
  good.data = dibEntry();
  // Each case edits a fresh copy, and iconFile then recomputes size and offset from the edited
  // data. Wrong values for those two fields must be patched into the finished file, as below.
  auto changed = [&](auto change) {
    Entry e = good;
    change(e);
    return iconFile(1, {e});
  };
  Bytes offsetInDirectory = iconFile(1, {good});
  // Byte 12 of an entry is its offset field. The directory ends at 22, so 21 is still inside it.
  set32(offsetInDirectory, 6 + 12, 21);
  Bytes offsetPastEnd = iconFile(1, {good});
  set32(offsetPastEnd, 6 + 12, uint32_t(offsetPastEnd.size()));
  Bytes sizePastEnd = iconFile(1, {good});
  // The data is 64 bytes from offset 22 in an 86-byte file, so a size of 65 ends one byte too far.
  set32(sizePastEnd, 6 + 8, uint32_t(good.data.size() + 1));
  // 6-byte header and a count of 1 in 20 bytes: the entry would end at byte 22.
  Bytes shortDirectory = iconFile(1, {good});
  shortDirectory.resize(20);
  Bytes tooShort = {0, 0, 1, 0, 1, 0};
  Bytes oddHeight = changed([](Entry& e) { e.data = dibEntry(3); });
  const DirectoryCase cases[] = {
      {"6 bytes", tooShort, icon_code::fileTooShort},
      {"no entries", iconFile(1, {good}, 0), icon_code::noEntries},
      {"directory past the end (header counted)", shortDirectory, icon_code::directoryBeyondEnd},
      {"reserved byte", changed([](Entry& e) { e.reserved = 1; }), icon_code::reservedNotZero},
      {"planes", changed([](Entry& e) { e.planesOrX = 2; }), icon_code::badPlanes},
      {"bit count", changed([](Entry& e) { e.bitsOrY = 3; }), icon_code::badBitCount},
      {"offset inside the directory", offsetInDirectory, icon_code::badDataOffset},
      {"offset at the end", offsetPastEnd, icon_code::badDataOffset},
      {"size past the end", sizePastEnd, icon_code::badDataSize},
      {"size below a DIB header", changed([](Entry& e) { e.data.resize(39); }), icon_code::badDataSize},
      {"odd stored height", oddHeight, bmp_code::oddIconHeight},
  };
  for (const DirectoryCase& c : cases) {
    RecordingSink sink;
    LoadedBmp icon;
    icon.loadIcon(c.file, &sink.sink);
    EXPECT_FALSE(icon.ok) << c.name;
    // Compares the whole list, so a failed check must also end the load before another one
    // reports.
    EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{c.code}) << c.name;
  }
}

// The entry's DIB sees only the entry's bytes: a header that would run into the next entry's
// data fails inside its own.
TEST(IconDirectory, EntriesAreReadInsideTheirBytes) {
  Entry a;
  a.data = dibEntry();
  a.data.resize(40 + 4);  // the palette of two entries needs 8 bytes
  Entry b;
  b.data = dibEntry();
  RecordingSink sink;
  LoadedBmp icon;
  icon.loadIcon(iconFile(1, {a, b}), &sink.sink);
  EXPECT_FALSE(icon.ok);
  EXPECT_EQ(sink.codes(), std::vector<DiagnosticCode>{bmp_code::endInPalette});
}

// Every prefix of a good icon file fails or loads cleanly, and never reads past its end.
TEST(IconDirectory, EveryTruncation) {
  Entry a;
  a.data = dibEntry();
  Bytes file = iconFile(1, {a, a});
  for (size_t n = 0; n < file.size(); ++n) {
    Bytes cut(file.begin(), file.begin() + n);
    RecordingSink sink;
    LoadedBmp icon;
    icon.loadIcon(cut, &sink.sink);
    // The last entry's data ends the file, so even a single missing byte leaves its size past the
    // end and no proper prefix can load.
    EXPECT_FALSE(icon.ok) << n;
    EXPECT_FALSE(sink.reports.empty()) << n;
  }
}

}  // namespace
