#include "thumbnails/thumbnail_model.h"

#include "formats/common/readers.h"

bool loadThumbnailModel(const uint8_t* bytes, uint64_t size, Arena documentArena, ModelKind* kind,
                        MeshScene** meshes) {
  *meshes = nullptr;
  if (!bytes || size < 16 || size > largestThumbnailFile) return false;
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
  *kind = record.kind;
  *meshes = record.scene;
  return record.scene != nullptr;
}
