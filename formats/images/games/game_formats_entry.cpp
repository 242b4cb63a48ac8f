// The loader's entries for the IFF, PCX, TIM, WAD and sprite decoders, and their rows of
// the image model: each entry installs its row, then fills its member of the record; the row
// answers the five page operations.
#include "formats/images/games/iff_decoder.h"
#include "formats/images/games/pcx_tim_decoder.h"
#include "formats/images/games/wad_sprite_decoder.h"
#include "formats/common/readers.h"

namespace {

// Connects six game image kinds to the common image model through tables of small adapter
// functions. A load function installs the constant row for its kind, then lets the decoder fill
// the matching member of the record; later page requests arrive through the row and are forwarded
// with that same member. The adapters even out the differences between decoders: arguments a
// format has no use for are dropped, wide page counts are clamped, and renderers that return
// nothing report success. A row must therefore be used with a record filled by its own loader,
// since it reads no other member.
uint32_t iffCount(const ImageRecord* r) { return iffPageCount(r->iff); }
ImagePageInfo iffInfo(const ImageRecord* r, uint32_t page) { return iffPageInfo(r->iff, page); }
bool iffRender(const ImageRecord* r, uint32_t page, DisplayPixel* out, DiagnosticSink*) { return renderIff(r->iff, page, out); }
void iffPagePalette(const ImageRecord* r, uint32_t, DisplayPixel* out) { iffPalette(r->iff, out); }

// PCX has a single page, so its functions ignore the page index. The record is not read here
// either: the answer is 1 whatever decoding left in it.
uint32_t onePage(const ImageRecord*) { return 1; }
ImagePageInfo pcxInfo(const ImageRecord* r, uint32_t) { return pcxPageInfo(r->pcx); }
bool pcxRender(const ImageRecord* r, uint32_t, DisplayPixel* out, DiagnosticSink*) { return renderPcx(r->pcx, out); }
void pcxPagePalette(const ImageRecord* r, uint32_t, DisplayPixel* out) { pcxPalette(r->pcx, out); }
void pcxRelease(ImageRecord* r) { freePcx(&r->pcx); }

uint32_t timCount(const ImageRecord* r) { return timPageCount(r->tim); }
ImagePageInfo timInfo(const ImageRecord* r, uint32_t page) { return timPageInfo(r->tim, page); }
bool timRender(const ImageRecord* r, uint32_t page, DisplayPixel* out, DiagnosticSink* sink) {
  return renderTim(r->tim, page, out, sink);
}
void timPagePalette(const ImageRecord* r, uint32_t page, DisplayPixel* out) { timPalette(r->tim, page, out); }

// Clamps instead of truncating: 0x100000005 pages become 0xFFFFFFFF, where a plain cast would give
// 5.
uint32_t countOf(uint64_t pages) { return pages > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(pages); }

uint32_t wadCount(const ImageRecord* r) { return countOf(r->wad.pageCount); }
ImagePageInfo wadInfo(const ImageRecord* r, uint32_t page) { return wadPageInfo(r->wad, page); }
// renderWad returns nothing, so there is no failure to pass on; the bool is there to match the
// row's signature.
bool wadRender(const ImageRecord* r, uint32_t page, DisplayPixel* out, DiagnosticSink*) {
  renderWad(r->wad, page, out);
  return true;
}
void wadPagePalette(const ImageRecord* r, uint32_t page, DisplayPixel* out) { wadPalette(r->wad, page, out); }
void wadRelease(ImageRecord* r) { freeWad(&r->wad); }

// decodeSprite refuses more than 65535 frames, so the clamp never takes effect for this kind.
uint32_t spriteCount(const ImageRecord* r) { return countOf(r->halfLifeSprite.frameCount); }
ImagePageInfo spriteInfo(const ImageRecord* r, uint32_t page) { return spritePageInfo(r->halfLifeSprite, page); }
bool spriteRender(const ImageRecord* r, uint32_t page, DisplayPixel* out, DiagnosticSink*) {
  renderSprite(r->halfLifeSprite, page, out);
  return true;
}
void spritePagePalette(const ImageRecord* r, uint32_t, DisplayPixel* out) { spritePalette(r->halfLifeSprite, out); }
void spriteRelease(ImageRecord* r) { freeSprite(&r->halfLifeSprite); }

uint32_t didCount(const ImageRecord* r) { return r->didSprite.frameCount; }
ImagePageInfo didInfo(const ImageRecord* r, uint32_t page) { return didPageInfo(r->didSprite, page); }
bool didRender(const ImageRecord* r, uint32_t page, DisplayPixel* out, DiagnosticSink*) {
  renderDidSprite(r->didSprite, page, out);
  return true;
}
// didPalette takes no image, so the palette depends on neither the record nor the page.
void didPagePalette(const ImageRecord*, uint32_t, DisplayPixel* out) { didPalette(out); }
void didRelease(ImageRecord* r) { freeDidSprite(&r->didSprite); }


// Entries stand in the order page count, page info, render, palette, release. The null release
// fits decodeIff, which leaves pointers into the file bytes in the image and no memory of its own.
const ImageKindOperations iffRow = {iffCount, iffInfo, iffRender, iffPagePalette, nullptr};
const ImageKindOperations pcxRow = {onePage, pcxInfo, pcxRender, pcxPagePalette, pcxRelease};
const ImageKindOperations timRow = {timCount, timInfo, timRender, timPagePalette, nullptr};
const ImageKindOperations wadRow = {wadCount, wadInfo, wadRender, wadPagePalette, wadRelease};
const ImageKindOperations halfLifeSpriteRow = {spriteCount, spriteInfo, spriteRender, spritePagePalette,
                                               spriteRelease};
const ImageKindOperations didSpriteRow = {didCount, didInfo, didRender, didPagePalette, didRelease};

}  // namespace

bool loadIffImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  // The row goes in before decoding, so it is in place whatever the decoder returns. It is a
  // constant with static lifetime, so the pointer stays valid after this function has returned.
  installImageKindOperations(image_kind::iff, &iffRow);
  return decodeIff(&record->iff, first, end, sink);
}
bool loadPcxImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  installImageKindOperations(image_kind::pcx, &pcxRow);
  return decodePcx(&record->pcx, first, end, sink);
}
bool loadTimImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  installImageKindOperations(image_kind::tim, &timRow);
  return decodeTim(&record->tim, first, end, sink);
}
bool loadWadImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  installImageKindOperations(image_kind::wad, &wadRow);
  return decodeWad(&record->wad, first, end, sink);
}
bool loadHalfLifeSpriteImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  installImageKindOperations(image_kind::halfLifeSprite, &halfLifeSpriteRow);
  return decodeSprite(&record->halfLifeSprite, first, end, sink);
}
// Takes a byte count where the other five loaders take an end pointer, because decodeDidSprite
// expects one.
bool loadDidSpriteImage(ImageRecord* record, const uint8_t* first, uint64_t size, DiagnosticSink* sink) {
  installImageKindOperations(image_kind::didSprite, &didSpriteRow);
  return decodeDidSprite(&record->didSprite, first, size, sink);
}
