// Loader entries of both VRML dialects: parse into a parse arena of their own, expand,
// convert into the document arena, and destroy the parse arena whatever happened.
#include "formats/vrml/vrml2_parser.h"
#include "loading/readers.h"
#include "mesh/vrml2_convert.h"

bool loadVrml2Model(ModelRecord* record, const uint8_t* first, const uint8_t* end, Arena documentArena,
                    DiagnosticSink* sink) {
  Arena parseArena = arenaCreate();
  if (!parseArena) {
    if (sink) report(sink, diag::outOfMemory);
    return false;
  }
  VrmlScene scene{};
  MeshScene* meshScene = nullptr;
  bool ok = parseVrml2(&scene, first, end, parseArena, sink) && expandVrml2Scene(&scene, uint64_t(end - first), sink) &&
            convertVrml2Scene(&scene, documentArena, first, &meshScene, sink);
  arenaDestroy(parseArena);
  if (!ok) return false;
  record->scene = meshScene;
  return true;
}
