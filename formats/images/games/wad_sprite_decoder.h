// WAD collections, Half-Life sprites and DID sprites: page tables at load time, pixels on demand.
#pragma once
#include <cstdint>
#include "foundation/diagnostics.h"
#include "formats/images/image_model.h"

bool decodeWad(WadImage* image, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
ImagePageInfo wadPageInfo(const WadImage& image, uint32_t page);
void renderWad(const WadImage& image, uint32_t page, DisplayPixel* output);
void wadPalette(const WadImage& image, uint32_t page, DisplayPixel* output);
void freeWad(WadImage* image);

bool decodeSprite(SpriteImage* image, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink);
ImagePageInfo spritePageInfo(const SpriteImage& image, uint32_t page);
void renderSprite(const SpriteImage& image, uint32_t page, DisplayPixel* output);
void spritePalette(const SpriteImage& image, DisplayPixel* output);
void freeSprite(SpriteImage* image);

bool decodeDidSprite(DidSprite* image, const uint8_t* first, uint64_t size, DiagnosticSink* sink);
ImagePageInfo didPageInfo(const DidSprite& image, uint32_t page);
void renderDidSprite(const DidSprite& image, uint32_t page, DisplayPixel* output);
void didPalette(DisplayPixel* output);
void freeDidSprite(DidSprite* image);
// The fixed DID palette: entries 1–255 as RGB triplets (entry 0 is transparent).
extern const uint8_t didPaletteColours[255][3];
