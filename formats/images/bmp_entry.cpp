// The loader's entries for BMP files and icon or cursor files, their content tests, and the
// decoder of a program that reads no other raster format.
#include "formats/images/bmp_file.h"
#include "foundation/byte_view.h"
#include "formats/common/readers.h"
#include "formats/images/bmp_codes.h"
#include "formats/images/dib.h"

namespace {
constexpr uint64_t fileHeaderSize = 14;
constexpr uint64_t signatureBytes = 21;  // what detection needs before it looks
}

bool isBmpFile(const uint8_t* bytes, uint64_t n, uint64_t) {
  ByteView b(bytes, n);
  return n >= signatureBytes && b.u16le(0) == 0x4D42 && b.u32le(6) == 0;
}

bool isIconFile(const uint8_t* bytes, uint64_t n, uint64_t) {
  ByteView b(bytes, n);
  return n >= signatureBytes && (b.u32le(0) == 0x00010000u || b.u32le(0) == 0x00020000u);
}

// The 14-byte file header: "BM", file size, reserved, pixel offset; the DIB follows.
bool loadBmpImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  uint64_t size = fileRangeSize(first, end);
  ByteView file(first, size);
  if (size <= 32) return fail(sink, bmp_code::endInFileHeader);
  if (file.u8(0) != 'B' || file.u8(1) != 'M') return fail(sink, bmp_code::badSignature);
  uint64_t pixelOffset = file.u32le(10);
  if (pixelOffset >= size) {
    if (!warn(sink, bmp_code::offsetDoesNotFit)) return false;
    pixelOffset = fileHeaderSize;
  }
  // An offset inside the file header wraps to one far beyond the end of the DIB, which the
  // DIB decoder reports once the headers are known good, taking the pixels after the palette.
  return decodeDib(&record->bmp, first + fileHeaderSize, end, sink, pixelOffset - fileHeaderSize, false);
}

bool loadIconImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  return decodeIcon(&record->icon, first, end, sink);
}

bool loadBmpOrIconFile(ImageRecord* image, const uint8_t* first, const uint8_t* end) {
  const uint64_t size = fileRangeSize(first, end);
  ImageKind kind = image_kind::none;
  if (isIconFile(first, size, size)) kind = image_kind::icon;
  else if (isBmpFile(first, size, size)) kind = image_kind::bmp;
  const bool ok = kind == image_kind::icon ? loadIconImage(image, first, end, nullptr)
                  : kind == image_kind::bmp ? loadBmpImage(image, first, end, nullptr)
                                            : false;
  if (ok) image->kind = kind;
  return ok;
}
