// Device-independent bitmaps inside BMP files and icon or cursor files: validation at load
// time (pointers into the mapped file, only the palette allocated), conversion on demand.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "formats/images/image_model.h"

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
