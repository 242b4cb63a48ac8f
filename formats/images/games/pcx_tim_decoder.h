// PCX and PlayStation TIM: validation (and PCX unpacking) at load time, conversion on demand.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "formats/images/image_model.h"

bool decodePcx(PcxImage* image, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
ImagePageInfo pcxPageInfo(const PcxImage& image);
// Fails only when a row past the stored pixels finds no memory for its zero padding.
bool renderPcx(const PcxImage& image, DisplayPixel* output);
void pcxPalette(const PcxImage& image, DisplayPixel* output);
void freePcx(PcxImage* image);

bool decodeTim(TimImage* image, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
uint32_t timPageCount(const TimImage& image);
ImagePageInfo timPageInfo(const TimImage& image, uint32_t page);
// Fails only when the sink answers "stop" to the missing-palette warning.
bool renderTim(const TimImage& image, uint32_t page, DisplayPixel* output, DiagnosticSink* sink);
void timPalette(const TimImage& image, uint32_t page, DisplayPixel* output);
