// Loader entry of VRML 1.0: parse into a parse arena of its own, convert into the document
// arena, and destroy the parse arena whatever happened.
#include "formats/vrml/vrml1_parser.h"
#include "loading/readers.h"
#include "mesh/vrml1_convert.h"

bool loadVrml1Model(ModelRecord* record, const uint8_t* first, const uint8_t* end, Arena documentArena,
                    DiagnosticSink* sink) {
  Arena parseArena = arenaCreate();
  if (!parseArena) {
    if (sink) report(sink, diag::outOfMemory);
    return false;
  }
  VrmlV1Scene scene{};
  MeshScene* meshScene = nullptr;
  bool ok = parseVrml1(&scene, first, end, parseArena, sink) &&
            convertVrml1Scene(&scene, documentArena, &meshScene, sink);
  arenaDestroy(parseArena);
  if (!ok) return false;
  record->scene = meshScene;
  return true;
}
