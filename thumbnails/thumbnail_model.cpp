/*
 * Turns a file's bytes into meshes: inflates gzip content, picks the VRML 1.0 or 2.0 reader by the
 * header, and copies out the kind, scene and content size. On failure *out stays empty, and
 * whatever already went into the arena waits for the caller to destroy it.
 */
#include "thumbnails/thumbnail_model.h"

#include "formats/common/readers.h"
#include "foundation/inflate.h"

bool loadThumbnailModel(const uint8_t* bytes, uint64_t size, Arena documentArena, ThumbnailModel* out) {
  *out = ThumbnailModel{};
  if (!bytes || size > largestThumbnailFile) return false;
  if (isGzipMember(bytes, size)) {
    // The readers point into the text, so it lives in the document arena with the meshes.
    InflatedBytes inflated;
    if (!gzipInflate(bytes, size, documentArena, largestThumbnailFile, nullptr, &inflated)) return false;
    bytes = inflated.data;
    size = inflated.size;
  }
  // Checked after inflation, since the inflated text may be shorter than the 16 bytes compared
  // below.
  if (!bytes || size < 16) return false;
  ModelRecord record{};
  if (byteCompare(bytes, "#VRML V1.0 ascii", 16) == 0) {
    record.kind = model_kind::vrml1;
    if (!loadVrml1Model(&record, bytes, bytes + size, documentArena, nullptr)) return false;
  } else if (byteCompare(bytes, "#VRML V2.0 utf8", 15) == 0) {
    record.kind = model_kind::vrml2;
    if (!loadVrml2Model(&record, bytes, bytes + size, documentArena, nullptr)) return false;
  } else {
    return false;
  }
  if (!record.scene) return false;
  *out = ThumbnailModel{record.kind, record.scene, size};
  return true;
}
