// Loader entries of both VRML dialects: parse into a parse arena of their own, (2.0: expand,)
// convert into the document arena with the files the model includes, and destroy the parse
// arena whatever happened.
#include "formats/vrml/vrml1_parser.h"
#include "formats/vrml/vrml2_parser.h"
#include "formats/common/readers.h"
#include "mesh/vrml1_convert.h"
#include "mesh/vrml2_convert.h"
#include "mesh/vrml_inline.h"

namespace {

// `steps(parseArena, &meshScene)` parses and converts; the record takes the scene on success.
template <class Steps>
bool loadThroughParseArena(ModelRecord* record, DiagnosticSink* sink, Steps steps) {
  Arena parseArena = arenaCreate();
  if (!parseArena) {
    report(sink, diag::outOfMemory);
    return false;
  }
  MeshScene* meshScene = nullptr;
  bool ok = steps(parseArena, &meshScene);
  arenaDestroy(parseArena);
  if (!ok) return false;
  record->scene = meshScene;
  return true;
}

}  // namespace

bool loadVrml1Model(ModelRecord* record, const uint8_t* first, const uint8_t* end, Arena documentArena,
                    DiagnosticSink* sink, const char16_t* path) {
  return loadThroughParseArena(record, sink, [&](Arena parseArena, MeshScene** meshScene) {
    VrmlV1Scene scene{};
    InlineLoader inlines;
    return inlineLoaderStart(&inlines, path, model_kind::vrml1, documentArena, parseArena, sink) &&
           parseVrml1(&scene, first, end, parseArena, sink) &&
           convertVrml1Scene(&scene, documentArena, meshScene, sink, defaultVrml1Limits(), &inlines);
  });
}

bool loadVrml2Model(ModelRecord* record, const uint8_t* first, const uint8_t* end, Arena documentArena,
                    DiagnosticSink* sink, const char16_t* path) {
  return loadThroughParseArena(record, sink, [&](Arena parseArena, MeshScene** meshScene) {
    VrmlScene scene{};
    InlineLoader inlines;
    return inlineLoaderStart(&inlines, path, model_kind::vrml2, documentArena, parseArena, sink) &&
           parseVrml2(&scene, first, end, parseArena, sink) &&
           expandVrml2Scene(&scene, uint64_t(end - first), sink) &&
           convertVrml2Scene(&scene, documentArena, first, meshScene, sink, &inlines);
  });
}
