// Device-independent bitmaps inside BMP files and icon or cursor files: validation at load
// time (pointers into the mapped file, only the palette allocated), conversion on demand.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "formats/images/image_model.h"

// Bytes in one stored row: rows are padded to a multiple of 32 bits.
inline uint64_t dibRowStride(uint32_t bits, uint32_t width) { return (uint64_t(bits) * width + 31) / 32 * 4; }
// Rows in a DIB of `height` (negative for top-down rows).
inline uint64_t dibRowCount(int32_t height) { return height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height); }

// Decodes the DIB whose header starts at `header`. `pixelOffset` is relative to the header
// start (0: the pixels follow the headers and palette). Icon entries store twice the height
// (the AND mask follows the colour bitmap).
bool decodeDib(DibImage* record, const uint8_t* header, const uint8_t* end, DiagnosticSink* sink,
               uint64_t pixelOffset, bool isIconEntry);
// An icon or cursor file: the directory and every DIB entry.
bool decodeIcon(IconImage* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
// Frees the palette (the record then holds none).
void releaseDib(DibImage* record);
void releaseIcon(IconImage* record);

ImagePageInfo dibPageInfo(const DibImage& dib);
// width × |height| display pixels, bottom row first.
bool renderDib(const DibImage& dib, DisplayPixel* output, DiagnosticSink* sink);
// Huffman 1D (one-dimensional CCITT T.4) pixels into bottom-up rows in file order.
bool renderHuffman1d(const DibImage& dib, DisplayPixel* output, DiagnosticSink* sink);
