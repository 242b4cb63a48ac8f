/*
 * Chooses the decoder for a block of bytes and fills an image or model record with it. Images go
 * through a table indexed by the detected kind, models through a switch on a kind that the caller
 * passes or leaves to detection. Both return false when no format matches, and neither reports a
 * message of its own for that case.
 */
#include "loading/load.h"
#include "formats/images/image.h"
#include "loading/detect.h"
#include "formats/common/readers.h"

namespace {
using ImageReader = bool (*)(ImageRecord*, const uint8_t*, const uint8_t*, DiagnosticSink*);

bool readDidSprite(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  return loadDidSpriteImage(record, first, uint64_t(end - first), sink);  // this decoder takes the size
}

// Indexed by ImageKind.
constexpr ImageReader imageReaders[] = {
    nullptr,                  // none
    loadBmpImage,             // bmp
    loadRawScreenImage,       // rawScreen
    readDidSprite,            // didSprite
    loadIconImage,            // icon
    loadHalfLifeSpriteImage,  // halfLifeSprite
    loadWadImage,             // wad
    loadIffImage,             // iff
    loadTimImage,             // tim
    loadPcxImage,             // pcx
};
// Catches a missing or extra entry but not a wrong order: the entries must follow the ImageKind
// values.
static_assert(sizeof imageReaders / sizeof imageReaders[0] == image_kind::pcx + 1);
}  // namespace

bool loadImage(ImageRecord* record, const uint8_t* first, const uint8_t* end, DiagnosticSink* sink) {
  uint64_t size = first ? uint64_t(end - first) : 0;
  ImageKind kind = detectImageKind(first, size, size);
  // Keeps the null entry at index 0 from being called and the index inside the table.
  if (kind == image_kind::none || kind > image_kind::pcx) return false;
  if (!imageReaders[kind](record, first, end, sink)) return false;
  // Set only on success; a rejected record may be partly filled, and runLoadJob zeroes its content
  // before trying a model.
  record->kind = kind;
  return true;
}

bool loadImageQuietly(ImageRecord* record, const uint8_t* first, const uint8_t* end) {
  return loadImage(record, first, end, nullptr);
}

bool loadModel(ModelRecord* record, ModelKind kind, const uint8_t* first, const uint8_t* end,
               Arena documentArena, DiagnosticSink* sink, const char16_t* path) {
  uint64_t size = first ? uint64_t(end - first) : 0;
  // A caller that has already detected the kind, as runLoadJob has, skips the second detection.
  if (kind == model_kind::none) kind = detectModelKind(first, size, size);
  switch (kind) {
    case model_kind::vrml1:
      record->kind = kind;
      return loadVrml1Model(record, first, end, documentArena, sink, path);
    case model_kind::vrml2:
      record->kind = kind;
      return loadVrml2Model(record, first, end, documentArena, sink, path);
    case model_kind::asciiStl:
    case model_kind::binaryStl:
      record->kind = kind;
      return loadStlModel(record, first, end, documentArena, sink);
    case model_kind::model3ds: {
      // This reader gets an arena owned by the record instead of the document arena. On failure it
      // is destroyed here and the pointer cleared, so the caller's cleanup does not destroy it
      // again; on success the caller must destroy it.
      Arena own = arenaCreate();
      if (!own) return fail(sink, diag::outOfMemory);
      record->modelArena = own;
      if (!load3dsModel(record, first, end, own, sink)) {
        arenaDestroy(own);
        record->modelArena = nullptr;
        return false;
      }
      record->kind = kind;
      return true;
    }
  }
  return false;
}
