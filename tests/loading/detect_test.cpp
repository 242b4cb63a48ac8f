// Detection looks at the content and the file size only, in trial order.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "loading/detect.h"

namespace {
// Feeds hand-built byte buffers to the two detectors and checks which kind they name. The short
// helpers pass on a buffer, its length and a file size. The size can be given apart from the
// buffer, so a test can claim a file of several gigabytes while holding 13 bytes; left out, it is
// the buffer's length. Many tests change one field of the same buffer between checks, so each
// result depends on the changes before it.
std::vector<uint8_t> bytesOf(const char* text, size_t size) {
  std::vector<uint8_t> bytes(size, 0);
  std::memcpy(bytes.data(), text, std::min(size, std::strlen(text)));
  return bytes;
}
// Writes little-endian: 0x00010000 becomes the bytes 0, 0, 1, 0. Nothing is bounds-checked, so b
// must already hold at + 4 bytes.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
ImageKind image(const std::vector<uint8_t>& b, uint64_t size) { return detectImageKind(b.data(), b.size(), size); }
ImageKind image(const std::vector<uint8_t>& b) { return image(b, b.size()); }
ModelKind model(const std::vector<uint8_t>& b, uint64_t size) { return detectModelKind(b.data(), b.size(), size); }
ModelKind model(const std::vector<uint8_t>& b) { return model(b, b.size()); }
}  // namespace

TEST(DetectImage, RawScreenNeedsTheExactSize) {
  std::vector<uint8_t> screen = bytesOf("war ", 64772);
  EXPECT_EQ(image(screen), image_kind::rawScreen);
  std::vector<uint8_t> longer = bytesOf("war ", 64773);
  EXPECT_EQ(image(longer), image_kind::none);
  std::vector<uint8_t> head = bytesOf("war ", 8);
  EXPECT_EQ(image(head, 64772), image_kind::none);  // fewer than 9 bytes: nothing is tried
}

TEST(DetectImage, HeaderChecksInTrialOrder) {
  std::vector<uint8_t> pcx(129, 0);
  pcx[0] = 10;
  pcx[1] = 5;
  EXPECT_EQ(image(pcx), image_kind::pcx);
  pcx[1] = 1;
  EXPECT_EQ(image(pcx), image_kind::none);
  // Byte 1 goes back to the accepted value, so that byte 2 alone causes the next refusal.
  pcx[1] = 5;
  pcx[2] = 2;
  EXPECT_EQ(image(pcx), image_kind::none);
  std::vector<uint8_t> shortPcx(128, 0);
  shortPcx[0] = 10;
  EXPECT_EQ(image(shortPcx), image_kind::none);

  // 21 bytes are enough and 20 are not. The first four bytes may read 0, 0, 1, 0 or 0, 0, 2, 0,
  // and both give the same kind.
  std::vector<uint8_t> icon(21, 0);
  put32(icon, 0, 0x00010000);
  EXPECT_EQ(image(icon), image_kind::icon);
  put32(icon, 0, 0x00020000);
  EXPECT_EQ(image(icon), image_kind::icon);
  icon.resize(20);
  EXPECT_EQ(image(icon), image_kind::none);

  std::vector<uint8_t> bmp = bytesOf("BM", 21);
  EXPECT_EQ(image(bmp), image_kind::bmp);
  // The four bytes at offset 6 were zero in the accepted buffer; a value there is enough to refuse
  // it.
  put32(bmp, 6, 1);
  EXPECT_EQ(image(bmp), image_kind::none);

  std::vector<uint8_t> sprite = bytesOf("IDSP", 17);
  put32(sprite, 4, 2);
  put32(sprite, 8, 4);
  put32(sprite, 12, 3);
  EXPECT_EQ(image(sprite), image_kind::halfLifeSprite);
  put32(sprite, 4, 1);  // version 1 sprites are not read
  EXPECT_EQ(image(sprite), image_kind::none);

  for (const char* form : {"FORM\0\0\0\0ILBM", "FORM\0\0\0\0PBM ", "FORM\0\0\0\0ACBM"}) {
    std::vector<uint8_t> iff(13, 0);
    // The literals hold zero bytes, where bytesOf would stop after "FORM", so all 12 bytes are
    // copied by length.
    std::memcpy(iff.data(), form, 12);
    EXPECT_EQ(image(iff), image_kind::iff);
  }
  std::vector<uint8_t> other(13, 0);
  std::memcpy(other.data(), "FORM\0\0\0\0AIFF", 12);
  EXPECT_EQ(image(other), image_kind::none);
}

