// The loader's entries for the IFF, PCX, TIM, WAD and sprite decoders, and their rows of
// the image model: each fills its member of the record and answers the five page operations.
#include "formats/images/iff_decoder.h"
#include "formats/images/pcx_tim_decoder.h"
#include "formats/images/wad_sprite_decoder.h"
#include "loading/readers.h"

// Binds several image decoders to the common image model. Each load function passes one member of
// the record to its decoder and returns the decoder's result. The operation tables at the end
// reach the same member again through small adapters with one common signature. A record must
// therefore be loaded first and then used only with the table of its own kind. Adapters drop the
// page or the sink where the format's function takes none.
bool loadIffImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  return decodeIff(&record->iff, first, end, sink);
}
bool loadPcxImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  return decodePcx(&record->pcx, first, end, sink);
}
bool loadTimImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  return decodeTim(&record->tim, first, end, sink);
}
bool loadWadImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  return decodeWad(&record->wad, first, end, sink);
}
bool loadHalfLifeSpriteImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  return decodeSprite(&record->halfLifeSprite, first, end, sink);
}
// Takes a size instead of an end pointer, because the decoder checks the frame offsets, which
// count from the first byte, against the file size.
bool loadDidSpriteImage(ImageRecord* record, const uint8_t* first, uint64_t size, DiagnosticSink* sink) {
  return decodeDidSprite(&record->didSprite, first, size, sink);
}

namespace {

uint32_t iffCount(const ImageRecord* r) { return iffPageCount(r->iff); }
ImagePageInfo iffInfo(const ImageRecord* r, uint32_t page) { return iffPageInfo(r->iff, page); }
// The sink is not passed on, so a false result from renderIff comes without a diagnostic sent
// through it.
bool iffRender(const ImageRecord* r, uint32_t page, DisplayPixel* out, DiagnosticSink*) { return renderIff(r->iff, page, out); }
// The page is ignored: all pages of an IFF image share one palette.
void iffPagePalette(const ImageRecord* r, uint32_t, DisplayPixel* out) { iffPalette(r->iff, out); }

// Serves the PCX table, whose other adapters ignore the page number for the same reason.
uint32_t onePage(const ImageRecord*) { return 1; }
ImagePageInfo pcxInfo(const ImageRecord* r, uint32_t) { return pcxPageInfo(r->pcx); }
bool pcxRender(const ImageRecord* r, uint32_t, DisplayPixel* out, DiagnosticSink*) { return renderPcx(r->pcx, out); }
void pcxPagePalette(const ImageRecord* r, uint32_t, DisplayPixel* out) { pcxPalette(r->pcx, out); }
void pcxRelease(ImageRecord* r) { freePcx(&r->pcx); }

uint32_t timCount(const ImageRecord* r) { return timPageCount(r->tim); }
ImagePageInfo timInfo(const ImageRecord* r, uint32_t page) { return timPageInfo(r->tim, page); }
// Unlike the other render adapters here, this one hands the sink on, so renderTim can report
// through it.
bool timRender(const ImageRecord* r, uint32_t page, DisplayPixel* out, DiagnosticSink* sink) {
  return renderTim(r->tim, page, out, sink);
}
void timPagePalette(const ImageRecord* r, uint32_t page, DisplayPixel* out) { timPalette(r->tim, page, out); }

// Caps a 64-bit count at the largest 32-bit value. A plain cast would wrap, turning 0x100000000
// pages into 0. Pages beyond the cap cannot be addressed anyway, as page numbers are 32 bits wide.
uint32_t countOf(uint64_t pages) { return pages > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(pages); }

uint32_t wadCount(const ImageRecord* r) { return countOf(r->wad.pageCount); }
ImagePageInfo wadInfo(const ImageRecord* r, uint32_t page) { return wadPageInfo(r->wad, page); }
// renderWad gives no result to pass on, so this reports success whenever it returns; the sprite
// and DID adapters do the same.
bool wadRender(const ImageRecord* r, uint32_t page, DisplayPixel* out, DiagnosticSink*) {
  renderWad(r->wad, page, out);
  return true;
}
void wadPagePalette(const ImageRecord* r, uint32_t page, DisplayPixel* out) { wadPalette(r->wad, page, out); }
void wadRelease(ImageRecord* r) { freeWad(&r->wad); }

uint32_t spriteCount(const ImageRecord* r) { return countOf(r->halfLifeSprite.frameCount); }
ImagePageInfo spriteInfo(const ImageRecord* r, uint32_t page) { return spritePageInfo(r->halfLifeSprite, page); }
bool spriteRender(const ImageRecord* r, uint32_t page, DisplayPixel* out, DiagnosticSink*) {
  renderSprite(r->halfLifeSprite, page, out);
  return true;
}
void spritePagePalette(const ImageRecord* r, uint32_t, DisplayPixel* out) { spritePalette(r->halfLifeSprite, out); }
void spriteRelease(ImageRecord* r) { freeSprite(&r->halfLifeSprite); }

// Needs no cap, since decodeDidSprite accepts at most 64 frames.
uint32_t didCount(const ImageRecord* r) { return r->didSprite.frameCount; }
ImagePageInfo didInfo(const ImageRecord* r, uint32_t page) { return didPageInfo(r->didSprite, page); }
bool didRender(const ImageRecord* r, uint32_t page, DisplayPixel* out, DiagnosticSink*) {
  renderDidSprite(r->didSprite, page, out);
  return true;
}
// Does not look at the record, because the colours are a fixed table and the same for every file.
void didPagePalette(const ImageRecord*, uint32_t, DisplayPixel* out) { didPalette(out); }
void didRelease(ImageRecord* r) { freeDidSprite(&r->didSprite); }

}  // namespace

// The last slot is null here and in the TIM table, so code that calls release through a table must
// test the pointer first. The slots are filled by position: count, info, render, palette, release.
const ImageKindOperations iffImageOperations = {iffCount, iffInfo, iffRender, iffPagePalette, nullptr};
const ImageKindOperations pcxImageOperations = {onePage, pcxInfo, pcxRender, pcxPagePalette, pcxRelease};
const ImageKindOperations timImageOperations = {timCount, timInfo, timRender, timPagePalette, nullptr};
const ImageKindOperations wadImageOperations = {wadCount, wadInfo, wadRender, wadPagePalette, wadRelease};
const ImageKindOperations halfLifeSpriteImageOperations = {spriteCount, spriteInfo, spriteRender,
                                                           spritePagePalette, spriteRelease};
const ImageKindOperations didSpriteImageOperations = {didCount, didInfo, didRender, didPagePalette, didRelease};
