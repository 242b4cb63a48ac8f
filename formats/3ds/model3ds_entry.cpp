// Loading a 3DS file: the model lives in an arena of its own (record->modelArena), which the
// document keeps and destroys with itself. When the caller has already made that arena, the model
// is built in it and the caller keeps charge of it; otherwise it is made here, stored in the
// record on success and destroyed at once on failure.
#include "formats/3ds/model3ds.h"
#include "formats/common/readers.h"

bool load3dsModel(ModelRecord* record, const uint8_t* first, const uint8_t* end, Arena, DiagnosticSink* sink) {
  Arena given = record->modelArena;
  Arena arena = given ? given : arenaCreate();
  if (!arena) return fail(sink, diag::outOfMemory);
  Model3ds* model = allocateOf<Model3ds>(arena, 1, sink);
  uint64_t size = first ? uint64_t(end - first) : 0;
  if (!model || !read3dsModel(model, ByteView(first, size), arena, sink)) {
    if (!given) arenaDestroy(arena);
    return false;
  }
  record->kind = model_kind::model3ds;
  record->model3ds = model;
  record->modelArena = arena;
  return true;
}