TEST(DetectImage, WadDirectoryMustFitTheFileWithoutWrapping) {
  std::vector<uint8_t> wad = bytesOf("WAD3", 13);
  // Two entries of 32 bytes from offset 100 end at 100 + 2 * 32 = 164, so a file of 163 bytes is
  // one short.
  put32(wad, 4, 2);
  put32(wad, 8, 100);
  EXPECT_EQ(image(wad, 164), image_kind::wad);
  EXPECT_EQ(image(wad, 163), image_kind::none);
  // 0x10000 entries would end at 2,097,252, far inside 2^30 bytes, so it is the count itself that
  // is refused. 0xFFFF is accepted below.
  put32(wad, 4, 0x10000);
  EXPECT_EQ(image(wad, 1u << 30), image_kind::none);
  // A directory offset near 2^32 must not wrap back below the file size.
  put32(wad, 4, 0xFFFF);
  put32(wad, 8, 0xFFFFFFFFu);
  EXPECT_EQ(image(wad, 64), image_kind::none);
  // The directory ends at 4,294,967,295 + 2,097,120 = 4,297,064,415, and a file of exactly that
  // size is accepted.
  EXPECT_EQ(image(wad, 0xFFFFFFFFull + 0xFFFF * 32), image_kind::wad);
  std::memcpy(wad.data(), "WAD2", 4);
  EXPECT_EQ(image(wad, 0xFFFFFFFFull + 0xFFFF * 32), image_kind::wad);
}

TEST(DetectImage, TimFlagsAndLength) {
  std::vector<uint8_t> tim(13, 0);
  put32(tim, 0, 16);
  put32(tim, 4, 8 | 4);
  // The length at offset 8 leaves out 8 bytes of the file: 12 + 8 = 20, so 19 bytes are too few.
  put32(tim, 8, 12);
  EXPECT_EQ(image(tim, 20), image_kind::tim);
  EXPECT_EQ(image(tim, 19), image_kind::none);
  put32(tim, 4, 5);
  EXPECT_EQ(image(tim, 20), image_kind::none);
  put32(tim, 4, 16);
  EXPECT_EQ(image(tim, 20), image_kind::none);
  put32(tim, 4, 0);
  // 11 + 8 = 19 would fit in 20 bytes, so the file size is not what refuses this buffer.
  put32(tim, 8, 11);
  EXPECT_EQ(image(tim, 20), image_kind::none);
  put32(tim, 8, 0xFFFFFFFFu);  // length + 8 past 2^32 stays larger than the file
  // In 32 bits the sum would wrap to 7 and seem to fit in 64 bytes.
  EXPECT_EQ(image(tim, 64), image_kind::none);
}

TEST(DetectModel, VrmlHeadersNeedSixteenBytes) {
  EXPECT_EQ(model(bytesOf("#VRML V2.0 utf8", 15)), model_kind::none);
  EXPECT_EQ(model(bytesOf("#VRML V2.0 utf8\n", 16)), model_kind::vrml2);
  EXPECT_EQ(model(bytesOf("#VRML V1.0 ascii", 16)), model_kind::vrml1);
  // The text has 15 characters and a zero fills the sixteenth, so the length is enough and the
  // spelling decides.
  EXPECT_EQ(model(bytesOf("#VRML V1.0 asci", 16)), model_kind::none);
  EXPECT_EQ(model(bytesOf("#VRML V3.0 utf8\n", 16)), model_kind::none);
}

TEST(DetectModel, ThreeDsChunkSizeEqualsTheFileSize) {
  std::vector<uint8_t> chunk(6, 0);
  chunk[0] = 0x4D;
  chunk[1] = 0x4D;
  put32(chunk, 2, 6);
  EXPECT_EQ(model(chunk), model_kind::model3ds);  // 6 bytes are enough
  EXPECT_EQ(model(chunk, 7), model_kind::none);
  chunk.resize(40, 0);
  put32(chunk, 2, 40);
  EXPECT_EQ(model(chunk), model_kind::model3ds);
  put32(chunk, 2, 41);
  EXPECT_EQ(model(chunk), model_kind::none);
  std::vector<uint8_t> five(5, 0x4D);
  EXPECT_EQ(model(five), model_kind::none);
  // Sizes past 32 bits never match, whatever the low bits say.
  put32(chunk, 2, 40);
  EXPECT_EQ(model(chunk, (uint64_t(1) << 32) + 40), model_kind::none);
}

TEST(Detect, EmptyInputIsNothing) {
  // The length has to be checked before the pointer is read, as there is nothing behind it.
  EXPECT_EQ(detectImageKind(nullptr, 0, 0), image_kind::none);
  EXPECT_EQ(detectModelKind(nullptr, 0, 0), model_kind::none);
}

TEST(DetectModel, BinaryTestRunsBeforeTheSolidKeyword) {
  // "solid" in the header, but one whole 50-byte triangle record follows the count.
  std::vector<uint8_t> stl = bytesOf("solid binary but honest", 84 + 50);
  put32(stl, 80, 1);
  EXPECT_EQ(model(stl), model_kind::binaryStl);
  std::vector<uint8_t> text = bytesOf("solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n", 90);
  // Blanks replace the zero padding. The count at offset 80 then reads 0x20202020, far more
  // records than 90 bytes can hold.
  for (size_t i = 0; i < text.size(); ++i)
    if (!text[i]) text[i] = ' ';
  EXPECT_EQ(model(text), model_kind::asciiStl);
}
