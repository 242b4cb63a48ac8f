/*
 * Decides from the first bytes of a file and its full size which image or model format it holds.
 * Each format has a small test, and two tables list these tests with the fewest bytes each one
 * needs. The detect functions walk their table from the top and return the kind of the first test
 * that accepts, or none, so the order of the rows is part of the result.
 */
#include "loading/detect.h"
#include "foundation/byte_view.h"
#include "foundation/memory.h"
#include "formats/common/readers.h"

namespace {
// Does no bounds check of its own: the minimumBytes of the caller's table row must cover the
// offset plus the length.
bool startsWith(const uint8_t* bytes, const char* text, uint64_t length) {
  return byteCompare(bytes, text, length) == 0;
}

bool isPcx(const ByteView& b, uint64_t) { return b.u8(0) == 10 && b.u8(1) != 1 && b.u8(1) <= 5 && b.u8(2) <= 1; }
bool isIcon(const ByteView& b, uint64_t size) { return isIconFile(b.data, b.size, size); }
bool isBmp(const ByteView& b, uint64_t size) { return isBmpFile(b.data, b.size, size); }
bool isHalfLifeSprite(const ByteView& b, uint64_t) {
  return startsWith(b.data, "IDSP", 4) && b.u32le(4) == 2 && b.u32le(8) <= 4 && b.u32le(12) <= 3;
}
bool isDid(const ByteView& b, uint64_t size) { return isDidSprite(b.data, b.size, size); }
bool isIff(const ByteView& b, uint64_t) {
  // Bytes 4 to 7 are skipped; the form type at offset 8 tells images from other FORM files.
  return startsWith(b.data, "FORM", 4) &&
         (startsWith(b.data + 8, "ILBM", 4) || startsWith(b.data + 8, "PBM ", 4) || startsWith(b.data + 8, "ACBM", 4));
}
bool isWad(const ByteView& b, uint64_t size) {
  if (!startsWith(b.data, "WAD3", 4) && !startsWith(b.data, "WAD2", 4)) return false;
  uint64_t count = b.u32le(4);
  uint64_t directory = b.u32le(8);
  // Two entries with the directory at offset 100 need a file of at least 2 * 32 + 100 = 164 bytes.
  return count <= 0xFFFF && count * 32 + directory <= size;  // 64-bit: no wrap past the file size
}
bool isTim(const ByteView& b, uint64_t size) {
  uint32_t flags = b.u32le(4);
  uint64_t length = b.u32le(8);
  // The length counts from offset 8, so the smallest allowed value, 12, needs a file of at least
  // 20 bytes.
  return b.u32le(0) == 16 && flags <= 15 && (flags & 7) <= 4 && length >= 12 && length + 8 <= size;
}
bool isRawScreen(const ByteView& b, uint64_t size) { return size == 64772 && startsWith(b.data, "war ", 4); }

struct ImageChecker {
  // Must cover each byte that the test reads without checking the count itself.
  uint64_t minimumBytes;
  ImageKind kind;
  bool (*accepts)(const ByteView& bytes, uint64_t fileSize);
};
// Trial order: the first checker that accepts decides.
constexpr ImageChecker imageCheckers[] = {
    {129, image_kind::pcx, isPcx},
    {21, image_kind::icon, isIcon},
    {21, image_kind::bmp, isBmp},
    {17, image_kind::halfLifeSprite, isHalfLifeSprite},
    {17, image_kind::didSprite, isDid},
    {13, image_kind::iff, isIff},
    {13, image_kind::wad, isWad},
    {13, image_kind::tim, isTim},
    {9, image_kind::rawScreen, isRawScreen},
};

// The length stored at offset 2 must equal the whole file size, so a file with extra bytes at the
// end is refused.
bool is3ds(const ByteView& b, uint64_t size) { return size <= 0xFFFFFFFFu && b.u16le(0) == 0x4D4D && b.u32le(2) == size; }
bool isBinary(const ByteView& b, uint64_t size) { return isBinaryStl(b.data, b.size, size); }
bool isAscii(const ByteView& b, uint64_t size) { return isAsciiStl(b.data, b.size, size); }
bool isVrml1(const ByteView& b, uint64_t) { return startsWith(b.data, "#VRML V1.0 ascii", 16); }
bool isVrml2(const ByteView& b, uint64_t) { return startsWith(b.data, "#VRML V2.0 utf8", 15); }

struct ModelChecker {
  uint64_t minimumBytes;
  ModelKind kind;
  bool (*accepts)(const ByteView& bytes, uint64_t fileSize);
};
// Trial order: the binary STL test runs before the ASCII one, so a binary file whose header
// begins with "solid" is binary; the text formats need 16 bytes before they are looked at.
constexpr ModelChecker modelCheckers[] = {
    {84, model_kind::binaryStl, isBinary},
    {16, model_kind::asciiStl, isAscii},
    {16, model_kind::vrml1, isVrml1},
    {16, model_kind::vrml2, isVrml2},
    {6, model_kind::model3ds, is3ds},
};
}  // namespace

// count is the number of bytes at hand, while fileSize is what lengths stored in headers are
// compared with.
ImageKind detectImageKind(const uint8_t* bytes, uint64_t count, uint64_t fileSize) {
  const ByteView view(bytes, count);
  for (const ImageChecker& checker : imageCheckers)
    if (count >= checker.minimumBytes && checker.accepts(view, fileSize)) return checker.kind;
  return image_kind::none;
}

ModelKind detectModelKind(const uint8_t* bytes, uint64_t count, uint64_t fileSize) {
  const ByteView view(bytes, count);
  for (const ModelChecker& checker : modelCheckers)
    if (count >= checker.minimumBytes && checker.accepts(view, fileSize)) return checker.kind;
  return model_kind::none;
}
