// Loading a 3DS file: the model lives in an arena of its own, which the document keeps and
// destroys with itself; a failed read destroys it at once.
#include "formats/3ds/model3ds.h"
#include "loading/readers.h"

bool load3dsModel(ModelRecord* record, const uint8_t* first, const uint8_t* end, Arena, DiagnosticSink* sink) {
  Arena arena = arenaCreate();
  if (!arena) return fail(sink, diag::outOfMemory);
  Model3ds* model = allocateOf<Model3ds>(arena, 1, sink);
  if (!model || !read3dsModel(model, ByteView(first, uint64_t(end - first)), arena, sink)) {
    arenaDestroy(arena);
    return false;
  }
  record->kind = model_kind::model3ds;
  record->model3ds = model;
  record->modelArena = arena;
  return true;
}
