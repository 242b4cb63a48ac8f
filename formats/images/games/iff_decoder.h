// IFF pictures: the chunk walk at load time, the page conversion on demand.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "formats/images/image_model.h"

// The widest row the renderer converts (BMHD and TINY are held to it).
inline constexpr uint32_t iffMaxWidth = 4096;

bool decodeIff(IffImage* image, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
uint32_t iffPageCount(const IffImage& image);
ImagePageInfo iffPageInfo(const IffImage& image, uint32_t page);
// Page 0 is the picture (or the palette row), page 1 the TINY thumbnail.
bool renderIff(const IffImage& image, uint32_t page, DisplayPixel* output);
// The display palette of modes indexed, Extra Half-Brite, HAM6 and HAM8; the CMAP for palette-only.
void iffPalette(const IffImage& image, DisplayPixel* output);

// ByteRun1: fills `out` completely from `in` starting at *offset (advanced); a run never crosses
// the end of `out`, missing bytes are zero. Used for every row of BODY and TINY.
void unpackByteRun1(const uint8_t* in, uint64_t inSize, uint64_t* offset, uint8_t* out, uint32_t outSize);
