// The loader's entries for BMP files and icon or cursor files.
#include "foundation/byte_view.h"
#include "formats/images/bmp_codes.h"
#include "formats/images/dib.h"
#include "loading/readers.h"

namespace {
constexpr uint64_t fileHeaderSize = 14;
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
